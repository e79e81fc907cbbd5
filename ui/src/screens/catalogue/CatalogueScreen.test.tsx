import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DraftView, ValidationFinding, ValidationReport } from '../../client/catalogue';
import type { SystemRow } from '../../client/workspace';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { callsOf, setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
let calls: ReturnType<typeof callsOf>;

const EXAMPLE: SystemRow = {
  id: 'example_system',
  name: 'Example system',
  supplier: 'Example Profiles',
  bundled: true,
  latestRevision: 1,
  hasDraft: false,
  published: true,
};
const MINE: SystemRow = { id: 'mine', name: 'Mine', supplier: 'Acme', bundled: false, latestRevision: 1, hasDraft: true, published: true };

const FICTIONAL = { kind: 'fictional' };
const DOC = {
  id: 'mine',
  name: 'Mine',
  supplier_name: 'Acme',
  sources: [FICTIONAL],
  constants: [],
  derived: [{ id: 'GAP', dim: 'length', formula: '2mm', source: FICTIONAL }],
  rounding_defaults: [],
  profiles: [{ id: 'frame', code: 'F1', name: 'Frame', bar_lengths: ['6000mm'] }],
  accessories: [],
  typologies: [
    { id: 'fixed', name: 'Fixed', inputs: [{ name: 'W', dim: 'length', min: '100mm', max: '3000mm' }], roles: [], rules: [] },
    { id: 'door', name: 'Door', inputs: [{ name: 'D', dim: 'length', min: '100mm', max: '3000mm' }], roles: [], rules: [] },
  ],
};

const draftOf = (json: Record<string, unknown> = DOC, locked = true): DraftView => ({
  system: 'mine',
  revision: 2,
  json,
  locked,
  canUndo: false,
  canRedo: false,
  undoLabel: null,
  redoLabel: null,
});

const finding = (code: string, params: Record<string, string> = {}): ValidationFinding => ({
  code,
  params,
  path: 'profiles[0].code',
  span: null,
  location: { tab: 'profiles', typology: null, section: 'profiles', row: 0, column: 'code' },
});
const report = (errors: ValidationFinding[] = [], system = 'mine'): ValidationReport => ({
  system,
  revision: 1,
  draft: system === 'mine',
  ok: errors.length === 0,
  errors,
  warnings: [],
});

beforeEach(async () => {
  // What the page's choice lists call, and jsdom lacks.
  Element.prototype.scrollIntoView ??= () => undefined;
  shell = setUpScreenShell();
  calls = callsOf(shell);
  shell.auto('catalogue_systems', () => [EXAMPLE, MINE]);
  shell.auto('catalogue_validation_status', (a) => ({ system: a!.system, state: 'unvalidated', revision: 1 }));
  shell.auto('catalogue_test_list', () => []);
  await startScreen('#/catalogue');
});

afterEach(() => tearDownScreenShell(shell));

const systemsGrid = () => screen.getByRole('grid', { name: 'Systems list' });
async function select(name: string) {
  await act(async () => {
    fireEvent.click(within(systemsGrid()).getByText(name));
    await settle();
  });
}
async function openMine(draft: DraftView = draftOf()) {
  await select('Mine');
  await calls.answer('catalogue_draft_get', draft);
}
const click = (element: HTMLElement) =>
  act(async () => {
    fireEvent.click(element);
    await settle();
  });
const button = (name: string | RegExp) => screen.getByRole('button', { name });
// Tabs switch on the mouse press.
const tab = (name: string) =>
  act(async () => {
    fireEvent.mouseDown(screen.getByRole('tab', { name }));
    await settle();
  });
const reportRegion = () => screen.queryByRole('region', { name: 'Validation report' });
const validations = () => calls.pending('catalogue_validate');

describe('the validation report', () => {
  it("shows the built-in example's report under its panel", async () => {
    await select('Example system');
    await click(button(/^Check.*Ctrl\+Enter/));
    await calls.answer('catalogue_validate', report([finding('E_PROVENANCE')], 'example_system'));
    expect(within(reportRegion()!).getByText('1 errors, 0 warnings')).toBeTruthy();
    // The bench stays hidden for the example.
    expect(screen.queryByRole('button', { name: 'New case' })).toBeNull();
  });

  it('names what blocks publishing, with its reason, and leads to where it is mended', async () => {
    await openMine();
    await tab('Profiles');
    await click(button('Publish…'));
    const fictional = { ...finding('E_PROVENANCE', { reason: 'a supplier catalogue has no fictional sources' }), path: 'constants[0].source' };
    await calls.answer('catalogue_validate', report([fictional, fictional, fictional]));
    const dialog = screen.getByRole('dialog', { name: 'Publish Mine' });
    const blocking = within(dialog).getByText('3 errors must be fixed before publishing.').closest<HTMLElement>('[role="alert"]')!;
    const where = 'General › Documents › Replace fictional sources';
    for (const text of ['The source information is incomplete or inconsistent.', 'a supplier system cites documents, not fictional sources', '×3', where]) {
      expect(within(blocking).getByText(text)).toBeTruthy();
    }
    await click(within(dialog).getByRole('button', { name: 'Show the report' }));
    expect(within(reportRegion()!).getAllByText('a supplier system cites documents, not fictional sources')).toHaveLength(4);
    await click(within(reportRegion()!).getByRole('button', { name: where }));
    expect(screen.getByRole('tab', { name: 'General' }).getAttribute('aria-selected')).toBe('true');
  });

  // Check, the publish dialog's pre-check and a typology's findings each ask
  // for a validation; a newer one cancels the one still running.
  it('gives a validation cancelled by a newer one the newer answer, and shows only a real failure', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await openMine();
      await tab('Typologies');
      await act(async () => {
        fireEvent.doubleClick(within(screen.getByRole('grid', { name: 'Typologies' })).getAllByText('1')[0]);
        await settle();
      });
      const findings = screen.getByRole('region', { name: 'Findings' });
      await click(button(/^Check.*Ctrl\+Enter/));
      await click(button('Publish…'));
      await act(async () => {
        vi.advanceTimersByTime(500);
        await settle();
      });
      expect(validations()).toHaveLength(3);
      const inFixed = { ...finding('E_SYNTAX'), location: { tab: 'typologies', typology: 'fixed', section: 'rules', row: null, column: null } };
      await act(async () => {
        validations()[0].fail({ code: 'E_CANCELLED', params: {} });
        validations()[1].fail({ code: 'E_CANCELLED', params: {} });
        validations()[2].answer(report([inFixed as ValidationFinding]));
        await settle();
      });
      const dialog = screen.getByRole('dialog', { name: 'Publish Mine' });
      expect(within(dialog).getByText('1 errors must be fixed before publishing.')).toBeTruthy();
      expect(screen.queryByText('The calculation was cancelled.')).toBeNull();
      expect(within(findings).getAllByText('A formula cannot be read.')).toHaveLength(1);
      await act(async () => {
        fireEvent.keyDown(dialog, { key: 'Escape', code: 'Escape' });
        await settle();
      });
      expect(within(reportRegion()!).getByText('1 errors, 0 warnings')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }

    // Cancelled with nothing newer, or refused: that is shown.
    for (const [failure, text] of [
      [{ code: 'E_CANCELLED', params: {} }, 'The calculation was cancelled.'],
      [{ code: 'E_NOT_FOUND', params: { id: 'mine' } }, 'This item no longer exists (id mine).'],
    ] as const) {
      await click(button(/^Check.*Ctrl\+Enter/));
      await calls.refuse('catalogue_validate', failure);
      expect(screen.getByText(text)).toBeTruthy();
    }
  });
});

