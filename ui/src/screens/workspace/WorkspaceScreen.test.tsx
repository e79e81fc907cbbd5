import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetClient } from '../../client/client';
import { setLanguage } from '../../i18n';
import { pageFor } from '../../start';
import { installFakeShell, settle, type FakeShell } from '../../testing/fakeShell';
import { callsOf } from '../../testing/screenShell';
import { CATALOGUE, edited, opened, row } from './testRows';
import type { ConstructionView, ManualLineView } from '../../client/workspace';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
let rows: ConstructionView[];
let opens: number;

beforeEach(() => {
  resetClient();
  window.location.hash = '#/projects/7';
  shell = installFakeShell();
  shell.auto('kv_get', (a) => (a?.key === 'prefs' ? '{"lang":"en"}' : null));
  shell.auto('kv_set', () => null);
  shell.auto('list_backups', () => []);
  shell.auto('restore_notice', () => null);
  shell.auto('restore_status', () => null);
  shell.auto('ws_catalogue', () => CATALOGUE);
  shell.auto('catalogue_systems', () => [
    { id: 'example_system', name: 'Example', supplier: '', bundled: true, latestRevision: 1, hasDraft: false, published: true },
  ]);
  shell.auto('ws_cut_view', () => ({ state: 'none', draft: null, released: null }));
  opens = 0;
  rows = [row(1, { inputs: { W: { authored: '1000mm', display: '1000' } } }), row(2)];
  shell.auto('ws_open_project', () => {
    opens += 1;
    return opened(rows);
  });
});

afterEach(() => {
  cleanup();
  shell.remove();
  setLanguage('fr');
});

async function start() {
  const view = render(<>{pageFor(window.location.hash)}</>);
  await act(settle);
  await act(settle);
  return view;
}

const cell = (r: number, c: number) => document.querySelector<HTMLElement>(`[data-r="${r}"][data-c="${c}"]`)!;
const press = (target: Element, key: string, init: KeyboardEventInit = {}) =>
  act(() => {
    fireEvent.keyDown(target, { key, code: init.code ?? (key.length === 1 ? 'Key' + key.toUpperCase() : key), ...init });
  });
const gridEditor = () => document.querySelector<HTMLInputElement>('.grid-input')!;
const pending = (command: string) => callsOf(shell).pending(command);
const answer = (command: string, value: unknown) => callsOf(shell).answer(command, value);
const refuse = (command: string, error: unknown) => callsOf(shell).refuse(command, error);

describe('opening a project', () => {
  it('shows the breadcrumb and the rows, and the toolbar’s row actions', async () => {
    await start();
    const crumbs = screen.getByRole('navigation', { name: 'Location' });
    expect(within(crumbs).getByRole('link', { name: 'Karim' }).getAttribute('data-to')).toBe('#/customers/3');
    expect(within(crumbs).getByText('Villa Atlas').getAttribute('aria-current')).toBe('page');
    expect(within(crumbs).getByRole('link', { name: 'Cutting' }).getAttribute('data-to')).toBe('#/projects/7/cutting');
    expect(within(crumbs).getByRole('link', { name: 'Devis' }).getAttribute('data-to')).toBe('#/projects/7/devis');
    const grid = screen.getByRole('grid', { name: 'Constructions' });
    expect(within(grid).getAllByRole('row')).toHaveLength(4);
    expect(cell(0, 3).textContent).toBe('Single casement window');
    expect(cell(0, 4).textContent).toBe('1000');
    expect(screen.getByRole('toolbar', { name: 'Row actions' })).toBeTruthy();
    expect(screen.getByText('Example data, not a manufacturer · Unvalidated')).toBeTruthy();
  });

  it.each([
    ['an empty answer', null, 'This project no longer exists.'],
    ['E_NOT_FOUND', { code: 'E_NOT_FOUND', params: { id: '7' } }, 'This project no longer exists.'],
    ['another failure', 'database is locked', 'Could not open the project: database is locked'],
  ])('tells of %s', async (_name, outcome, text) => {
    shell.auto('ws_open_project', () => {
      if (outcome === null) return null;
      throw outcome;
    });
    await start();
    expect(screen.getByRole('alert').textContent).toContain(text);
    expect(screen.queryByRole('grid')).toBeNull();
  });
});

