// The data grid's rules that need no DOM: which cell a key or a commit moves
// to, what an edit commits, and how a typology column's options are matched.
// The component keeps the state; these functions only decide.
import type { ReactNode } from 'react';

export type CommitHow = 'enter' | 'tab' | 'shiftTab' | 'blur';

export type GridOption = { id: string; label: string };

export type GridColumn<Row> = {
  id: string;
  header: string;
  cell: (row: Row, error: string | null) => ReactNode;
  width?: number;
  numeric?: boolean;
  ltr?: boolean;
  edit?: {
    kind?: 'typology' | 'text';
    options?: GridOption[] | ((row: Row) => GridOption[]);
    text?: (row: Row) => string;
    // The id of the option the row holds now: picking that option again
    // sends nothing. Without it the picked label is compared with the text
    // the edit started from.
    current?: (row: Row) => string;
    locked?: (row: Row) => boolean;
  };
};

export type Cell = { row: number; col: number };

export const PAGE_SIZE = 10;

// A key that types one character (Space included); modifiers that make it a
// shortcut are checked by the caller.
export function isCharacterKey(key: string): boolean {
  return [...key].length === 1;
}

export function isEditable<Row>(column: GridColumn<Row> | undefined, row: Row | undefined): boolean {
  if (!column?.edit || row === undefined) return false;
  return !column.edit.locked?.(row);
}

// The text an edit starts from: the column's own, else the cell's value when
// it is a text or a number.
export function cellText<Row>(column: GridColumn<Row>, row: Row): string {
  if (column.edit?.text) return column.edit.text(row);
  const shown = column.cell(row, null);
  return typeof shown === 'string' || typeof shown === 'number' ? String(shown) : '';
}

export function optionsOf<Row>(column: GridColumn<Row>, row: Row): GridOption[] {
  const options = column.edit?.options;
  if (!options) return [];
  return typeof options === 'function' ? options(row) : options;
}

// Options whose label holds the typed text: equal labels first, then those
// beginning with it, then the rest, each group in the given order.
export function matchOptions(options: GridOption[], typed: string): GridOption[] {
  const needle = typed.trim().toLowerCase();
  const groups: GridOption[][] = [[], [], []];
  for (const option of options) {
    const label = option.label.toLowerCase();
    if (!label.includes(needle)) continue;
    groups[label === needle ? 0 : label.startsWith(needle) ? 1 : 2].push(option);
  }
  return groups.flat();
}

// The options an editor lists: all of them while the text is the one the edit
// started from, so that any of them can be picked, else those matching it.
export function listedOptions(options: GridOption[], text: string, before: string): GridOption[] {
  return text === before ? options : matchOptions(options, text);
}

// Where the highlight starts in a full list: on the option the row holds.
export function heldOption(options: GridOption[], before: string, current: string | undefined): number {
  const i = options.findIndex((o) => (current !== undefined ? o.id === current : o.label === before));
  return Math.max(0, i);
}

export type EditValue = { commit: false } | { commit: true; value: string };

// What an edit sends, or that it sends nothing. `picked`: the user chose the
// highlighted option from the list (with the mouse or the arrows), which
// commits it whatever the text, unless the row holds it already; blank or
// unchanged typed text sends nothing.
export function commitValue(
  typology: boolean,
  how: CommitHow,
  text: string,
  before: string,
  highlighted: GridOption | undefined,
  picked = false,
  current?: string,
): EditValue {
  if (typology) {
    if (how === 'blur') return { commit: false };
    if (picked && highlighted) {
      const held = current !== undefined ? highlighted.id === current : highlighted.label === before;
      return held ? { commit: false } : { commit: true, value: highlighted.id };
    }
    if (text.trim() === '' || text === before) return { commit: false };
    return { commit: true, value: highlighted ? highlighted.id : text };
  }
  return text === before ? { commit: false } : { commit: true, value: text };
}

export type Shape<Row> = { columns: GridColumn<Row>[]; rows: Row[]; newRowLine: boolean };

// The last row index a move may reach: the new-row line counts as a row.
export function lastLine<Row>(shape: Shape<Row>): number {
  return shape.rows.length - (shape.newRowLine ? 0 : 1);
}

export function clampCell<Row>(shape: Shape<Row>, target: Cell): Cell {
  const row = Math.max(0, Math.min(target.row, lastLine(shape)));
  if (row === shape.rows.length) return { row, col: 0 };
  return { row, col: Math.max(0, Math.min(target.col, shape.columns.length - 1)) };
}

export type KeyInput = { key: string; ctrl: boolean; shift: boolean };

// Where a navigation key moves the active cell; null when the key does not
// navigate. Left and right follow what the user sees in either direction.
export function navigate<Row>(shape: Shape<Row>, at: Cell, input: KeyInput, rtl: boolean): Cell | null {
  const { key, ctrl, shift } = input;
  const lastCol = shape.columns.length - 1;
  if (shift && key.startsWith('Arrow')) return null;
  if (ctrl && key !== 'Home' && key !== 'End') return null;
  let target: Cell;
  switch (key) {
    case 'ArrowRight':
      target = { row: at.row, col: at.col + (rtl ? -1 : 1) };
      break;
    case 'ArrowLeft':
      target = { row: at.row, col: at.col + (rtl ? 1 : -1) };
      break;
    case 'ArrowDown':
      target = { row: at.row + 1, col: at.col };
      break;
    case 'ArrowUp':
      target = { row: at.row - 1, col: at.col };
      break;
    case 'PageDown':
      target = { row: at.row + PAGE_SIZE, col: at.col };
      break;
    case 'PageUp':
      target = { row: at.row - PAGE_SIZE, col: at.col };
      break;
    case 'Home':
      target = ctrl ? { row: 0, col: 0 } : { row: at.row, col: 0 };
      break;
    case 'End':
      target = ctrl ? { row: lastLine(shape), col: lastCol } : { row: at.row, col: lastCol };
      break;
    default:
      return null;
  }
  return clampCell(shape, target);
}

export type AfterCommit = { to: Cell | null; tabColumn: number | null };

// Where a successful commit moves on to, and the Tab run's remembered column
// after it. `to` null: stay.
export function moveAfterCommit<Row>(
  shape: Shape<Row>,
  at: Cell,
  how: CommitHow,
  tabColumn: number | null,
): AfterCommit {
  if (how === 'blur') return { to: null, tabColumn };
  if (how === 'enter') {
    return { to: clampCell(shape, { row: at.row + 1, col: tabColumn ?? at.col }), tabColumn: null };
  }
  const step = how === 'tab' ? 1 : -1;
  const remembered = how === 'tab' ? (tabColumn ?? at.col) : null;
  const editableIn = (r: number) =>
    shape.columns.flatMap((column, c) => (isEditable(column, shape.rows[r]) ? [c] : []));
  const here = editableIn(at.row);
  const next = step > 0 ? here.find((c) => c > at.col) : [...here].reverse().find((c) => c < at.col);
  if (next !== undefined) return { to: { row: at.row, col: next }, tabColumn: remembered };
  // Past the row's end: the following rows, skipping rows with nothing editable.
  for (let r = at.row + step; r >= 0 && r < shape.rows.length; r += step) {
    const cols = editableIn(r);
    if (cols.length) return { to: { row: r, col: step > 0 ? cols[0] : cols[cols.length - 1] }, tabColumn: remembered };
  }
  if (step > 0 && shape.newRowLine) return { to: { row: shape.rows.length, col: 0 }, tabColumn: remembered };
  return { to: null, tabColumn: remembered };
}
