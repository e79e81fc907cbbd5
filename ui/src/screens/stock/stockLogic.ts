// The offcut stock as the screen shows it.
import type { OffcutView } from '../../client/stock';

export const FILTERS = ['available', 'used', 'discarded', 'all'] as const;
export type StockFilter = (typeof FILTERS)[number];

export const FILTER_KEYS: Record<StockFilter, string> = {
  available: 'screens.stock.filterAvailable',
  used: 'screens.stock.filterUsed',
  discarded: 'screens.stock.filterDiscarded',
  all: 'screens.stock.filterAll',
};

export const STATUS_PILLS = { available: 'validated', used: 'draft', discarded: 'warning' } as const;

// Where an offcut came from: its plan, else typed in by hand ("M" and its
// id), else a plan whose project was deleted since.
export function originOf(o: Pick<OffcutView, 'sourcePlanId' | 'code'>): { plan: number } | 'manual' | 'deleted' {
  if (o.sourcePlanId !== null) return { plan: o.sourcePlanId };
  return /^M\d+$/.test(o.code) ? 'manual' : 'deleted';
}

// The empty state of the list: nothing in stock at all, or nothing with the status chosen.
export function emptyKeys(filter: StockFilter): { title: string; body: string } {
  return filter === 'available' || filter === 'all'
    ? { title: 'screens.stock.offcutsTitle', body: 'screens.stock.offcutsBody' }
    : { title: 'screens.stock.noMatchTitle', body: 'screens.stock.noMatchBody' };
}