describe('editing in the grid', () => {
  it('sends a typed size as SetSize and a single width as the width input, and shows the answer', async () => {
    await start();
    act(() => cell(1, 4).focus());
    await press(cell(1, 4), '1');
    const editor = gridEditor();
    fireEvent.change(editor, { target: { value: '1200x1400' } });
    await press(editor, 'Tab');
    expect(pending('ws_edit').at(-1)!.args).toEqual({ project: 7, op: { SetSize: { id: 2, text: '1200x1400' } } });
    const ready = row(2, { status: 'ready', inputs: { W: { authored: '1200mm', display: '1200' }, H: { authored: '1400mm', display: '1400' } } });
    await answer('ws_edit', edited([ready]));
    expect(cell(1, 4).textContent).toBe('1200');
    expect(cell(1, 5).textContent).toBe('1400');
    expect(cell(1, 7).textContent).toContain('Ready');
    expect(screen.getByRole('button', { name: 'Undo: change size' })).toBeTruthy();

    act(() => cell(0, 4).focus());
    await press(cell(0, 4), '9');
    await press(gridEditor(), 'Enter');
    expect(pending('ws_edit').at(-1)!.args).toEqual({ project: 7, op: { UpdateFields: { id: 1, fields: { 'input:W': '9' } } } });
  });

  it('keeps a refused commit in the editor with its message', async () => {
    await start();
    act(() => cell(0, 1).focus());
    await press(cell(0, 1), '0');
    await press(screen.getByRole('textbox', { name: 'Qty' }), 'Enter');
    await refuse('ws_edit', { code: 'E_QUANTITY_RANGE', params: { field: 'quantity' } });
    expect(cell(0, 7).textContent).toBe('Qty: enter a whole number from 1 to 1000.');
  });

  it('adds a construction from the new-row line and opens its width with what was typed', async () => {
    await start();
    const newLine = cell(2, 0);
    act(() => newLine.focus());
    await press(newLine, '8');
    expect(pending('ws_edit').at(-1)!.args).toEqual({ project: 7, op: { InsertAfter: { after: null } } });
    await answer('ws_edit', edited([row(3)], { focus: { id: 3, field: 'positionCode' } }));
    const editor = gridEditor();
    expect((editor as HTMLInputElement).value).toBe('8');
    expect(editor.closest('[data-r]')!.getAttribute('data-r')).toBe('2');
  });
});

describe('the results', () => {
  const piece = { role: 'frame_top', profile: 'p1', quantity: 2, length: '1200', exactNm: '1200000000', ends: ['45', '45'], convention: 'long_point' };
  it('lists the pieces and traces the first output, or tells that there is nothing to trace', async () => {
    const results = { pieces: [piece], glass: [], lengthAccessories: [], accessories: [] };
    rows = [row(1, { status: 'ready', results: results as never }), row(2, { status: 'ready', results: { ...results, pieces: [] } })];
    await start();
    act(() => cell(0, 0).focus());
    await act(settle);
    const table = screen.getByRole('table', { name: 'Pieces' });
    expect(within(table).getAllByRole('row')[1].textContent).toBe('Frame topp121200' + '1200000000 nm45° / 45°Long point');
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Trace' }));
    await act(settle);
    expect(pending('ws_trace').at(-1)!.args).toEqual({ construction: 1, output: 'frame_top:cut_length' });
    expect(screen.getByText('Reading the trace…')).toBeTruthy();
    await answer('ws_trace', { rule: 'r', formula: 'W' });
    expect(screen.getByLabelText('Trace of the selected result').textContent).toBe('{\n  "rule": "r",\n  "formula": "W"\n}');
    act(() => cell(1, 0).focus());
    await act(settle);
    expect(screen.getByText('This construction has no results.')).toBeTruthy();
  });
});

