// The articles screen's rules that need no DOM: which articles the filters
// keep, the suppliers offered, and what one committed cell sends and how it
// is undone.
import type { FamilyView, ItemInput, ItemView, PriceView } from '../../client/articles';

export const KIND_FILTERS = ['all', 'profile', 'accessory', 'glass', 'other'] as const;
// The supplier key of an article without a supplier.
export const NO_SUPPLIER = '-';
export const NO_FAMILY = 'none';
export const ALL_FINISHES_COLUMN = 'p:all';

export type ItemFilters = {
  search: string;
  kind: string;
  supplier: string;
  familyId: number | null;
  noPrice: boolean;
};

export const supplierKey = (item: Pick<ItemView, 'supplier'>) => (item.supplier === '' ? NO_SUPPLIER : item.supplier);

export function filterItems(items: readonly ItemView[], f: ItemFilters): ItemView[] {
  const needle = f.search.trim().toLowerCase();
  return items.filter(
    (item) =>
      (f.kind === 'all' || item.kind === f.kind) &&
      (f.supplier === 'all' || supplierKey(item) === f.supplier) &&
      (f.familyId === null || item.familyId === f.familyId) &&
      (!f.noPrice || item.prices.length === 0) &&
      (needle === '' || `${item.code} ${item.name}`.toLowerCase().includes(needle)),
  );
}

// Distinct supplier keys, ordered by UTF-16 code units.
export function supplierKeys(items: readonly ItemView[]): string[] {
  return [...new Set(items.map(supplierKey))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export const finishOfColumn = (columnId: string): number | null =>
  columnId === ALL_FINISHES_COLUMN ? null : Number(columnId.slice(2));

export function priceOf(item: ItemView, finish: number | null): PriceView | undefined {
  return item.prices.find((p) => p.finishId === finish);
}

// The article's record as listed, for an edit of its name or family. Stored
// lengths and weights are written with a dot, which English reads as such.
export function inputOf(item: ItemView): ItemInput {
  return {
    kind: item.kind,
    supplier: item.supplier,
    code: item.code,
    name: item.name,
    measure: item.measure,
    familyId: item.familyId,
    priceUnit: item.priceUnit,
    barLengths: item.barLengths,
    kgPerM: item.kgPerM,
    packSize: item.packSize,
    lang: 'en',
  };
}

export type Step =
  | { command: 'prices_set'; item: number; finish: number | null; amount: string }
  | { command: 'prices_clear'; item: number; finish: number | null }
  | { command: 'items_update'; id: number; input: ItemInput };

export type GridEdit = { do: Step; undo: Step };

export type PlannedEdit = { kind: 'none' } | { kind: 'edit'; edit: GridEdit } | { kind: 'refuse'; reason: 'family' };

const priceStep = (item: number, finish: number | null, text: string | null): Step =>
  text === null ? { command: 'prices_clear', item, finish } : { command: 'prices_set', item, finish, amount: text };

// What a committed cell asks for: nothing, an undoable edit, or a refusal
// (a family typed that names none of the listed families).
export function planEdit(
  item: ItemView,
  columnId: string,
  value: string,
  families: readonly FamilyView[],
): PlannedEdit {
  if (columnId.startsWith('p:')) {
    const finish = finishOfColumn(columnId);
    const old = priceOf(item, finish)?.edit ?? null;
    const typed = value.trim();
    const next = typed === '' ? null : typed;
    if (next === old) return { kind: 'none' };
    return { kind: 'edit', edit: { do: priceStep(item.id, finish, next), undo: priceStep(item.id, finish, old) } };
  }
  const before = inputOf(item);
  if (columnId === 'name') {
    return {
      kind: 'edit',
      edit: { do: { command: 'items_update', id: item.id, input: { ...before, name: value.trim() } }, undo: { command: 'items_update', id: item.id, input: before } },
    };
  }
  if (columnId === 'family') {
    let familyId: number | null;
    if (value === NO_FAMILY) familyId = null;
    else {
      const family = families.find((f) => String(f.id) === value);
      if (!family) return { kind: 'refuse', reason: 'family' };
      familyId = family.id;
    }
    return {
      kind: 'edit',
      edit: { do: { command: 'items_update', id: item.id, input: { ...before, familyId } }, undo: { command: 'items_update', id: item.id, input: before } },
    };
  }
  return { kind: 'none' };
}

export function familyLabel(f: Pick<FamilyView, 'name' | 'supplier'>): string {
  return f.supplier === '' ? f.name : `${f.name} (${f.supplier})`;
}
