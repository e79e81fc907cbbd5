// Which row the Delete key asks to remove in a grid: the one holding the
// focus, else the screen's fallback (its selected row), else none.
type KeyLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey' | 'target'>;

export function rowForDeleteKey<Row>(event: KeyLike, rows: readonly Row[], fallback?: Row | null): Row | null {
  if (event.key !== 'Delete' || event.ctrlKey || event.altKey || event.metaKey) return null;
  const target = event.target instanceof Element ? event.target : null;
  const rowElement = target?.closest('[role="row"]');
  // Data rows count from 2: the header is row 1.
  const index = Number(rowElement?.getAttribute('aria-rowindex')) - 2;
  if (rowElement && Number.isInteger(index) && index >= 0 && index < rows.length) return rows[index];
  return fallback ?? null;
}
