// The editor of one or two lists of a draft: every committed cell becomes
// one "set" at the row's pointer, the last line inserts the list's template,
// Delete removes a row after a confirmation, and a "Check" column shows the
// refusal of the row's last edit or the finding of its formula's check.
import { Lock } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import type { DraftOp } from '../../client/catalogue';
import { useT } from '../../i18n';
import { ctrlOnly, inTextField } from '../../shell/keys';
import { Alert, ICON_SIZES } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { DataGrid, type FocusRequest, type GridColumn } from '../../widgets/grid/DataGrid';
import type { Json, Option } from './logic';

const FLEXIBLE_MIN = 120;

export type Run = (op: DraftOp) => Promise<string | null>;

export type GridRow = { list: string; index: number; pointer: string; item: Json };

export const rowsOf = (list: string, items: Json[]): GridRow[] =>
  items.map((item, index) => ({ list, index, pointer: `${list}/${index}`, item }));

export type DraftColumn = {
  id: string;
  header: string;
  ltr?: boolean;
  width?: number;
  // The text shown (and edited).
  text: (row: GridRow) => string;
  // Shown in place of the text when given.
  show?: (row: GridRow) => ReactNode;
  // The member path to set; none: not editable for that row.
  path?: (row: GridRow) => string | null;
  // The value sent for the typed text or chosen option id.
  value?: (input: string, row: GridRow) => unknown;
  options?: (row: GridRow) => Option[];
  lock?: (row: GridRow) => string | null;
  dir?: 'rtl';
};

export type Goto = { tab: string; typology: string | null; section: string; row: number | null; column: string | null; n: number };

type Props = {
  label: string;
  rows: GridRow[];
  columns: DraftColumn[];
  run: Run;
  template?: { list: string; value: Json } | null;
  newRowLabel?: string;
  // A warning for the row after a successful edit of that column, or null.
  check?: (row: GridRow, columnId: string, input: string) => Promise<string | null>;
  added?: (value: Json) => void;
  activate?: (row: GridRow) => void;
  removeName: (row: GridRow) => string;
  goto?: Goto | null;
};

// A row's messages are keyed by its pointer; those at or after a changed
// position no longer belong to the row shown there.
function forgetFrom(map: Record<string, string>, list: string, index: number): Record<string, string> {
  const next: Record<string, string> = {};
  for (const [pointer, text] of Object.entries(map)) {
    const at = pointer.lastIndexOf('/');
    if (pointer.slice(0, at) === list && Number(pointer.slice(at + 1)) >= index) continue;
    next[pointer] = text;
  }
  return next;
}