describe('the screen keys', () => {
  it('undoes with Ctrl+Z on a grid cell but not in a text field, and reloads on an undo conflict', async () => {
    await start();
    act(() => cell(0, 0).focus());
    await press(cell(0, 0), 'z', { code: 'KeyZ', ctrlKey: true });
    expect(pending('ws_undo')).toHaveLength(1);
    await refuse('ws_undo', { code: 'E_UNDO_CONFLICT', params: {} });
    await act(settle);
    expect(opens).toBe(2);
    await act(settle);

    const notes = screen.getByRole('textbox', { name: 'Notes' });
    act(() => notes.focus());
    await press(notes, 'z', { code: 'KeyZ', ctrlKey: true });
    expect(pending('ws_undo')).toHaveLength(1);
    await press(cell(0, 0), 'y', { code: 'KeyY', ctrlKey: true });
    expect(pending('ws_redo')).toHaveLength(1);
  });

  it('deletes the last row with Ctrl+Delete and puts the cursor on the row before', async () => {
    await start();
    act(() => cell(1, 3).focus());
    await press(cell(1, 3), 'Delete', { code: 'Delete', ctrlKey: true });
    expect(pending('ws_edit').at(-1)!.args).toEqual({ project: 7, op: { Delete: { id: 2 } } });
    await answer('ws_edit', edited([], { removed: [2], undoLabel: 'delete' }));
    await act(settle);
    expect(document.activeElement).toBe(cell(0, 0));
  });

  it('flips the handing with H only while the focus is in the drawing’s pane', async () => {
    rows = [row(1, { handing: 'left' })];
    await start();
    act(() => cell(0, 0).focus());
    await press(cell(0, 0), 'Escape');
    await press(document.body, 'h', { code: 'KeyH' });
    expect(pending('ws_edit')).toHaveLength(0);
    const designer = document.querySelector<HTMLElement>('[data-designer]')!.closest<HTMLElement>('[data-pane]')!;
    act(() => designer.focus());
    await press(designer, 'h', { code: 'KeyH' });
    await press(designer, 'h', { code: 'KeyH' });
    expect(pending('ws_edit').map((c) => c.args)).toEqual([{ project: 7, op: { UpdateFields: { id: 1, fields: { handing: 'right' } } } }]);
  });
});

const line = (id: number, over: Partial<ManualLineView> = {}): ManualLineView => ({
  id,
  sortKey: id - 1,
  kind: 'piece',
  item: null,
  label: null,
  quantity: '1',
  length: null,
  width: null,
  height: null,
  startAngle: null,
  endAngle: null,
  convention: null,
  issues: [],
  ...over,
});

describe('the manual lines panel', () => {
  it('lists the lines, adds after the last one, moves within bounds and shows the convention for an angled piece', async () => {
    const issue = { code: 'E_MANUAL_LINE_INVALID', params: { line: '2', field: 'article' } };
    rows = [row(1, { kind: 'manual', typologyId: null, issues: [issue] })];
    await start();
    act(() => cell(0, 0).focus());
    await act(settle);
    expect(pending('ws_manual_lines').at(-1)!.args).toEqual({ construction: 1 });
    await answer('ws_manual_lines', [line(11, { startAngle: '45' }), line(12, { kind: 'glass', sortKey: 1 })]);
    const list = screen.getByRole('list', { name: 'Lines' });
    const items = within(list).getAllByRole('listitem');
    expect(items.map((i) => i.getAttribute('aria-label'))).toEqual(['1 · Piece', '2 · Glass']);
    expect((within(items[0]).getByRole('button', { name: 'Move up' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(items[1]).getByRole('button', { name: 'Move down' }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(items[0]).getByText('Measured to')).toBeTruthy();
    expect(within(items[1]).queryByText('Measured to')).toBeNull();

    fireEvent.click(within(items[1]).getByRole('button', { name: 'Move up' }));
    await act(settle);
    expect(pending('ws_edit').at(-1)!.args).toEqual({ project: 7, op: { MoveLine: { construction: 1, id: 12, to: 0 } } });
    await answer('ws_edit', edited([]));

    fireEvent.click(screen.getByRole('button', { name: 'Add accessory' }));
    await act(settle);
    expect(pending('ws_edit').at(-1)!.args).toEqual({
      project: 7,
      op: { AddLine: { construction: 1, after: 12, kind: 'accessory', fields: {} } },
    });
    // The first issue names line 2: its message leads there.
    const link = screen.getByTitle('Go to this line');
    fireEvent.click(link);
    await act(settle);
    expect(document.activeElement).toBe(within(items[1]).getByRole('combobox'));
  });

  it('sends a cleared field as null and shows the refusal under it', async () => {
    rows = [row(1, { kind: 'manual', typologyId: null })];
    await start();
    act(() => cell(0, 0).focus());
    await act(settle);
    await answer('ws_manual_lines', [line(11)]);
    const qty = screen.getByRole('textbox', { name: 'Qty' });
    fireEvent.change(qty, { target: { value: ' ' } });
    await press(qty, 'Enter');
    expect(pending('ws_edit').at(-1)!.args).toEqual({
      project: 7,
      op: { UpdateLine: { construction: 1, id: 11, fields: { quantity: null } } },
    });
    await refuse('ws_edit', { code: 'E_ENTRY_INVALID', params: { field: 'quantity' } });
    expect(screen.getByText('Qty: this value cannot be read.')).toBeTruthy();
  });
});
