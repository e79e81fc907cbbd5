// The table of every list and the editor of line-based data: a small
// spreadsheet driven from the keyboard. One cell is active (the only one that
// takes the focus); typing edits; Enter and Tab commit through the screen and
// move on. A commit is awaited before anything else happens, and what the user
// types meanwhile is held back and replayed, so no key is ever lost.
import {
  memo,
  useEffect,
  useId,
  useLayoutEffect,
  useReducer,
  useRef,
  useState,
  type CSSProperties,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { flushSync } from 'react-dom';
import { useDirection } from '@radix-ui/react-direction';
import { useT } from '../../i18n';
import {
  cellText,
  clampCell,
  commitValue,
  heldOption,
  isCharacterKey,
  isEditable,
  listedOptions,
  moveAfterCommit,
  navigate,
  optionsOf,
  type Cell,
  type CommitHow,
  type GridColumn,
  type Shape,
} from './gridLogic';
import './grid.css';

export type { CommitHow, GridColumn, GridOption } from './gridLogic';

export type FocusRequest = { key: string; columnId: string; text?: string; n: number };

export type DataGridProps<Row> = {
  columns: GridColumn<Row>[];
  rows: Row[];
  rowKey: (row: Row) => string;
  label: string;
  selectedKey?: string | null;
  onSelect?: (key: string) => void;
  onActivate?: (key: string) => void;
  // Resolves to null when the program took the value, else to the error text.
  onCommit?: (key: string, columnId: string, value: string, how: CommitHow) => Promise<string | null>;
  // `takeTyped` gives what was typed since the creation began, and forgets it.
  onNewRow?: (takeTyped: () => string) => Promise<unknown>;
  newRowLabel?: string;
  focusRequest?: FocusRequest | null;
  onActiveChange?: (key: string | null) => void;
  className?: string;
};

// Rows drawn beyond the visible ones on each side, so that scrolling shows
// drawn rows at once.
const OVERSCAN = 10;
// Rows drawn before the grid's height is known.
const FIRST_DRAW = 60;

type Viewport = { first: number; last: number; rowHeight: number } | null;

// Only the rows in view (and the active and edited rows) are drawn, each at
// its own place, so a long list draws and moves as fast as a short one. A
// grid whose height is 0 (nothing laid out) draws every row.
function useViewport(frameRef: RefObject<HTMLDivElement | null>): Viewport {
  const [view, setView] = useState<Viewport>(null);
  useLayoutEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    const measure = () => {
      const head = frame.querySelector<HTMLElement>('.grid-head');
      const rowHeight = head?.offsetHeight || 32;
      const height = frame.clientHeight;
      const top = frame.scrollTop;
      const next =
        height === 0
          ? { first: 0, last: Number.MAX_SAFE_INTEGER, rowHeight }
          : {
              first: Math.max(0, Math.floor(top / rowHeight) - 1 - OVERSCAN),
              last: Math.ceil((top + height) / rowHeight) + OVERSCAN,
              rowHeight,
            };
      setView((v) =>
        v && v.first === next.first && v.last === next.last && v.rowHeight === next.rowHeight ? v : next,
      );
    };
    measure();
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resize?.observe(frame);
    const head = frame.querySelector('.grid-head');
    if (head) resize?.observe(head);
    frame.addEventListener('scroll', measure, { passive: true });
    return () => {
      resize?.disconnect();
      frame.removeEventListener('scroll', measure);
    };
  }, [frameRef]);
  return view;
}

type Edit = {
  rowKey: string;
  columnId: string;
  text: string;
  before: string;
  error: string | null;
  failures: number;
  highlight: number;
  // The highlighted option was chosen from the list (arrows or mouse), not
  // just matched by the typed text.
  picked: boolean;
};

type GridState = {
  active: Cell;
  // The row of the active cell: the cursor stays with that row when a
  // filter or a sort moves it after a commit. Null on the new-row line.
  activeKey: string | null;
  // The active row left the list: the cursor stands on the row that took its
  // place, which takes no typing until the user moves or clicks.
  stray: boolean;
  edit: Edit | null;
  busy: boolean;
  held: string[];
  creating: boolean;
  typed: string[];
  tabColumn: number | null;
  // What takes the focus after the next render.
  focus: 'cell' | 'editor' | null;
  // The editor takes the focus with its whole text selected, so that typing
  // replaces it and leaving keeps it.
  selectAll: boolean;
};

function errorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return typeof reason === 'string' ? reason : JSON.stringify(reason);
}

export function DataGrid<Row>(props: DataGridProps<Row>) {
  const { columns, rows, rowKey, label, selectedKey, focusRequest, onActiveChange } = props;
  const { t } = useT();
  const rtl = useDirection() === 'rtl';
  const statusId = useId();
  const refusalId = useId();
  const listId = useId();
  const [, render] = useReducer((n: number) => n + 1, 0);
  const gridRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<HTMLDivElement>(null);
  const view = useViewport(frameRef);
  const editorRef = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);
  const propsRef = useRef(props);
  propsRef.current = props;
  const s = useRef<GridState>({
    active: { row: 0, col: 0 },
    activeKey: null,
    stray: false,
    edit: null,
    busy: false,
    held: [],
    creating: false,
    typed: [],
    tabColumn: null,
    focus: null,
    selectAll: false,
  }).current;

  const newRowLine = props.onNewRow !== undefined;
  const shapeNow = (): Shape<Row> => {
    const p = propsRef.current;
    return { columns: p.columns, rows: p.rows, newRowLine: p.onNewRow !== undefined };
  };
  // Rows came, went or moved since the last drawing: the active cell follows
  // its row, found again by key.
  if (s.activeKey !== null && !(s.active.row < rows.length && rowKey(rows[s.active.row]) === s.activeKey)) {
    const r = rows.findIndex((row) => rowKey(row) === s.activeKey);
    if (r >= 0) s.active = { row: r, col: s.active.col };
    else {
      s.stray = true;
      // The focused cell goes with its row: keep the focus in the grid.
      if (gridRef.current?.contains(document.activeElement)) s.focus ??= 'cell';
    }
  }
  s.active = clampCell({ columns, rows, newRowLine }, s.active);
  s.activeKey = s.active.row < rows.length ? rowKey(rows[s.active.row]) : null;
  if (s.activeKey === null) s.stray = false;

  // --- actions -------------------------------------------------------------

  // Makes a cell of the current rows active, as the user's own choice.
  const place = (cell: Cell) => {
    const p = propsRef.current;
    s.active = clampCell(shapeNow(), cell);
    s.activeKey = s.active.row < p.rows.length ? p.rowKey(p.rows[s.active.row]) : null;
    s.stray = false;
  };

  const moveTo = (cell: Cell) => {
    place(cell);
    s.focus = 'cell';
    render();
  };

  const openEditor = (cell: Cell, text: string, before: string) => {
    const p = propsRef.current;
    place(cell);
    const column = p.columns[cell.col];
    const row = p.rows[cell.row];
    const options = column.edit?.kind === 'typology' ? listedOptions(optionsOf(column, row), text, before) : [];
    s.edit = {
      rowKey: p.rowKey(p.rows[cell.row]),
      columnId: p.columns[cell.col].id,
      text,
      before,
      error: null,
      failures: 0,
      highlight: text === before ? heldOption(options, before, column.edit?.current?.(row)) : 0,
      picked: false,
    };
    s.focus = 'editor';
    render();
  };

  const startNewRow = (typed: string) => {
    const create = propsRef.current.onNewRow;
    if (!create) return;
    if (s.creating) {
      if (typed) s.typed.push(typed);
      return;
    }
    s.creating = true;
    s.typed = typed ? [typed] : [];
    const takeTyped = () => s.typed.splice(0).join('');
    // The screen reports its own failures; the grid only frees the line.
    Promise.resolve()
      .then(() => create(takeTyped))
      .catch(() => undefined)
      .finally(() => {
        s.creating = false;
      });
  };

  // After a commit closed its edit: move on as the way of committing says, and
  // replay what was typed meanwhile where the cursor lands. The move is
  // reckoned in the rows as the user saw them when committing (`shape`): the
  // screen may have reloaded, filtered or sorted them since, and the cursor
  // goes to the row the user was heading for, wherever it now stands.
  const moveOn = (shape: Shape<Row>, at: Cell, how: CommitHow, held: string) => {
    const { to, tabColumn } = moveAfterCommit(shape, at, how, s.tabColumn);
    s.tabColumn = tabColumn;
    if (how === 'blur') return;
    const dest = to ?? at;
    const now = shapeNow();
    s.focus = 'cell';
    if (shape.newRowLine && dest.row === shape.rows.length) {
      place({ row: now.rows.length, col: 0 });
      startNewRow(held);
      return;
    }
    const key = propsRef.current.rowKey(shape.rows[dest.row]);
    const r = now.rows.findIndex((row) => propsRef.current.rowKey(row) === key);
    // A row gone meanwhile leaves the cursor stray where it was headed.
    s.active = { row: r >= 0 ? r : dest.row, col: dest.col };
    s.activeKey = key;
    s.stray = false;
    if (r >= 0 && held && isEditable(now.columns[dest.col], now.rows[r])) {
      openEditor({ row: r, col: dest.col }, held, cellText(now.columns[dest.col], now.rows[r]));
    }
  };

  const commit = async (how: CommitHow) => {
    const edit = s.edit;
    if (!edit || s.busy) return;
    const p = propsRef.current;
    const shape = shapeNow();
    const r = p.rows.findIndex((row) => p.rowKey(row) === edit.rowKey);
    const c = p.columns.findIndex((column) => column.id === edit.columnId);
    if (r < 0 || c < 0) {
      s.edit = null;
      render();
      return;
    }
    const column = p.columns[c];
    const typology = column.edit?.kind === 'typology';
    const matches = typology ? listedOptions(optionsOf(column, p.rows[r]), edit.text, edit.before) : [];
    const value = commitValue(
      typology,
      how,
      edit.text,
      edit.before,
      matches[edit.highlight],
      edit.picked,
      column.edit?.current?.(p.rows[r]),
    );
    if (!value.commit || !p.onCommit) {
      s.edit = null;
      moveOn(shape, { row: r, col: c }, how, '');
      render();
      return;
    }
    s.busy = true;
    render();
    let failure: string | null;
    try {
      failure = await p.onCommit(edit.rowKey, edit.columnId, value.value, how);
    } catch (reason) {
      failure = errorText(reason);
    }
    if (!mounted.current) return;
    // One synchronous step from the answer to the focus in its new place, so
    // no key can slip in between and go astray.
    flushSync(() => {
      const held = s.held.splice(0).join('');
      const current = s.edit ?? edit;
      s.busy = false;
      if (failure !== null) {
        // Back to the edited cell, wherever its row now stands.
        s.active = { row: r, col: c };
        s.activeKey = edit.rowKey;
        s.stray = false;
        s.edit = {
          ...current,
          text: current.text + held,
          error: held ? null : failure,
          failures: current.failures + 1,
        };
        s.focus = 'editor';
      } else {
        s.edit = null;
        moveOn(shape, { row: r, col: c }, how, held);
      }
      render();
    });
  };

  const discardEdit = () => {
    if (s.busy || !s.edit) return;
    s.edit = null;
    s.focus = 'cell';
    render();
  };

  // --- events --------------------------------------------------------------

  const cellOf = (target: EventTarget | null): Cell | null => {
    const el = (target as HTMLElement | null)?.closest?.('[data-r]');
    if (!el || !gridRef.current?.contains(el)) return null;
    return { row: Number(el.getAttribute('data-r')), col: Number(el.getAttribute('data-c')) };
  };

  const onGridKeyDown = (e: KeyboardEvent) => {
    // Keys typed in the editor are the editor's.
    if (!(e.target as HTMLElement).hasAttribute('data-r')) return;
    const plainChar = isCharacterKey(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (s.busy) {
      if (plainChar) s.held.push(e.key);
      e.preventDefault();
      return;
    }
    if (e.altKey || e.metaKey) return;
    // The row under a stray cursor is not the one the user chose: it takes
    // no typing until the user moves or clicks.
    if (s.stray && (plainChar || e.key === 'F2' || e.key === 'Enter')) {
      e.preventDefault();
      return;
    }
    const p = propsRef.current;
    const shape = shapeNow();
    const at = s.active;
    const onNewRowLine = shape.newRowLine && at.row === p.rows.length;
    if (onNewRowLine) {
      if (e.key === 'Enter' || plainChar) {
        e.preventDefault();
        startNewRow(plainChar ? e.key : '');
        return;
      }
    } else if (p.rows.length > 0) {
      const column = p.columns[at.col];
      const row = p.rows[at.row];
      if (column?.edit && ((plainChar && e.key !== ' ') || e.key === 'F2')) {
        e.preventDefault();
        if (column.edit.locked?.(row)) return;
        const before = cellText(column, row);
        openEditor(at, e.key === 'F2' ? before : e.key, before);
        return;
      }
    }
    const to = navigate(shape, at, { key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey }, rtl);
    if (to) {
      e.preventDefault();
      s.tabColumn = null;
      moveTo(to);
      return;
    }
    if (e.ctrlKey || onNewRowLine || p.rows.length === 0) return;
    const key = p.rowKey(p.rows[at.row]);
    if (e.key === 'Enter') {
      e.preventDefault();
      s.tabColumn = null;
      p.onSelect?.(key);
      p.onActivate?.(key);
    } else if (e.key === ' ') {
      e.preventDefault();
      s.tabColumn = null;
      p.onSelect?.(key);
    }
  };

  const onGridFocus = (e: FocusEvent) => {
    const cell = cellOf(e.target);
    if (!cell || !(e.target as HTMLElement).hasAttribute('data-r')) return;
    if (cell.row !== s.active.row || cell.col !== s.active.col) {
      place(cell);
      render();
    }
  };

  const onGridClick = (e: MouseEvent) => {
    const cell = cellOf(e.target);
    if (!cell || (e.target as HTMLElement).closest('.grid-editor')) return;
    const p = propsRef.current;
    s.tabColumn = null;
    place(cell);
    if (cell.row >= p.rows.length) {
      if (!s.busy) startNewRow('');
      return;
    }
    p.onSelect?.(p.rowKey(p.rows[cell.row]));
  };

  const onGridDoubleClick = (e: MouseEvent) => {
    const cell = cellOf(e.target);
    if (!cell || s.busy || (e.target as HTMLElement).closest('.grid-editor')) return;
    const p = propsRef.current;
    const row = p.rows[cell.row];
    const column = p.columns[cell.col];
    if (row === undefined || !column) return;
    if (column.edit) {
      if (column.edit.locked?.(row)) return;
      const before = cellText(column, row);
      openEditor(cell, before, before);
    } else {
      p.onActivate?.(p.rowKey(row));
    }
  };

  const onEditorKeyDown = (e: KeyboardEvent<HTMLInputElement>, typologyCount: number) => {
    const edit = s.edit;
    if (!edit) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      discardEdit();
      return;
    }
    if (e.key === 'Enter' || e.key === 'Tab') {
      e.preventDefault();
      if (s.busy) return;
      void commit(e.key === 'Enter' ? 'enter' : e.shiftKey ? 'shiftTab' : 'tab');
      return;
    }
    if (s.busy) {
      if (isCharacterKey(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey) {
        e.preventDefault();
        s.held.push(e.key);
      }
      return;
    }
    if (typologyCount > 0 && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      s.edit = { ...edit, highlight: Math.max(0, Math.min(typologyCount - 1, edit.highlight + step)), picked: true };
      render();
    }
  };

  const onEditorChange = (text: string) => {
    if (!s.edit) return;
    s.edit = { ...s.edit, text, error: null, highlight: 0, picked: false };
    render();
  };

  const onEditorBlur = () => {
    if (s.edit && !s.busy) void commit('blur');
  };

  const onOptionPick = (index: number) => {
    if (!s.edit || s.busy) return;
    s.edit = { ...s.edit, highlight: index, picked: true };
    void commit('enter');
  };

  // --- effects -------------------------------------------------------------

  useLayoutEffect(() => {
    const want = s.focus;
    if (!want) return;
    s.focus = null;
    if (want === 'editor' && editorRef.current) {
      const input = editorRef.current;
      input.focus();
      input.setSelectionRange(s.selectAll ? 0 : input.value.length, input.value.length);
      s.selectAll = false;
      return;
    }
    const { row, col } = s.active;
    gridRef.current?.querySelector<HTMLElement>(`[data-r="${row}"][data-c="${col}"]`)?.focus();
  });

  const requestN = focusRequest?.n;
  useEffect(() => {
    if (!focusRequest) return;
    const p = propsRef.current;
    const r = p.rows.findIndex((row) => p.rowKey(row) === focusRequest.key);
    const c = p.columns.findIndex((column) => column.id === focusRequest.columnId);
    if (r < 0 || c < 0) return;
    if (focusRequest.text !== undefined) {
      // Nothing typed yet (a new row started with Enter or a click): the
      // editor opens on the row's own text, such as a default name.
      const before = cellText(p.columns[c], p.rows[r]);
      s.selectAll = focusRequest.text === '';
      openEditor({ row: r, col: c }, focusRequest.text === '' ? before : focusRequest.text, before);
    } else {
      s.edit = null;
      moveTo({ row: r, col: c });
    }
    // Only a new request number moves the cursor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [requestN]);

  const activeKey = s.active.row < rows.length ? rowKey(rows[s.active.row]) : null;
  const lastActive = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (lastActive.current === activeKey) return;
    lastActive.current = activeKey;
    onActiveChange?.(activeKey);
  }, [activeKey, onActiveChange]);

  // Text typed into a cell is not lost when the screen goes away.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const edit = s.edit;
      const p = propsRef.current;
      if (!edit || s.busy || !p.onCommit) return;
      const column = p.columns.find((col) => col.id === edit.columnId);
      if (!column || column.edit?.kind === 'typology' || edit.text === edit.before) return;
      void p.onCommit(edit.rowKey, edit.columnId, edit.text, 'blur').catch(() => undefined);
    };
  }, [s]);

  // --- drawing -------------------------------------------------------------

  const template = columns.map((c) => (c.width ? `${c.width}px` : 'minmax(0, 1fr)')).join(' ');
  const edit = s.edit;
  const editRow = edit ? rows.findIndex((row) => rowKey(row) === edit.rowKey) : -1;
  const editCol = edit ? columns.findIndex((column) => column.id === edit.columnId) : -1;
  const hasCells = rows.length > 0 || newRowLine;
  const rowHeight = view?.rowHeight ?? 32;
  const first = view?.first ?? 0;
  const last = Math.min(rows.length - 1, view?.last ?? FIRST_DRAW);
  const drawn: number[] = [];
  for (let r = first; r <= last; r += 1) drawn.push(r);
  for (const r of [s.active.row, editRow]) {
    if (r >= 0 && r < rows.length && (r < first || r > last)) drawn.push(r);
  }

  let editor: ReactNode = null;
  if (edit && editRow >= 0 && editCol >= 0) {
    const column = columns[editCol];
    const typology = column.edit?.kind === 'typology';
    const matches = typology ? listedOptions(optionsOf(column, rows[editRow]), edit.text, edit.before) : [];
    const showList = typology && matches.length > 0;
    const optionId = (i: number) => `${listId}-${i}`;
    // The refusal floats beside the cell, so nothing moves under the pointer:
    // below it, unless the option list is there or the room is above.
    let refusalAbove = showList;
    const frame = frameRef.current;
    if (edit.error && frame && frame.clientHeight > 0 && !showList) {
      const top = (editRow + 1) * rowHeight;
      const below = frame.scrollTop + frame.clientHeight - (top + rowHeight);
      const above = top - frame.scrollTop;
      refusalAbove = below < 48 && above > below;
    }
    editor = (
      <div className="grid-editor">
        <input
          ref={editorRef}
          className="grid-input"
          value={edit.text}
          aria-label={column.header}
          aria-invalid={edit.error ? true : undefined}
          aria-describedby={edit.error ? refusalId : undefined}
          aria-busy={s.busy || undefined}
          dir={column.numeric || column.ltr ? 'ltr' : undefined}
          autoComplete="off"
          spellCheck={false}
          role={typology ? 'combobox' : undefined}
          aria-expanded={typology ? showList : undefined}
          aria-controls={showList ? listId : undefined}
          aria-activedescendant={showList ? optionId(edit.highlight) : undefined}
          onChange={(e) => onEditorChange(e.target.value)}
          onKeyDown={(e) => onEditorKeyDown(e, matches.length)}
          onBlur={onEditorBlur}
        />
        {edit.error && (
          <div id={refusalId} className="grid-refusal" data-side={refusalAbove ? 'above' : 'below'}>
            {edit.error}
          </div>
        )}
        {showList && (
          <ul className="grid-options" role="listbox" id={listId} onMouseDown={(e) => e.preventDefault()}>
            {matches.map((option, i) => (
              <li
                key={option.id}
                id={optionId(i)}
                role="option"
                aria-selected={i === edit.highlight}
                onClick={() => onOptionPick(i)}
              >
                {option.label}
              </li>
            ))}
          </ul>
        )}
      </div>
    );
  }

  return (
    <div ref={frameRef} className={`grid-frame ${props.className ?? ''}`}>
      <div
        ref={gridRef}
        role="grid"
        aria-label={label}
        aria-rowcount={rows.length + 1 + (newRowLine ? 1 : 0)}
        aria-colcount={columns.length}
        aria-busy={s.busy || undefined}
        tabIndex={hasCells ? undefined : 0}
        className="grid"
        style={{ '--grid-columns': template } as CSSProperties}
        onKeyDown={onGridKeyDown}
        onFocus={onGridFocus}
        onClick={onGridClick}
        onDoubleClick={onGridDoubleClick}
      >
        <div role="row" aria-rowindex={1} className="grid-row grid-head">
          {columns.map((column) => (
            <div
              key={column.id}
              role="columnheader"
              title={column.header}
              className={column.numeric ? 'grid-cell numeric' : 'grid-cell'}
            >
              {column.header}
            </div>
          ))}
        </div>
        <div role="rowgroup" className="grid-body" style={{ blockSize: rows.length * rowHeight }}>
        {drawn.map((r) => {
          const row = rows[r];
          const key = rowKey(row);
          const editing = r === editRow;
          return (
            <GridRow
              key={key}
              row={row}
              index={r}
              top={r * rowHeight}
              columns={columns}
              activeCol={r === s.active.row ? s.active.col : -1}
              selected={selectedKey != null && key === selectedKey}
              editCol={editing ? editCol : -1}
              editor={editing ? editor : null}
              error={editing ? (edit?.error ?? null) : null}
            />
          );
        })}
        </div>
        {newRowLine && (
          <div role="row" aria-rowindex={rows.length + 2} className="grid-row grid-new-row">
            <div
              role="gridcell"
              aria-colspan={columns.length}
              data-r={rows.length}
              data-c={0}
              tabIndex={s.active.row === rows.length ? 0 : -1}
              className="grid-cell"
            >
              {props.newRowLabel ?? t('ui.newRow')}
            </div>
          </div>
        )}
      </div>
      <div id={statusId} role="status" className="visually-hidden">
        {edit?.error ?? ''}
      </div>
    </div>
  );
}

