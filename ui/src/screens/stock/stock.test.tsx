import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';
import type { OffcutView } from '../../client/stock';
import { emptyKeys, originOf } from './stockLogic';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;

beforeEach(() => {
  shell = setUpScreenShell();
});

afterEach(() => tearDownScreenShell(shell));

const start = startScreen;

const pending = (command: string) => shell.calls.filter((c) => c.command === command);

const offcut = (id: number, over: Partial<OffcutView> = {}): OffcutView => ({
  id,
  code: 'M' + id,
  systemId: 'example_system',
  itemId: 7,
  articleCode: 'AL-4520',
  articleName: 'Frame',
  colour: 'RAL 9016',
  lengthNm: '1250000000',
  lengthMm: '1250',
  status: 'available',
  sourcePlanId: null,
  usedByPlanId: null,
  ...over,
});

describe('where an offcut came from and what an empty list says', () => {
  it.each([
    [{ sourcePlanId: 12, code: '12-1' }, { plan: 12 }],
    [{ sourcePlanId: null, code: 'M4' }, 'manual'],
    [{ sourcePlanId: null, code: '12-1' }, 'deleted'],
    [{ sourcePlanId: null, code: 'M' }, 'deleted'],
  ] as const)('%o is %o', (o, origin) => expect(originOf(o)).toEqual(origin));

  it('tells an empty stock apart from an empty status', () => {
    expect(emptyKeys('available').title).toBe('screens.stock.offcutsTitle');
    expect(emptyKeys('all').title).toBe('screens.stock.offcutsTitle');
    expect(emptyKeys('used').title).toBe('screens.stock.noMatchTitle');
    expect(emptyKeys('discarded').title).toBe('screens.stock.noMatchTitle');
  });
});

describe('the stock screen', () => {
  it('lists available offcuts first, asks before discarding an available one, and ignores Delete on a used one', async () => {
    shell.auto('ws_stock_profiles', () => [{ id: 7, code: 'AL-4520', name: 'Frame', barLengthsMm: ['6000', '6500'] }]);
    await start('#/stock');
    expect(pending('ws_stock_list')[0].args).toEqual({ status: 'available' });
    await act(async () => {
      pending('ws_stock_list')[0].answer([
        offcut(1),
        offcut(2, { status: 'used', code: '9-1', sourcePlanId: 9, colour: '', articleCode: null }),
      ]);
      await settle();
    });
    const grid = screen.getByRole('grid', { name: 'Offcut list' });
    const rows = within(grid).getAllByRole('row').slice(1);
    expect(rows[0].textContent).toContain('Manual');
    expect(rows[1].textContent).toContain('No colour');
    expect(rows[1].textContent).toContain('Unknown article');
    expect(rows[1].textContent).toContain('9');
    expect(screen.getByRole('table').textContent).toContain('6500 mm');

    await act(async () => {
      fireEvent.keyDown(rows[1].querySelector('[role="gridcell"]')!, { key: 'Delete', code: 'Delete' });
      await settle();
    });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await act(async () => {
      fireEvent.keyDown(rows[0].querySelector('[role="gridcell"]')!, { key: 'Delete', code: 'Delete' });
      await settle();
    });
    const dialog = screen.getByRole('alertdialog', { name: 'Discard this offcut?' });
    expect(dialog.textContent).toContain('The offcut M1 will no longer be offered');
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Discard' }));
      await settle();
    });
    await act(async () => {
      pending('ws_stock_discard')[0].fail({ code: 'E_OFFCUT_NOT_AVAILABLE', params: {} });
      await settle();
    });
    expect(pending('ws_stock_list')).toHaveLength(2);
    await act(async () => {
      pending('ws_stock_list')[1].answer([offcut(1)]);
      await settle();
    });
    expect(screen.getByRole('alert').textContent).toMatch(/^That did not work: /);
  });

  it('keeps Add off until an article and a length are given, and shows a new offcut under Available, selected', async () => {
    shell.auto('ws_stock_profiles', () => []);
    // The dialog offers the workshop's profile articles.
    shell.auto('items_list', () => [
      { id: 7, kind: 'profile', code: 'AL-4520', name: 'Frame' },
      { id: 8, kind: 'glass', code: 'AL-4520-G', name: 'Frame glass' },
    ]);
    shell.auto('ws_stock_list', (a) => (a!.status === 'available' ? [offcut(1), offcut(5)] : []));
    await start('#/stock');
    await act(async () => {
      fireEvent.keyDown(window, { key: 'n', code: 'KeyN', ctrlKey: true });
      await settle();
    });
    const dialog = screen.getByRole('dialog', { name: 'Add an offcut' });
    const add = within(dialog).getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    const picker = within(dialog).getByRole('combobox', { name: 'Article' });
    await act(async () => {
      fireEvent.focus(picker);
      fireEvent.change(picker, { target: { value: 'frame' } });
      await settle();
    });
    await act(async () => {
      fireEvent.keyDown(picker, { key: 'Enter' });
      await settle();
    });
    expect(add.disabled).toBe(true);
    await act(async () => {
      fireEvent.change(within(dialog).getByRole('textbox', { name: 'Length' }), { target: { value: ' 1,25 m ' } });
      await settle();
    });
    expect(add.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(add);
      await settle();
    });
    expect(pending('ws_stock_add')[0].args).toEqual({ itemId: 7, colour: '', length: ' 1,25 m ' });
    await act(async () => {
      pending('ws_stock_add')[0].answer(offcut(5));
      await settle();
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    const selected = screen.getByRole('grid', { name: 'Offcut list' }).querySelector('[aria-selected="true"]');
    expect(selected?.textContent).toContain('M5');
  });
});

describe('the cutting settings', () => {
  const view = (over = {}) => ({ kerf: null, startTrim: null, endTrim: null, minOffcut: null, ready: false, missing: [], ...over });

  it('shows a refused kerf under the kerf field only, keeps what was typed, and refills from the stored texts', async () => {
    shell.auto('ws_get_rounding', () => []);
    shell.auto('ws_get_cutting_settings', () => view({ startTrim: '0mm' }));
    await start('#/settings');
    const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;
    expect(field('Start trim').value).toBe('0mm');
    expect(field('Kerf').value).toBe('');
    await act(async () => {
      fireEvent.change(field('Kerf'), { target: { value: '0' } });
      fireEvent.change(field('Minimum offcut'), { target: { value: '300' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save cutting settings' }));
      await settle();
    });
    expect(pending('ws_set_cutting_settings')[0].args).toEqual({
      settings: { kerf: '0', startTrim: '0mm', endTrim: '', minOffcut: '300' },
    });
    await act(async () => {
      pending('ws_set_cutting_settings')[0].fail({ code: 'E_ENTRY_NOT_POSITIVE', params: { field: 'kerf' } });
      await settle();
    });
    const kerf = field('Kerf').closest('[data-setting]')!;
    expect(within(kerf as HTMLElement).getByRole('alert').textContent).toBe('Kerf: the value must be greater than zero.');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(field('Minimum offcut').value).toBe('300');

    await act(async () => {
      fireEvent.change(field('Kerf'), { target: { value: '3,5' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save cutting settings' }));
      await settle();
    });
    await act(async () => {
      pending('ws_set_cutting_settings')[1].answer(view({ kerf: '3.5mm', startTrim: '0mm', minOffcut: '300mm' }));
      await settle();
    });
    expect(field('Kerf').value).toBe('3.5mm');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Cutting settings saved')).toBeTruthy();
  });
});