describe('the draft editor', () => {
  it('puts the first keys of a new row of a published system in its id', async () => {
    await openMine();
    await tab('Profiles');
    const grid = screen.getByRole('grid', { name: 'Profiles' });
    await click(within(grid).getByText('Add a profile'));
    const sent = calls.pending('catalogue_draft_op').at(-1)!;
    expect(sent.args).toMatchObject({ op: { op: 'insert', pointer: '/profiles', index: 1 } });
    const added = { id: 'profile', code: 'profile', name: 'profile', bar_lengths: [] };
    await calls.answer('catalogue_draft_op', draftOf({ ...DOC, profiles: [...DOC.profiles, added] }));
    await act(settle);
    const editing = grid.querySelector<HTMLElement>('.grid-cell.editing')!;
    expect(editing.dataset.r).toBe('1');
    expect(editing.dataset.c).toBe('0');
    // The published id stays locked.
    expect(within(grid).getAllByLabelText(/frame \(Locked/)).toHaveLength(1);
  });

  it('checks a derived formula made blank', async () => {
    await openMine(draftOf(DOC, false));
    await tab('Constants');
    const grid = screen.getByRole('grid', { name: 'Constants' });
    const cell = within(grid).getByText('2mm').closest<HTMLElement>('[role="gridcell"]')!;
    await act(async () => {
      fireEvent.doubleClick(cell);
      await settle();
    });
    const input = grid.querySelector<HTMLInputElement>('.grid-input')!;
    await act(async () => {
      fireEvent.change(input, { target: { value: '' } });
      fireEvent.keyDown(input, { key: 'Tab', code: 'Tab' });
      await settle();
    });
    expect(calls.pending('catalogue_draft_op').at(-1)!.args).toMatchObject({ op: { pointer: '/derived/0/formula', value: '' } });
    await calls.answer('catalogue_draft_op', draftOf({ ...DOC, derived: [{ ...DOC.derived[0], formula: '' }] }, false));
    expect(calls.pending('catalogue_check_formula').at(-1)?.args).toEqual({ system: 'mine', typology: '', field: 'derived:GAP', text: '' });
  });
});

describe('the catalogue tabs', () => {
  it('keep the selection, the report and the keys across a look at the rates', async () => {
    await openMine();
    await click(button(/^Check.*Ctrl\+Enter/));
    await calls.answer('catalogue_validate', report([finding('E_SYNTAX')]));
    await tab('Rates');
    expect(reportRegion()).toBeNull();

    // On the rates, Ctrl+Enter checks and Ctrl+Z undoes the selected system's draft.
    await act(async () => {
      fireEvent.keyDown(document.body, { key: 'Enter', code: 'Enter', ctrlKey: true });
      fireEvent.keyDown(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true });
      await settle();
    });
    expect(validations()).toHaveLength(2);
    expect(calls.pending('catalogue_undo').at(-1)?.args).toEqual({ system: 'mine' });

    await tab('Systems');
    expect(within(systemsGrid()).getByText('Mine').closest('[role="row"]')!.getAttribute('aria-selected')).toBe('true');
    expect(within(reportRegion()!).getByText('1 errors, 0 warnings')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'General' })).toBeTruthy();
  });
});

