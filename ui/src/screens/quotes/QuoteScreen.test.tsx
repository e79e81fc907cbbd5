import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { JobCost } from '../../client/costing';
import type { DevisItem, LineView, Preview, PreviewLine } from '../../client/quotes';
import { takeItemSearch } from '../../items/itemsStore';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { callsOf, setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';

vi.setConfig({ testTimeout: 30_000 });
// The line dialog's switch measures itself; the test's document has no
// layout to measure.
vi.stubGlobal(
  'ResizeObserver',
  class {
    observe() {}
    unobserve() {}
    disconnect() {}
  },
);

const amount = (centimes: number) => ({ centimes, text: (centimes / 100).toFixed(2) });
const history = { canUndo: true, canRedo: false, undoLabel: 'update_fields', redoLabel: null };
const editReply = { ...history, changed: [], removed: [], summary: null, focus: null, project: null, planState: 'current' };

const priced = (id: number, label: string): PreviewLine => ({
  kind: 'construction',
  id,
  label,
  typology: 'Fixed window',
  size: '1200mm × 1000mm',
  glazing: null,
  glassNotIncluded: false,
  quantityMilli: 2000,
  unitPrice: amount(31578),
  unitPricePlain: '315.78',
  total: amount(63156),
  source: 'method',
});

const PREVIEW: Preview = {
  planId: 1,
  released: true,
  outOfDate: false,
  costIncomplete: false,
  lines: [priced(11, 'P1'), priced(12, 'P2')],
  totals: {
    totalHt: amount(126312),
    discountBp: 0,
    discountText: '0%',
    discount: amount(0),
    netHt: amount(126312),
    vatBp: 2000,
    vatText: '20%',
    vat: amount(25262),
    ttc: amount(151574),
  },
  noPrice: [],
  options: { variant: null, discountBp: 0, discountText: '0%', showDrawing: true, showComponents: false },
  workshop: { lines: [], cost: amount(85225), margin: amount(41087), unknownCostLines: 0, marginPartial: false },
  pricingSaved: true,
};

const COST = {
  planId: 1,
  released: true,
  outOfDate: false,
  constructions: [],
  purchase: [],
  extras: [],
  categories: [],
  consumedTotal: amount(85225),
  purchaseTotal: amount(90000),
  waste: amount(745),
  wasteBp: 322,
  wasteText: '3.22%',
  missing: [],
  noLabour: [],
  glassNotPriced: [],
  notCosted: [],
  incomplete: false,
} as JobCost;

const freeLine = (id: number, over: Partial<LineView> = {}): LineView => ({
  id,
  itemId: null,
  label: 'Fitting',
  quantity: '1.5',
  unit: 'day',
  unitPrice: amount(120000),
  unitPricePlain: '1200.00',
  unitCost: null,
  unitCostPlain: null,
  internal: false,
  ...over,
});

const ISSUED: DevisItem = {
  id: 4,
  number: 'D2026-0001',
  issuedAt: '2026-03-01T08:15:30.000000Z',
  issuedDisplay: '2026-03-01 09:15',
  variant: null,
  ttc: amount(151574),
  corrupt: false,
};

let shell: FakeShell;
let lines: LineView[];
// The reading calls, answered at once and counted.
let reads: [string, unknown][];
const serve = (command: string, answer: () => unknown) =>
  shell.auto(command, (args) => {
    reads.push([command, args]);
    return answer();
  });
const loads = () => reads.filter(([c]) => c === 'ws_devis_preview').length;

beforeEach(() => {
  shell = setUpScreenShell();
  lines = [];
  reads = [];
  serve('ws_cost_view', () => COST);
  serve('ws_devis_preview', () => PREVIEW);
  serve('ws_project_lines', () => lines);
  serve('ws_devis_list', () => [ISSUED]);
  shell.auto('items_list', () => []);
});
afterEach(() => tearDownScreenShell(shell));

const pending = (command: string) => callsOf(shell).pending(command);
const answer = (command: string, value: unknown) => callsOf(shell).answer(command, value);
const refuse = (command: string, error: unknown) => callsOf(shell).refuse(command, error);
const sent = (command: string) => shell.sent().filter((c) => c === command).length;

const cell = (r: number, c: number) => document.querySelector<HTMLElement>(`.grid-body [data-r="${r}"][data-c="${c}"]`)!;
const UNIT_PRICE = 5;
const press = (target: Element, key: string, init: KeyboardEventInit = {}) =>
  act(() => {
    fireEvent.keyDown(target, { key, code: init.code ?? (key.length === 1 ? 'Key' + key.toUpperCase() : key), ...init });
  });
const ctrl = (code: string, shift = false) => press(document.body, code.slice(-1).toLowerCase(), { code, ctrlKey: true, shiftKey: shift });

async function typePrice(row: number, text: string) {
  act(() => cell(row, UNIT_PRICE).focus());
  await press(cell(row, UNIT_PRICE), 'F2');
  const editor = document.querySelector<HTMLInputElement>('.grid-input')!;
  fireEvent.change(editor, { target: { value: text } });
  await press(editor, 'Enter');
}

async function start(lang = 'en') {
  if (lang !== 'en') shell.auto('kv_get', (a) => (a!.key === 'prefs' ? JSON.stringify({ lang }) : null));
  await startScreen('#/projects/7/devis');
  await act(settle);
}

describe('opening the quote of a project', () => {
  it('reads the four parts in the page language and shows the priced constructions and the issued quotes', async () => {
    await start();
    expect(reads.slice(-4)).toEqual(
      ['ws_cost_view', 'ws_devis_preview', 'ws_project_lines', 'ws_devis_list'].map((c) => [c, { project: 7, lang: 'en' }]),
    );
    expect(screen.getByRole('toolbar', { name: 'Devis actions' }).textContent).toContain('Up to date');
    expect(cell(0, 0).textContent).toBe('P1');
    expect(cell(0, 1).textContent).toBe('2');
    expect(cell(1, UNIT_PRICE).textContent).toBe('315.78');
    expect(screen.getByText('D2026-0001')).toBeTruthy();
    expect(screen.getByText('No free line. Add extra work, materials or costs here.')).toBeTruthy();
  });

  it('names each construction as the printed quote does, a manual one by the words for it', async () => {
    serve('ws_devis_preview', () => ({
      ...PREVIEW,
      lines: [priced(11, 'P1'), { ...priced(12, 'P5'), typology: null }, { ...priced(13, 'P6'), typology: '' }],
    }));
    await start('fr');
    const TYPOLOGY = 2;
    expect([0, 1, 2].map((r) => cell(r, TYPOLOGY).textContent)).toEqual(['Fixed window', 'Ouvrage manuel', '—']);
  });

  it('without a plan: the notice and its link, no priced line, no order list, and an issue dialog that only says why', async () => {
    for (const command of ['ws_cost_view', 'ws_devis_preview'])
      serve(command, () => {
        throw { code: 'E_NO_PLAN', params: {} };
      });
    lines = [freeLine(3)];
    await start();
    expect(screen.getByRole('toolbar', { name: 'Devis actions' }).textContent).toContain('No plan');
    const notice = screen.getByText(/There is no plan for this action/);
    expect(within(notice).getByRole('link', { name: 'Open cutting' }).getAttribute('data-to')).toBe('#/projects/7/cutting');
    expect(screen.getByText('There are no priced lines until the project has a current cutting plan.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Order list' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('rowheader', { name: 'Fitting' })).toBeTruthy();
    expect(screen.getByText('D2026-0001')).toBeTruthy();
    expect(screen.queryByText(/Could not load/)).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Issue devis...' }));
    const dialog = screen.getByRole('dialog', { name: 'Issue a devis' });
    // What stops it: its code, left to right, beside its words.
    const blockers = within(dialog)
      .getAllByRole('listitem')
      .map((li) => [...li.children].map((part) => [part.textContent, part.getAttribute('dir')]));
    expect(blockers).toEqual([
      [
        ['E_NO_PLAN', 'ltr'],
        ['There is no plan for this action. Optimize first.', null],
      ],
    ]);
    expect(within(dialog).getByRole('button', { name: 'Issue devis' }).hasAttribute('disabled')).toBe(true);
  });

  it('outside the desktop application shows only the way back and a notice', async () => {
    shell.remove();
    await startScreen('#/projects/7/devis');
    expect(screen.getByText("Le devis n'est disponible que dans l'application de bureau.")).toBeTruthy();
    expect(screen.getByRole('navigation', { name: 'Emplacement' })).toBeTruthy();
    expect(screen.queryByRole('toolbar', { name: 'Actions du devis' })).toBeNull();
  });
});

describe('hand-set unit prices and the history', () => {
  it('never undoes what this screen did not do', async () => {
    await start();
    expect(screen.getByRole('button', { name: 'Undo' }).hasAttribute('disabled')).toBe(true);
    await ctrl('KeyZ');
    await ctrl('KeyY');
    expect(sent('ws_undo') + sent('ws_redo')).toBe(0);
  });

  it('sends a French price with its decimal comma as a point, and undoes it through the project', async () => {
    await start('fr');
    await typePrice(0, '1 250,50');
    expect(pending('ws_edit').at(-1)!.args).toEqual({
      project: 7,
      op: { UpdateFields: { id: 11, fields: { price_override: '1250.50' } } },
    });
    await answer('ws_edit', editReply);
    expect(screen.getByRole('button', { name: 'Annuler : modification' }).hasAttribute('disabled')).toBe(false);
    await ctrl('KeyZ');
    expect(pending('ws_undo').at(-1)!.args).toEqual({ project: 7 });
    await answer('ws_undo', { ...editReply, canUndo: true, canRedo: true, redoLabel: 'update_fields' });
    // Only the one entry: a second undo reaches nothing of the project's.
    await ctrl('KeyZ');
    expect(sent('ws_undo')).toBe(1);
    await ctrl('KeyZ', true);
    expect(sent('ws_redo')).toBe(1);
  });

  it('keeps an English grouping comma, removes a price emptied, and shows a refusal at the cell', async () => {
    await start();
    await typePrice(0, '1,250');
    expect(pending('ws_edit').at(-1)!.args).toMatchObject({ op: { UpdateFields: { fields: { price_override: '1,250' } } } });
    await answer('ws_edit', editReply);
    await typePrice(1, '  ');
    expect(pending('ws_edit').at(-1)!.args).toMatchObject({ op: { UpdateFields: { id: 12, fields: { price_override: null } } } });
    await refuse('ws_edit', { code: 'E_MONEY_FORMAT', params: { field: 'price_override' } });
    expect(document.querySelector('.grid-input')).not.toBeNull();
    // Beside the cell, not only in the screen reader's status.
    expect(document.querySelector('.grid-refusal')?.textContent).toMatch(/Unit price: this amount cannot be read/);
  });
});

describe('free lines', () => {
  it('adds a line, then undo deletes it and redo adds it again under a new id; a later price goes back through the project', async () => {
    await start();
    fireEvent.click(screen.getByRole('button', { name: 'Add a line' }));
    const dialog = screen.getByRole('dialog', { name: 'Add a line' });
    expect(document.activeElement).toBe(within(dialog).getByLabelText('Description'));
    fireEvent.change(within(dialog).getByLabelText('Description'), { target: { value: 'Fitting' } });
    fireEvent.change(within(dialog).getByLabelText('Unit price'), { target: { value: ' 1200 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save line' }));
    await act(settle);
    expect(pending('ws_project_line_save').at(-1)!.args).toEqual({
      project: 7,
      id: null,
      fields: { itemId: null, label: 'Fitting', quantity: '1', unit: 'pc', unitPrice: '1200', unitCost: null, internal: false },
      lang: 'en',
    });
    lines = [freeLine(5)];
    await answer('ws_project_line_save', lines);
    expect(screen.queryByRole('dialog')).toBeNull();

    await ctrl('KeyZ');
    expect(pending('ws_project_line_delete').at(-1)!.args).toEqual({ project: 7, id: 5, lang: 'en' });
    lines = [];
    await answer('ws_project_line_delete', lines);
    await ctrl('KeyY');
    expect(pending('ws_project_line_save').at(-1)!.args).toMatchObject({ id: null, fields: { label: 'Fitting' } });
    lines = [freeLine(6)];
    await answer('ws_project_line_save', lines);
    // The line came back as 6: undoing its addition now deletes 6.
    await ctrl('KeyZ');
    expect(pending('ws_project_line_delete').at(-1)!.args).toMatchObject({ id: 6 });
    lines = [];
    await answer('ws_project_line_delete', lines);

    await typePrice(0, '300');
    await answer('ws_edit', editReply);
    await ctrl('KeyZ');
    expect(sent('ws_undo')).toBe(1);
  });

  it('keeps the dialog open with a refusal, and shows an internal line without a total', async () => {
    lines = [
      freeLine(5, { internal: true, unitCost: amount(40000), unitCostPlain: '400.00' }),
      freeLine(8, { label: 'Sealant', itemId: 3, unitPrice: null, unitPricePlain: null }),
    ];
    serve('ws_devis_preview', () => ({
      ...PREVIEW,
      lines: [...PREVIEW.lines, { ...priced(8, 'Sealant'), kind: 'free', total: amount(1875) }],
      workshop: { ...PREVIEW.workshop, lines: [{ kind: 'free', id: 8, cost: amount(1875), margin: null, costBasis: '12.50 / m' }] },
    }));
    await start();
    const cells = (name: RegExp) => within(screen.getByRole('row', { name })).getAllByRole('cell').map((c) => c.textContent);
    expect(cells(/Fitting/)).toEqual(['1.5 day', '1200.00', '400.00', '—', '', '']);
    // No cost typed: the cost of its article, as the program read it.
    expect(cells(/Sealant/)).toEqual(['1.5 day', '—', 'cost 12.50 / m', '18.75', '', '']);
    const row = screen.getByRole('row', { name: /Fitting/ });
    fireEvent.click(within(row).getByRole('button', { name: 'Edit line: Fitting' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit line' });
    expect((within(dialog).getByLabelText('Unit cost') as HTMLInputElement).value).toBe('400.00');
    fireEvent.change(within(dialog).getByLabelText('Quantity'), { target: { value: '0' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save line' }));
    await act(settle);
    expect(pending('ws_project_line_save').at(-1)!.args).toMatchObject({ id: 5, fields: { quantity: '0', unitCost: '400.00' } });
    await refuse('ws_project_line_save', { code: 'E_QTY_RANGE', params: { field: 'quantity' } });
    expect(within(screen.getByRole('dialog')).getByText(/the quantity must be greater than zero/)).toBeTruthy();
  });
});

describe('the options', () => {
  const options = () => screen.getByRole('region', { name: 'Devis options' });
  const discountField = () => screen.getByLabelText('Discount (%)') as HTMLInputElement;
  const lastOptions = () => pending('ws_devis_options_set').at(-1)!.args;

  it('saves a readable discount with both switches, and shows a refusal under the field, not above the screen', async () => {
    await start();
    const field = discountField();
    expect(field.value).toBe('0');
    fireEvent.change(field, { target: { value: '1000' } });
    fireEvent.blur(field);
    expect(within(options()).getByRole('alert').textContent).toMatch(/^The devis setting .+ is not valid\.$/);
    expect(sent('ws_devis_options_set')).toBe(0);

    fireEvent.change(field, { target: { value: '12,5' } });
    expect(within(options()).queryByRole('alert')).toBeNull();
    fireEvent.keyDown(field, { key: 'Enter' });
    await act(settle);
    expect(lastOptions()).toEqual({
      project: 7,
      options: { variant: null, discountBp: 1250, showDrawing: true, showComponents: false },
    });
    await answer('ws_devis_options_set', null);

    fireEvent.change(field, { target: { value: '150' } });
    fireEvent.blur(field);
    await act(settle);
    const before = loads();
    await refuse('ws_devis_options_set', { code: 'E_DEVIS_SETTING', params: { field: 'discount' } });
    expect(within(options()).getByRole('alert').textContent).toMatch(/^The devis setting .+ is not valid\.$/);
    expect(screen.queryByText(/That did not work/)).toBeNull();
    expect(loads()).toBe(before);
    expect(field.value).toBe('150');

    // A box sends both switches as shown, the refused discount as it was
    // before; a variant emptied is none.
    const variant = screen.getByLabelText('Variant label');
    fireEvent.change(variant, { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Print the component lists' }));
    await act(settle);
    expect(lastOptions()).toEqual({
      project: 7,
      options: { variant: null, discountBp: 1250, showDrawing: true, showComponents: true },
    });
  });

  // The loaded preview here never changes: every reload answers the options
  // as first read, as a load asked before a save would.
  it.each([
    {
      name: 'a discount typed, then a switch clicked at once',
      act: async () => {
        fireEvent.change(discountField(), { target: { value: '7,5' } });
        fireEvent.blur(discountField());
        fireEvent.click(screen.getByRole('checkbox', { name: 'Print the component lists' }));
      },
      sent: [
        { discountBp: 750, showDrawing: true, showComponents: false },
        { discountBp: 750, showDrawing: true, showComponents: true },
      ],
    },
    {
      name: 'two switches ticked before a reload',
      act: async () => {
        fireEvent.click(screen.getByRole('checkbox', { name: 'Print the drawings' }));
        fireEvent.click(screen.getByRole('checkbox', { name: 'Print the component lists' }));
      },
      sent: [
        { discountBp: 0, showDrawing: false, showComponents: false },
        { discountBp: 0, showDrawing: false, showComponents: true },
      ],
    },
  ])('sends every option at its latest value: $name', async ({ act: run, sent: expected }) => {
    await start();
    await act(run);
    await act(settle);
    for (const want of expected) {
      expect(lastOptions()).toEqual({ project: 7, options: { variant: null, ...want } });
      await answer('ws_devis_options_set', null);
    }
    expect(sent('ws_devis_options_set')).toBe(expected.length);
    expect((screen.getByRole('checkbox', { name: 'Print the component lists' }) as HTMLInputElement).checked).toBe(true);
    expect(discountField().value).toBe(expected[0].discountBp === 750 ? '7,5' : '0');
  });
});

describe('the summary and the toolbar', () => {
  it('lists each missing article once and opens the articles screen on it; a damaged quote says so', async () => {
    serve('ws_cost_view', () => ({
      ...COST,
      missing: [
        { article: 'EX-100', colour: 'Blanc', unit: null },
        { article: 'EX-100', colour: 'Gris', unit: 'kg' },
      ],
      glassNotPriced: ['P1', 'P2'],
    }));
    serve('ws_devis_list', () => [{ ...ISSUED, id: 5, number: 'D2026-0002', corrupt: true }, ISSUED]);
    await start();
    const missing = screen.getByRole('region', { name: 'Missing prices' });
    const article = within(missing).getByRole('button', { name: 'EX-100' });
    expect(within(missing).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'EX-100 Gris The price unit "kg" of the article \u2066EX-100\u2069 cannot be converted into a cost. Change its price unit in Items and prices.',
    ]);
    expect(within(missing).getByText(/Glass not included:/).textContent).toBe('Glass not included: P1, P2');
    expect(screen.getByText('The devis \u2066D2026-0002\u2069 has been altered and can no longer be read.')).toBeTruthy();
    fireEvent.click(article);
    expect(window.location.hash).toBe('#/catalogue');
    expect(takeItemSearch()).toBe('EX-100');
  });

  it('exports the order list from its menu and names the saved file', async () => {
    await start();
    await press(screen.getByRole('button', { name: 'Order list' }), 'Enter');
    await act(settle);
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual([
      'With prices · Français',
      'With prices · العربية',
      'With prices · English',
      'Without prices · Français',
      'Without prices · العربية',
      'Without prices · English',
    ]);
    fireEvent.click(items[4]);
    await act(settle);
    expect(pending('doc_export_order').at(-1)!.args).toEqual({ project: 7, language: 'ar', withPrices: false });
    await answer('doc_export_order', { id: 9, path: '/data/exports/Villa order.pdf' });
    expect(screen.getByText('PDF saved: \u2066Villa order.pdf\u2069')).toBeTruthy();
  });

  it('exports the newest readable quote from the toolbar and any readable one from the list, never a damaged one', async () => {
    serve('ws_devis_list', () => [{ ...ISSUED, id: 5, number: 'D2026-0002', corrupt: true }, ISSUED]);
    await start();
    await press(screen.getByRole('button', { name: 'Export' }), 'Enter');
    await act(settle);
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual(['Français', 'العربية', 'English']);
    fireEvent.click(items[1]);
    await act(settle);
    expect(pending('doc_export_devis').at(-1)!.args).toEqual({ id: 4, language: 'ar' });
    await answer('doc_export_devis', { id: 9, path: 'C:\\exports\\D2026-0001.pdf' });
    expect(screen.getByText('PDF saved: \u2066D2026-0001.pdf\u2069')).toBeTruthy();

    const damaged = screen.getByRole('button', { name: 'Export D2026-0002 · English' });
    expect(damaged.hasAttribute('disabled')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Export D2026-0001 · English' }));
    await act(settle);
    expect(pending('doc_export_devis').at(-1)!.args).toEqual({ id: 4, language: 'en' });
    await refuse('doc_export_devis', { code: 'E_PRINT_FAILED', params: { reason: 'no printer' } });
    expect(screen.getByText(/^That did not work: /)).toBeTruthy();
    // Acting again takes the refusal away before the answer comes.
    fireEvent.click(screen.getByRole('button', { name: 'Export D2026-0001 · English' }));
    await act(settle);
    expect(screen.queryByText(/^That did not work: /)).toBeNull();
  });

  it('cannot export when every issued quote is damaged', async () => {
    serve('ws_devis_list', () => [{ ...ISSUED, corrupt: true }]);
    await start();
    expect(screen.getByRole('button', { name: 'Export' }).hasAttribute('disabled')).toBe(true);
  });

  it('issues a quote: the total in the dialog, the number in a notice, then everything read again', async () => {
    await start();
    fireEvent.click(screen.getByRole('button', { name: 'Issue devis...' }));
    const dialog = screen.getByRole('dialog', { name: 'Issue a devis' });
    expect(within(dialog).getByText(/Total incl. VAT/).textContent).toBe('Total incl. VAT 1515.74');
    const before = loads();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Issue devis' }));
    await act(settle);
    expect(pending('ws_devis_issue').at(-1)!.args).toEqual({ project: 7, lang: 'en' });
    await refuse('ws_devis_issue', { code: 'E_DEVIS_NO_PRICE', params: { line: 'P2' } });
    expect(within(screen.getByRole('dialog')).getByText(/has no selling price/)).toBeTruthy();
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Issue devis' }));
    await act(settle);
    await answer('ws_devis_issue', { ...ISSUED, id: 6, number: 'D2026-0003' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Devis \u2066D2026-0003\u2069 issued')).toBeTruthy();
    expect(loads()).toBe(before + 1);
  });
});
