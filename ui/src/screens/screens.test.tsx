import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settle, type FakeShell } from '../testing/fakeShell';
import { setUpScreenShell, startScreen, tearDownScreenShell } from '../testing/screenShell';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;

beforeEach(() => {
  shell = setUpScreenShell();
});

afterEach(() => tearDownScreenShell(shell));

const start = startScreen;

const pending = (command: string) => shell.calls.filter((c) => c.command === command);

describe('the workshop rounding section', () => {
  it('keeps saving off while the stored rounding cannot be read, and on once it is read again', async () => {
    await start('#/settings');
    const save = () => screen.getByRole('button', { name: 'Save rounding' }) as HTMLButtonElement;
    await act(async () => {
      pending('ws_get_rounding')[0].fail('database error: disk I/O error');
      await settle();
    });
    expect(screen.getByRole('alert').textContent).toContain('Could not read the rounding settings: database error: disk I/O error');
    expect(save().disabled).toBe(true);

    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Read the rounding again' }));
      await settle();
    });
    await act(async () => {
      pending('ws_get_rounding')[1].answer([{ outputKind: 'cut_length', mode: 'floor', increment: '1mm' }]);
      await settle();
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(save().disabled).toBe(false);
    expect((screen.getByRole('textbox', { name: 'Increment for cut length' }) as HTMLInputElement).value).toBe('1mm');
    expect((screen.getByRole('textbox', { name: 'Increment for glass dimension' }) as HTMLInputElement).disabled).toBe(true);

    await act(async () => {
      fireEvent.click(save());
      await settle();
    });
    expect(pending('ws_set_rounding')[0].args).toEqual({
      settings: [{ outputKind: 'cut_length', mode: 'floor', increment: '1mm' }],
    });
  });

  it('shows a refusal that names a kind under that kind, keeping the fields', async () => {
    shell.auto('ws_get_rounding', () => [
      { outputKind: 'cut_length', mode: 'floor', increment: '1mm' },
      { outputKind: 'glass_dimension', mode: 'ceil', increment: '2mm' },
    ]);
    await start('#/settings');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save rounding' }));
      await settle();
    });
    await act(async () => {
      pending('ws_set_rounding')[0].fail({ code: 'E_ROUNDING_DUPLICATE_KIND', params: { output_kind: 'glass_dimension' } });
      await settle();
    });
    const glass = screen.getByRole('group', { name: 'glass dimension' });
    expect(within(glass).getByRole('alert').textContent).toBe('The same rounding kind is set twice (glass dimension).');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect((within(glass).getByRole('textbox') as HTMLInputElement).value).toBe('2mm');
  });
});

describe('the customers screen', () => {
  const rows = [1, 2].map((id) => ({
    id,
    name: 'Customer ' + id,
    phone: null,
    address: null,
    notes: null,
    updatedAt: null,
    updatedDisplay: '',
    projectCount: id,
    constructionCount: 0,
  }));

  it('asks about the focused row on Delete, and Ctrl+N does nothing while the confirmation is open', async () => {
    shell.auto('ws_customers', () => rows);
    await start('#/customers');
    const grid = screen.getByRole('grid', { name: 'Customers' });
    const second = within(grid).getByText('Customer 2').closest('[role="row"]')!;
    await act(async () => {
      fireEvent.click(within(grid).getByText('Customer 1'));
      await settle();
    });
    const cell = second.querySelector<HTMLElement>('[role="gridcell"]')!;
    await act(async () => {
      fireEvent.keyDown(cell, { key: 'Delete', code: 'Delete' });
      await settle();
    });
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('“Customer 2”');
    expect(dialog.textContent).toContain('Projects: 2');
    await act(async () => {
      fireEvent.keyDown(document.activeElement!, { key: 'n', code: 'KeyN', ctrlKey: true });
      await settle();
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