describe('the test bench', () => {
  async function newCase() {
    await openMine(draftOf(DOC, false));
    await click(button('New case'));
    return screen.getByRole('group', { name: 'Test case' });
  }
  const type = (field: HTMLElement, text: string) => act(() => void fireEvent.change(field, { target: { value: text } }));

  it('does not run a dirty form whose save fails', async () => {
    const bench = await newCase();
    await type(within(bench).getByRole('textbox', { name: 'Case name' }), 'Fixed 1200');
    await click(within(bench).getByRole('button', { name: 'Run' }));
    await calls.refuse('catalogue_test_save', { code: 'E_TEXT_TOO_LONG', params: { field: 'name', limit: '100' } });
    expect(within(screen.getByRole('alert')).getByText(/too long/)).toBeTruthy();
    expect(calls.pending('catalogue_test_run')).toHaveLength(0);
    expect((within(bench).getByRole('textbox', { name: 'Case name' }) as HTMLInputElement).value).toBe('Fixed 1200');
  });

  it('empties the inputs and values when the typology changes', async () => {
    const bench = await newCase();
    await type(within(bench).getByRole('textbox', { name: 'W' }), '1200mm');
    const choose = async (option: string) => {
      await act(async () => {
        fireEvent.keyDown(within(bench).getByRole('combobox', { name: 'Typology' }), { key: 'Enter', code: 'Enter' });
        await settle();
      });
      await act(async () => {
        fireEvent.keyDown(screen.getByRole('option', { name: option }), { key: 'Enter', code: 'Enter' });
        await settle();
      });
    };
    await choose('door');
    expect(within(bench).queryByRole('textbox', { name: 'W' })).toBeNull();
    await choose('fixed');
    expect((within(bench).getByRole('textbox', { name: 'W' }) as HTMLInputElement).value).toBe('');
  });
});
