// The workspace screen's rules that need no DOM: merging an edit's answer,
// the operation a grid commit sends, the texts of the grid's cells and the
// outputs a trace can be asked for.
import type { GridOption } from '../../widgets/grid/DataGrid';
import type {
  CatalogueView,
  ConstructionView,
  EditReply,
  History,
  Names,
  ResultsView,
  SystemRow,
  TypologyView,
} from '../../client/workspace';

export type Catalogues = ReadonlyMap<string, CatalogueView>;

const bySortKey = (a: ConstructionView, b: ConstructionView) => a.sortKey - b.sortKey;

export function sortRows(rows: ConstructionView[]): ConstructionView[] {
  return [...rows].sort(bySortKey);
}

// Removed rows go, changed rows take the place of the row with their id (or
// join), and the list is sorted by sort key again.
export function mergeReply(rows: ConstructionView[], reply: Pick<EditReply, 'changed' | 'removed'>): ConstructionView[] {
  const removed = new Set(reply.removed);
  const changed = new Map(reply.changed.map((row) => [row.id, row]));
  const next: ConstructionView[] = [];
  for (const row of rows) {
    if (removed.has(row.id)) continue;
    const replacement = changed.get(row.id);
    if (replacement) changed.delete(row.id);
    next.push(replacement ?? row);
  }
  for (const row of changed.values()) if (!removed.has(row.id)) next.push(row);
  return next.sort(bySortKey);
}

export function historyOf(reply: History): History {
  return { canUndo: reply.canUndo, canRedo: reply.canRedo, undoLabel: reply.undoLabel, redoLabel: reply.redoLabel };
}

export function typologyOf(row: ConstructionView, catalogues: Catalogues): TypologyView | null {
  if (row.typologyId === null) return null;
  return catalogues.get(row.systemId)?.typologies.find((t) => t.id === row.typologyId) ?? null;
}

// The inputs the size columns address: those the typology's drawing names,
// W and H when there is none (manual rows always).
export function sizeInputs(row: ConstructionView, catalogues: Catalogues): { width: string; height: string } {
  const drawing = row.kind === 'manual' ? null : typologyOf(row, catalogues)?.drawing;
  return { width: drawing?.width_input || 'W', height: drawing?.height_input || 'H' };
}

export const SIZE_SEPARATOR = /[xX×*]/;

export type CommitContext = { catalogues: Catalogues };

// The operation a grid commit sends.
export function commitOp(row: ConstructionView, columnId: string, text: string, ctx: CommitContext): unknown {
  const id = row.id;
  const fields = (f: Record<string, string | null>) => ({ UpdateFields: { id, fields: f } });
  switch (columnId) {
    case 'positionCode':
      return fields({ position_code: text });
    case 'quantity':
      return fields({ quantity: text });
    case 'system':
      return fields({ system_id: text });
    case 'typology':
      if (text === MANUAL_OPTION) return fields({ kind: 'manual' });
      if (row.kind === 'manual') return fields({ kind: 'catalogue', typology_id: text });
      return fields({ typology_id: text });
    case 'width':
    case 'height': {
      if (SIZE_SEPARATOR.test(text)) return { SetSize: { id, text } };
      const names = sizeInputs(row, ctx.catalogues);
      return fields({ ['input:' + (columnId === 'width' ? names.width : names.height)]: text });
    }
    case 'colour':
      return fields({ colour: text });
    default:
      throw new Error('no commit for the column ' + columnId);
  }
}

export const MANUAL_OPTION = '@manual';

// A name in the page language, else the plain name, else the fallback.
export function nameIn(names: Names | undefined, lang: string, plain: string | undefined, fallback: string): string {
  const own = names?.[lang as 'fr' | 'ar' | 'en'];
  if (own && own.trim()) return own;
  if (plain && plain.trim()) return plain;
  return fallback;
}

// "name · supplier · r3"; blank parts are left out.
export function systemLabel(system: SystemRow): string {
  const parts = [system.name, system.supplier].filter((p) => p && p.trim() !== '');
  if (system.latestRevision !== null && system.latestRevision !== undefined) parts.push('r' + system.latestRevision);
  return parts.join(' · ');
}

export function systemCell(row: ConstructionView, systems: SystemRow[]): string {
  if (row.kind === 'manual') return '';
  const system = systems.find((s) => s.id === row.systemId);
  return system ? systemLabel(system) : row.systemId;
}

export function systemOptions(systems: SystemRow[]): GridOption[] {
  return systems.filter((s) => s.bundled || s.published).map((s) => ({ id: s.id, label: systemLabel(s) }));
}

// The output keys a trace can be asked for, without repeats, in result order.
export function traceOutputs(results: ResultsView | null): string[] {
  if (!results) return [];
  const keys = [
    ...results.pieces.map((p) => p.role + ':cut_length'),
    ...results.glass.flatMap((g) => [g.role + ':glass_dimension:width', g.role + ':glass_dimension:height']),
    ...results.lengthAccessories.map((a) => a.role + ':gasket_length'),
  ];
  return [...new Set(keys)];
}

// The line a manual row's first issue points at, when it names a whole number.
export function firstIssueLine(row: ConstructionView): number | null {
  if (row.kind !== 'manual') return null;
  const line = row.issues[0]?.params?.line;
  return typeof line === 'string' && /^\d+$/.test(line) && Number(line) > 0 ? Number(line) : null;
}

// Where the cursor goes once a row is deleted: the row after it, else the one before.
export function neighbourAfterDelete(rows: ConstructionView[], id: number): ConstructionView | null {
  const at = rows.findIndex((r) => r.id === id);
  if (at < 0) return null;
  return rows[at + 1] ?? rows[at - 1] ?? null;
}

// The note on the system's data: example data for a system that is not a
// maker's, only "not validated" for a maker's system not validated yet,
// none for validated supplier data.
export function catalogueNote(view: CatalogueView | undefined): 'catalogueUnvalidated' | 'exampleData' | null {
  if (!view) return 'catalogueUnvalidated';
  if (view.system.origin !== 'supplier') return 'exampleData';
  if (view.system.validation !== 'validated') return 'catalogueUnvalidated';
  return null;
}

// An angle text that means a square cut: empty, or 90 with only zeros after
// a decimal mark, blanks around allowed.
export function isSquareAngle(text: string | null | undefined): boolean {
  return /^\s*(90([.,]0*)?)?\s*$/.test(text ?? '');
}

// The system ids of the rows, each once, in byte order.
export function rowSystems(rows: ConstructionView[]): string[] {
  const ids = [...new Set(rows.map((r) => r.systemId))];
  return ids.filter((id) => id !== '').sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

// An edit field's value as sent: an empty text clears it.
export const asFieldValue = (text: string): string | null => (text === '' ? null : text);
