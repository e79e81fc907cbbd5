// The price import dialog's rules that need no DOM: the role each column
// select shows, column letters, the mapping sent, and what a stored mapping
// brings back.
import type { ColumnRole, Mapping } from '../../client/imports';

export type Decimal = 'comma' | 'dot';
export type ImportOptions = {
  supplier: string;
  sheet: number;
  // As typed: the first data row counted from 1.
  firstRow: string;
  columns: ColumnRole[];
  decimal: Decimal;
  roundHalfUp: boolean;
  newCodes: 'skip' | 'create';
  newKind: string;
  defaultUnit: string;
};

export const NEW_KINDS = ['profile', 'accessory', 'glass', 'other'] as const;
export const UNITS = ['m', 'bar', 'kg', 'piece', 'm2', 'pack'] as const;
export const SHOWN_CHANGES = 200;

export function roleValue(role: ColumnRole | undefined): string {
  if (!role) return 'ignore';
  if (role.role === 'price') return role.finishId == null ? 'price:all' : 'price:' + role.finishId;
  return role.role;
}

export function roleOf(value: string): ColumnRole {
  if (value === 'price:all') return { role: 'price', finishId: null };
  if (value.startsWith('price:')) return { role: 'price', finishId: Number(value.slice(6)) };
  if (value === 'code' || value === 'name' || value === 'unit') return { role: value };
  return { role: 'ignore' };
}

// "A" to "Z", then the column's number counted from 1.
export const columnLetter = (i: number) => (i < 26 ? String.fromCharCode(65 + i) : String(i + 1));

export function buildMapping(o: ImportOptions): Mapping {
  const typed = Number.parseInt(o.firstRow.trim(), 10);
  return {
    supplier: o.supplier.trim(),
    sheet: o.sheet,
    firstRow: Number.isFinite(typed) ? Math.max(0, typed - 1) : 0,
    columns: o.columns,
    decimal: o.decimal,
    roundHalfUp: o.roundHalfUp,
    newCodes: o.newCodes,
    newKind: o.newKind,
    defaultUnit: o.defaultUnit,
  };
}

// A stored mapping counts only when it is a JSON object with a list of
// columns; anything else is none.
export function parseStoredMapping(text: string | null): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    return Array.isArray((value as { columns?: unknown }).columns) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// The options a sample of `count` columns starts from: the stored role at
// each position (else "ignore") and the stored options of the right type;
// the stored supplier and sheet are not used.
export function optionsFromStored(current: ImportOptions, stored: Record<string, unknown> | null, count: number): ImportOptions {
  const roles = (stored?.columns as unknown[] | undefined) ?? [];
  const next: ImportOptions = {
    ...current,
    columns: Array.from({ length: count }, (_, i) => roleOf(roleValue(asRole(roles[i])))),
  };
  if (!stored) return next;
  if (stored.decimal === 'comma' || stored.decimal === 'dot') next.decimal = stored.decimal;
  if (typeof stored.firstRow === 'number' && Number.isInteger(stored.firstRow)) next.firstRow = String(stored.firstRow + 1);
  if (typeof stored.roundHalfUp === 'boolean') next.roundHalfUp = stored.roundHalfUp;
  if (stored.newCodes === 'skip' || stored.newCodes === 'create') next.newCodes = stored.newCodes;
  if (typeof stored.newKind === 'string' && (NEW_KINDS as readonly string[]).includes(stored.newKind)) next.newKind = stored.newKind;
  if (typeof stored.defaultUnit === 'string' && (UNITS as readonly string[]).includes(stored.defaultUnit)) next.defaultUnit = stored.defaultUnit;
  return next;
}

function asRole(value: unknown): ColumnRole | undefined {
  if (typeof value !== 'object' || value === null || typeof (value as { role?: unknown }).role !== 'string') return undefined;
  const role = value as { role: string; finishId?: unknown };
  if (role.role === 'price') return { role: 'price', finishId: typeof role.finishId === 'number' ? role.finishId : null };
  return roleOf(role.role);
}

// The roles kept when another sheet's sample arrives: those of columns that
// still exist, "ignore" for new ones.
export const resizeRoles = (roles: ColumnRole[], count: number): ColumnRole[] =>
  Array.from({ length: count }, (_, i) => roles[i] ?? { role: 'ignore' });
