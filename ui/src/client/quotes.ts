// The answers and argument records of the quotes, as the program writes and
// reads them.
import type { Amount } from './costing';

export type Method =
  | { kind: 'coefficient'; value: number }
  | { kind: 'markup'; value: number }
  | { kind: 'perM2' }
  | { kind: 'fixed' };

export type DevisSettings = {
  vatBp: number;
  method: Method;
  prefix: string;
  header: string;
  footer: string;
  showDrawing: boolean;
  showComponents: boolean;
};

export type RateFields = {
  systemId: string | null;
  typologyId: string | null;
  labourBasis: string | null;
  labour: string | null;
  sellM2: string | null;
  sellUnit: string | null;
};

export type RateView = {
  systemId: string | null;
  typologyId: string | null;
  labourBasis: 'unit' | 'm2' | null;
  labour: Amount | null;
  labourPlain: string | null;
  sellM2: Amount | null;
  sellM2Plain: string | null;
  sellUnit: Amount | null;
  sellUnitPlain: string | null;
};

export type LineFields = {
  itemId?: number | null;
  label: string;
  quantity: string;
  unit: string;
  unitPrice?: string | null;
  unitCost?: string | null;
  internal: boolean;
};

export type LineView = {
  id: number;
  itemId: number | null;
  label: string;
  quantity: string;
  unit: string;
  unitPrice: Amount | null;
  unitPricePlain: string | null;
  unitCost: Amount | null;
  unitCostPlain: string | null;
  internal: boolean;
};

export type DevisOptions = {
  variant?: string | null;
  discountBp: number;
  showDrawing?: boolean | null;
  showComponents?: boolean | null;
};

export type PreviewLine = {
  kind: 'construction' | 'free';
  id: number;
  label: string;
  typology: string | null;
  size: string | null;
  glazing: string | null;
  glassNotIncluded: boolean;
  quantityMilli: number;
  unitPrice: Amount | null;
  unitPricePlain: string | null;
  total: Amount | null;
  source: 'override' | 'method' | 'line' | null;
};

export type PrintTotals = {
  totalHt: Amount;
  discountBp: number;
  discountText: string;
  discount: Amount;
  netHt: Amount;
  vatBp: number;
  vatText: string;
  vat: Amount;
  ttc: Amount;
};

export type Preview = {
  planId: number;
  released: boolean;
  outOfDate: boolean;
  costIncomplete: boolean;
  lines: PreviewLine[];
  totals: PrintTotals;
  noPrice: string[];
  options: {
    variant: string | null;
    discountBp: number;
    discountText: string;
    showDrawing: boolean;
    showComponents: boolean;
  };
  workshop: {
    lines: {
      kind: 'construction' | 'free';
      id: number;
      cost: Amount | null;
      margin: Amount | null;
      costBasis: string | null;
    }[];
    cost: Amount;
    margin: Amount;
    unknownCostLines: number;
    marginPartial: boolean;
  };
  pricingSaved: boolean;
};

export type DevisItem = {
  id: number;
  number: string;
  issuedAt: string;
  issuedDisplay: string;
  variant: string | null;
  ttc: Amount | null;
  corrupt: boolean;
};

export type DevisComponent = { code: string; name: string; count: number | null; length: string | null };

export type PrintLine = {
  kind: 'construction' | 'free';
  label: string;
  typology: string | null;
  size: string | null;
  glazing: string | null;
  glassNotIncluded: boolean;
  glass: { code: string; name: string } | null;
  quantityMilli: number;
  quantity: string;
  unitPrice: Amount;
  total: Amount;
  drawing: unknown;
  components: DevisComponent[];
};

export type DevisPrintData = {
  id: number;
  language: 'fr' | 'ar' | 'en';
  projectId: number;
  planId: number | null;
  number: string;
  issuedDisplay: string;
  variant: string | null;
  header: string;
  footer: string;
  logo: string | null;
  customer: { name: string; phone: string | null; address: string | null };
  project: { name: string; reference: string | null; date: string | null };
  showDrawing: boolean;
  showComponents: boolean;
  lines: PrintLine[];
  totals: PrintTotals;
};
