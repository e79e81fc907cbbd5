// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  commitValue,
  matchOptions,
  moveAfterCommit,
  navigate,
  type CommitHow,
  type GridColumn,
  type Shape,
} from './gridLogic';

type Row = { id: string; locked?: boolean };
const plain = (id: string): GridColumn<Row> => ({ id, header: id, cell: (r) => r.id });
const editable = (id: string): GridColumn<Row> => ({
  ...plain(id),
  edit: { locked: (r) => r.locked === true },
});

// Columns: 0 name (read only), 1 width, 2 height, 3 note (read only), 4 qty.
const columns = [plain('name'), editable('width'), editable('height'), plain('note'), editable('qty')];
const rows: Row[] = Array.from({ length: 25 }, (_, i) => ({ id: `r${i}` }));
const shape: Shape<Row> = { columns, rows, newRowLine: true };

describe('keys that move the active cell', () => {
  const cases: Array<[string, { key: string; ctrl?: boolean; shift?: boolean }, boolean, [number, number], [number, number] | null]> = [
    ['right moves to the next column', { key: 'ArrowRight' }, false, [3, 1], [3, 2]],
    ['right in right-to-left moves to the previous column', { key: 'ArrowRight' }, true, [3, 1], [3, 0]],
    ['left in right-to-left moves to the next column', { key: 'ArrowLeft' }, true, [3, 1], [3, 2]],
    ['left stops at the first column', { key: 'ArrowLeft' }, false, [3, 0], [3, 0]],
    ['down from the last row reaches the new-row line, first column', { key: 'ArrowDown' }, false, [24, 3], [25, 0]],
    ['down stays on the new-row line', { key: 'ArrowDown' }, false, [25, 0], [25, 0]],
    ['page down moves ten rows', { key: 'PageDown' }, false, [3, 2], [13, 2]],
    ['page up stops at the first row', { key: 'PageUp' }, false, [3, 2], [0, 2]],
    ['home goes to the first column', { key: 'Home' }, false, [3, 2], [3, 0]],
    ['end goes to the last column', { key: 'End' }, false, [3, 2], [3, 4]],
    ['ctrl+home goes to the first cell', { key: 'Home', ctrl: true }, false, [7, 3], [0, 0]],
    ['ctrl+end goes to the new-row line', { key: 'End', ctrl: true }, false, [7, 3], [25, 0]],
    ['ctrl+z is left to the screen', { key: 'z', ctrl: true }, false, [3, 2], null],
    ['ctrl with an arrow is left to the screen', { key: 'ArrowDown', ctrl: true }, false, [3, 2], null],
    ['shift with an arrow is left to the screen', { key: 'ArrowDown', shift: true }, false, [3, 2], null],
    ['a letter does not navigate', { key: 'a' }, false, [3, 2], null],
  ];
  it.each(cases)('%s', (_name, key, rtl, [row, col], expected) => {
    const to = navigate(shape, { row, col }, { key: key.key, ctrl: !!key.ctrl, shift: !!key.shift }, rtl);
    expect(to && [to.row, to.col]).toEqual(expected);
  });

  it('ctrl+end without a new-row line goes to the last column of the last row', () => {
    const to = navigate({ ...shape, newRowLine: false }, { row: 0, col: 0 }, { key: 'End', ctrl: true, shift: false }, false);
    expect(to).toEqual({ row: 24, col: 4 });
  });
});

describe('where a commit moves on to', () => {
  const cases: Array<[string, Shape<Row>, [number, number], CommitHow, number | null, [number, number] | null, number | null]> = [
    ['tab goes to the next editable column and remembers where the run began', shape, [3, 1], 'tab', null, [3, 2], 1],
    ['tab skips read-only columns', shape, [3, 2], 'tab', 1, [3, 4], 1],
    ['tab past the last editable column wraps to the next row', shape, [3, 4], 'tab', 1, [4, 1], 1],
    ['tab past the last row reaches the new-row line', shape, [24, 4], 'tab', null, [25, 0], 4],
    ['tab past the last row without a new-row line stays', { ...shape, newRowLine: false }, [24, 4], 'tab', null, null, 4],
    ['shift+tab goes back and forgets the run', shape, [3, 4], 'shiftTab', 1, [3, 2], null],
    ['shift+tab before the first editable column goes to the previous row', shape, [3, 1], 'shiftTab', null, [2, 4], null],
    ['shift+tab before the first row stays', shape, [0, 1], 'shiftTab', null, null, null],
    ['enter returns to the remembered column one row down', shape, [3, 4], 'enter', 1, [4, 1], null],
    ['enter without a run goes one row down, same column', shape, [3, 2], 'enter', null, [4, 2], null],
    ['enter on the last row reaches the new-row line', shape, [24, 2], 'enter', null, [25, 0], null],
    ['blur does not move and keeps the run', shape, [3, 2], 'blur', 1, null, 1],
  ];
  it.each(cases)('%s', (_name, s, [row, col], how, tab, expected, tabAfter) => {
    const { to, tabColumn } = moveAfterCommit(s, { row, col }, how, tab);
    expect(to && [to.row, to.col]).toEqual(expected);
    expect(tabColumn).toBe(tabAfter);
  });

  it('tab skips a locked cell of the next row', () => {
    const withLock: Shape<Row> = {
      ...shape,
      columns: [plain('name'), editable('width'), { ...editable('qty') }],
      rows: [{ id: 'a' }, { id: 'b', locked: true }, { id: 'c' }],
    };
    // Row b has every editable cell locked: the run goes on to row c.
    expect(moveAfterCommit(withLock, { row: 0, col: 2 }, 'tab', null).to).toEqual({ row: 2, col: 1 });
  });
});