type GridRowProps<Row> = {
  row: Row;
  index: number;
  top: number;
  columns: GridColumn<Row>[];
  activeCol: number;
  selected: boolean;
  editCol: number;
  editor: ReactNode;
  error: string | null;
};

// A row is drawn again only when its data, its place or its cursor changed.
const GridRow = memo(function GridRow<Row>({
  row,
  index,
  top,
  columns,
  activeCol,
  selected,
  editCol,
  editor,
  error,
}: GridRowProps<Row>) {
  return (
    <div
      role="row"
      aria-rowindex={index + 2}
      aria-selected={selected}
      className="grid-row"
      style={{ insetBlockStart: top }}
    >
      {columns.map((column, c) => {
        const editing = c === editCol;
        const shown = editing ? null : column.cell(row, error);
        const plain = typeof shown === 'string' || typeof shown === 'number';
        const classes = ['grid-cell'];
        if (column.numeric) classes.push('numeric');
        if (editing) classes.push('editing');
        if (editing && error) classes.push('invalid');
        // A text is wrapped in its own element so that a long one ends in an
        // ellipsis, in its own direction: a Latin name in a right-to-left
        // grid keeps its beginning in view.
        return (
          <div
            key={column.id}
            role="gridcell"
            data-r={index}
            data-c={c}
            tabIndex={c === activeCol ? 0 : -1}
            title={plain ? String(shown) : undefined}
            className={classes.join(' ')}
          >
            {editing ? (
              editor
            ) : column.ltr || column.numeric ? (
              <bdi dir="ltr">{shown}</bdi>
            ) : plain ? (
              <span dir="auto">{shown}</span>
            ) : (
              shown
            )}
          </div>
        );
      })}
    </div>
  );
}) as <Row>(props: GridRowProps<Row>) => ReactNode;
