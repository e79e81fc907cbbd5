// Articles, prices, finishes, colours and price families as the program
// answers them, and the records the page sends.
import type { Lang } from '../i18n';

export type { Lang };
export type ItemKind = 'profile' | 'accessory' | 'glass' | 'other';

export type PriceView = {
  finishId: number | null;
  centimes: number;
  amount: string;
  edit: string;
  net: string;
};

export type ItemView = {
  id: number;
  kind: ItemKind;
  supplier: string;
  code: string;
  name: string;
  measure: 'piece' | 'length' | null;
  familyId: number | null;
  family: string | null;
  priceUnit: string;
  barLengths: string[];
  kgPerM: string | null;
  packSize: number | null;
  origin: 'catalogue' | 'quick' | 'import';
  prices: PriceView[];
};

export type ItemFilter = { kind?: string | null; supplier?: string | null; familyId?: number | null; noPrice?: boolean };

export type ItemInput = {
  kind: string;
  supplier?: string;
  code: string;
  name: string;
  measure?: string | null;
  familyId?: number | null;
  priceUnit: string;
  barLengths?: string[];
  kgPerM?: string | null;
  packSize?: number | null;
  lang: Lang;
};

export type QuickAdd = {
  kind: string;
  code: string;
  name: string;
  supplier?: string;
  unit?: string | null;
  price?: string | null;
  barLengths?: string[];
  lang: Lang;
};

export type FinishView = { id: number; name: string };
export type ColourView = { id: number; name: string; finishId: number | null };
export type FamilyView = {
  id: number;
  supplier: string;
  name: string;
  discountBp: number;
  surchargeBp: number;
  discount: string;
  surcharge: string;
};
export type FamilyInput = { supplier?: string; name: string; discount?: string; surcharge?: string; lang: Lang };