describe('what an edit commits', () => {
  const fenetre = { id: 'T1', label: 'Fenêtre' };
  const cases: Array<[string, boolean, CommitHow, string, string, typeof fenetre | undefined, ReturnType<typeof commitValue>]> = [
    ['changed text', false, 'tab', '1250', '1200', undefined, { commit: true, value: '1250' }],
    ['unchanged text sends nothing', false, 'enter', '1200', '1200', undefined, { commit: false }],
    ['a plain cell commits on blur', false, 'blur', '1250', '1200', undefined, { commit: true, value: '1250' }],
    ['a typology cell sends nothing on blur', true, 'blur', 'fen', '', fenetre, { commit: false }],
    ['a blank typology text sends nothing', true, 'enter', '  ', '', fenetre, { commit: false }],
    ['an unchanged typology text sends nothing', true, 'enter', 'Fenêtre', 'Fenêtre', fenetre, { commit: false }],
    ['a typology cell sends the highlighted option id', true, 'enter', 'fen', '', fenetre, { commit: true, value: 'T1' }],
    ['a typology text with no match is sent as typed', true, 'tab', 'xyz', '', undefined, { commit: true, value: 'xyz' }],
  ];
  it.each(cases)('%s', (_name, typology, how, text, before, highlighted, expected) => {
    expect(commitValue(typology, how, text, before, highlighted)).toEqual(expected);
  });
});

describe('what a pick from the option list commits', () => {
  const none = { id: 'none', label: 'Sans famille' };
  const profiles = { id: '3', label: 'Profilés (Alu Sud)' };
  const cases: Array<[string, CommitHow, string, string, typeof none, string | undefined, ReturnType<typeof commitValue>]> = [
    ['"none" picked on a row with a family, text untouched', 'enter', 'Profilés', 'Profilés', none, '3', { commit: true, value: 'none' }],
    ['an entry picked from a blank text', 'enter', '', '', profiles, 'none', { commit: true, value: '3' }],
    ['the entry the row already holds sends nothing', 'enter', 'Profilés', 'Profilés', profiles, '3', { commit: false }],
    ['without the held id, the label the edit started from sends nothing', 'enter', '', 'Sans famille', none, undefined, { commit: false }],
    ['without the held id, another label commits', 'enter', 'Sans famille', 'Sans famille', profiles, undefined, { commit: true, value: '3' }],
    ['leaving the cell sends nothing, even after a pick', 'blur', '', '', profiles, 'none', { commit: false }],
  ];
  it.each(cases)('%s', (_name, how, text, before, highlighted, current, expected) => {
    expect(commitValue(true, how, text, before, highlighted, true, current)).toEqual(expected);
  });
});

describe('matching the options of a typology column', () => {
  const options = [
    { id: 'a', label: 'Porte-fenêtre' },
    { id: 'b', label: 'Fenêtre oscillo' },
    { id: 'c', label: 'fen' },
    { id: 'd', label: 'Châssis fixe' },
    { id: 'e', label: 'Fenêtre' },
  ];
  it('puts equal labels first, then those that begin with the text, then the rest', () => {
    expect(matchOptions(options, ' FEN ').map((o) => o.id)).toEqual(['c', 'b', 'e', 'a']);
  });
  it('keeps every option for an empty text and none for an unknown one', () => {
    expect(matchOptions(options, '').map((o) => o.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(matchOptions(options, 'zz')).toEqual([]);
  });
});
