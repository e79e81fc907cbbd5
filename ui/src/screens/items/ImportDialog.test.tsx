import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetClient } from '../../client/client';
import { setLanguage } from '../../i18n';
import { installFakeShell, settle, type FakeShell } from '../../testing/fakeShell';
import { ImportDialog } from './ImportDialog';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
let arrive: (supplier: string | null) => void;

beforeEach(() => {
  resetClient();
  setLanguage('en');
  shell = installFakeShell();
  const quickAddSupplier = new Promise<string | null>((resolve) => (arrive = resolve));
  shell.auto('kv_get', (a) => (a!.key === 'quickAddSupplier' ? quickAddSupplier : null));
  shell.auto('finishes_list', () => []);
  shell.auto('import_pick_file', () => ({ fileName: 'tarif.csv', sheets: [], rows: 1, columns: 2, head: [['AL-100', '40']] }));
});

afterEach(() => {
  cleanup();
  shell.remove();
  setLanguage('fr');
});

const step = (run: () => void) =>
  act(async () => {
    run();
    await settle();
  });

describe('the price import dialog', () => {
  // The last quick add's supplier comes from the program after the dialog
  // opened: it fills the field only if nothing was typed there by then.
  it.each([
    { stored: 'Alu', typed: null, shown: 'Alu' },
    { stored: 'Alu', typed: 'Verre', shown: 'Verre' },
    { stored: null, typed: null, shown: '' },
  ])('shows $shown with $stored stored and $typed typed before it arrives', async ({ stored, typed, shown }) => {
    render(<ImportDialog open onClose={() => undefined} onChanged={() => undefined} />);
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Choose a file…' })));
    const supplier = screen.getByRole('textbox', { name: 'Supplier' }) as HTMLInputElement;
    expect(supplier.value).toBe('');
    if (typed !== null) await step(() => fireEvent.change(supplier, { target: { value: typed } }));
    await step(() => arrive(stored));
    expect(supplier.value).toBe(shown);
  });
});