export function DraftGrid({ label, rows, columns, run, template, newRowLabel, check, added, activate, removeName, goto }: Props) {
  const { t } = useT();
  const [note, setNote] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [warnings, setWarnings] = useState<Record<string, string>>({});
  const [focus, setFocus] = useState<FocusRequest | null>(null);
  const [removing, setRemoving] = useState<GridRow | null>(null);
  // A row just added, to focus once it is shown.
  const [pendingNew, setPendingNew] = useState<{ pointer: string; text: string; n: number } | null>(null);
  const active = useRef<string | null>(null);
  const focusN = useRef(0);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  const editable = (c: DraftColumn, row: GridRow) => (c.path?.(row) ?? null) !== null && !c.lock?.(row);
  const firstEditable = (row: GridRow) => columns.find((c) => editable(c, row));

  const gridColumns = useMemo<GridColumn<GridRow>[]>(() => {
    const cols: GridColumn<GridRow>[] = columns.map((c) => ({
      id: c.id,
      header: c.header,
      width: c.width,
      ltr: c.ltr,
      cell: (row) => {
        const reason = c.lock?.(row) ?? null;
        const body = c.show ? c.show(row) : c.text(row);
        if (reason === null) return c.dir ? <span dir={c.dir}>{body}</span> : body;
        return (
          <span className="draft-locked" title={reason} aria-label={`${c.text(row)} (${reason})`}>
            <Lock size={ICON_SIZES.xs} strokeWidth={1.5} aria-hidden />
            {body}
          </span>
        );
      },
      edit: c.path
        ? {
            kind: c.options ? 'typology' : 'text',
            options: c.options ? (row: GridRow) => c.options!(row) : undefined,
            text: (row: GridRow) => c.text(row),
            locked: (row: GridRow) => !editable(c, row),
          }
        : undefined,
    }));
    if (columns.some((c) => c.path)) {
      cols.push({
        id: '__check',
        header: t('screens.catalogue.message'),
        width: 140,
        cell: (row) => {
          const error = errors[row.pointer];
          const warning = warnings[row.pointer];
          const text = error ?? warning;
          if (!text) return '';
          return (
            <span className={error ? 'draft-message danger' : 'draft-message warning'} title={text}>
              {text}
            </span>
          );
        },
      });
    }
    return cols;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [columns, errors, warnings, t]);

  const onCommit = async (key: string, columnId: string, input: string): Promise<string | null> => {
    const row = rowsRef.current.find((r) => r.pointer === key);
    const column = columns.find((c) => c.id === columnId);
    const path = row && column?.path?.(row);
    if (!row || !column || !path) return null;
    if (column.options) {
      const options = column.options(row);
      // Only a real option is sent, and only when it changes something.
      const chosen = options.find((o) => o.id === input);
      if (!chosen || chosen.label === column.text(row)) return null;
    }
    const value = column.value ? column.value(input, row) : input;
    const failure = await run({ op: 'set', pointer: `${row.pointer}/${path}`, value });
    if (failure !== null) {
      setErrors((m) => ({ ...m, [row.pointer]: failure }));
      return failure;
    }
    setNote(null);
    setErrors((m) => {
      const { [row.pointer]: _, ...rest } = m;
      return rest;
    });
    const warning = check ? await check(row, columnId, input).catch(() => null) : null;
    setWarnings((m) => {
      const { [row.pointer]: _, ...rest } = m;
      return warning ? { ...rest, [row.pointer]: warning } : rest;
    });
    return null;
  };

  const insert = async (takeTyped: () => string) => {
    if (!template) return;
    const index = rowsRef.current.filter((r) => r.list === template.list).length;
    const failure = await run({ op: 'insert', pointer: template.list, index, value: template.value });
    if (failure !== null) {
      setNote(failure);
      return;
    }
    setNote(null);
    setWarnings((m) => forgetFrom(m, template.list, index));
    setErrors((m) => forgetFrom(m, template.list, index));
    added?.(template.value);
    // Its first editable cell is known once the answered draft and the new
    // id's freedom from the lock are both shown: the columns of this render
    // still lock the new id.
    focusN.current += 1;
    setPendingNew({ pointer: `${template.list}/${index}`, text: takeTyped(), n: focusN.current });
  };

  useEffect(() => {
    if (pendingNew === null) return;
    const row = rows.find((r) => r.pointer === pendingNew.pointer);
    if (!row) return;
    setPendingNew(null);
    const column = firstEditable(row);
    if (column) setFocus({ key: row.pointer, columnId: column.id, text: pendingNew.text, n: pendingNew.n });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pendingNew, rows, columns]);

  const remove = async (row: GridRow) => {
    const failure = await run({ op: 'remove', pointer: row.list, index: row.index });
    setNote(failure);
    if (failure === null) {
      setWarnings((m) => forgetFrom(m, row.list, row.index));
      setErrors((m) => forgetFrom(m, row.list, row.index));
    }
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (inTextField(e.target) || e.defaultPrevented) return;
    if (template && ctrlOnly(e.nativeEvent) && e.code === 'KeyN') {
      e.preventDefault();
      e.stopPropagation();
      void insert(() => '');
      return;
    }
    if (e.key === 'Delete' && !e.ctrlKey && !e.altKey && !e.metaKey) {
      const row = rowsRef.current.find((r) => r.pointer === active.current);
      if (!row) return;
      e.preventDefault();
      setRemoving(row);
    }
  };

  // A finding's place: the row of this grid's list, at its column when editable.
  const gotoN = goto?.n;
  useEffect(() => {
    if (!goto || goto.row === null) return;
    const row = rowsRef.current.find((r) => r.list.endsWith('/' + goto.section) && r.index === goto.row);
    if (!row) return;
    const named = columns.find((c) => c.id === goto.column && editable(c, row));
    const column = named ?? firstEditable(row) ?? columns[0];
    focusN.current += 1;
    setFocus({ key: row.pointer, columnId: column.id, n: focusN.current });
    // Only a new request moves the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gotoN]);

  // Wide lists (the rules) scroll sideways rather than squeeze their columns.
  const minWidth = gridColumns.reduce((sum, c) => sum + (c.width ?? FLEXIBLE_MIN), 0);
  return (
    <div className="draft-grid" onKeyDown={onKeyDown} style={{ '--draft-grid-min': `${minWidth}px` } as CSSProperties}>
      {note !== null && <Alert kind="danger">{note}</Alert>}
      <DataGrid
        label={label}
        columns={gridColumns}
        rows={rows}
        rowKey={(r) => r.pointer}
        onCommit={(key, columnId, value) => onCommit(key, columnId, value)}
        onNewRow={template ? insert : undefined}
        newRowLabel={newRowLabel}
        focusRequest={focus}
        onActiveChange={(key) => (active.current = key)}
        onActivate={
          activate
            ? (key) => {
                const row = rowsRef.current.find((r) => r.pointer === key);
                if (row) activate(row);
              }
            : undefined
        }
      />
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(o) => !o && setRemoving(null)}
        title={t('screens.catalogue.removeTitle')}
        body={t('screens.catalogue.removeBody', { name: removing ? removeName(removing) : '' })}
        confirmLabel={t('screens.catalogue.remove')}
        danger
        onConfirm={() => removing && void remove(removing)}
      />
    </div>
  );
}
