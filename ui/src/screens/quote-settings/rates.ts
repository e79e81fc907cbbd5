// The selling rates grid without the DOM: a rate's key, the fields it is
// saved with, and what committing one of its cells sends.
import type { RateFields, RateView } from '../../client/quotes';

export const rateKey = (rate: Pick<RateView, 'systemId' | 'typologyId'>) =>
  (rate.systemId ?? '') + '/' + (rate.typologyId ?? '');

// The workshop default row answers for every typology without a row.
export const isDefaultRate = (rate: RateView) => rate.systemId === null && rate.typologyId === null;

export const BASIS_OPTIONS = ['none', 'unit', 'm2'] as const;
export type BasisOption = (typeof BASIS_OPTIONS)[number];

export type MoneyColumn = 'labour' | 'sellM2' | 'sellUnit';
export const MONEY_COLUMNS: MoneyColumn[] = ['labour', 'sellM2', 'sellUnit'];
export const PLAIN_OF: Record<MoneyColumn, 'labourPlain' | 'sellM2Plain' | 'sellUnitPlain'> = {
  labour: 'labourPlain',
  sellM2: 'sellM2Plain',
  sellUnit: 'sellUnitPlain',
};

// A row saved as it stands: its amounts as the plain numbers the program
// wrote in the same language, so that they read back unchanged.
export function fieldsOfRate(rate: RateView): RateFields {
  return {
    systemId: rate.systemId,
    typologyId: rate.typologyId,
    labourBasis: rate.labourBasis,
    labour: rate.labourPlain,
    sellM2: rate.sellM2Plain,
    sellUnit: rate.sellUnitPlain,
  };
}

// The fields a cell's new value is saved with, or null for a column that is
// not edited. Labour without a basis counts per unit; no labour, no basis.
export function commitFields(rate: RateView, columnId: string, typed: string): RateFields | null {
  const fields = fieldsOfRate(rate);
  const value = typed.trim() === '' ? null : typed.trim();
  switch (columnId) {
    case 'basis':
      fields.labourBasis = value === null || value === 'none' ? null : value;
      return fields;
    case 'labour':
      fields.labour = value;
      fields.labourBasis = value === null ? null : (rate.labourBasis ?? 'unit');
      return fields;
    case 'sellM2':
    case 'sellUnit':
      fields[columnId] = value;
      return fields;
    default:
      return null;
  }
}

// A new rate for a typology: nothing set yet.
export const newRateFields = (systemId: string, typologyId: string): RateFields => ({
  systemId,
  typologyId,
  labourBasis: null,
  labour: null,
  sellM2: null,
  sellUnit: null,
});

// The systems named by rows whose typologies are not known yet.
export function systemsToFetch(rates: RateView[], known: ReadonlySet<string>): string[] {
  const wanted = new Set<string>();
  for (const rate of rates) if (rate.systemId !== null && !known.has(rate.systemId)) wanted.add(rate.systemId);
  return [...wanted];
}
