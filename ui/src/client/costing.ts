// The answers of job costing and of the supplier order list, as the program
// writes them.
export type Amount = { centimes: number; text: string };

export type ConstructionCost = {
  id: number;
  position: string;
  quantity: number;
  material: Amount;
  accessories: Amount;
  gaskets: Amount;
  glass: Amount;
  labour: Amount;
  total: Amount;
  unit: Amount;
  waste: Amount;
};

export type CostCategory = 'profiles' | 'accessories' | 'gaskets' | 'glass' | 'labour' | 'extras';

export type MissingPrice = { article: string; colour: string; unit: string | null };

export type JobCost = {
  planId: number;
  released: boolean;
  outOfDate: boolean;
  constructions: ConstructionCost[];
  purchase: { category: CostCategory; article: string; colour: string; amount: Amount }[];
  extras: { label: string; amount: Amount }[];
  categories: { category: CostCategory; consumed: Amount; purchase: Amount }[];
  consumedTotal: Amount;
  purchaseTotal: Amount;
  waste: Amount;
  wasteBp: number;
  wasteText: string;
  missing: MissingPrice[];
  noLabour: string[];
  glassNotPriced: string[];
  notCosted: { position: string; label: string }[];
  incomplete: boolean;
};

export type BarLine = {
  code: string;
  name: string;
  colour: string;
  length: string;
  count: number;
  price: Amount | null;
};

export type StockUnit = 'piece' | 'pack' | 'm' | 'roll';

export type StockLine = {
  code: string;
  name: string;
  colour: string;
  unit: StockUnit;
  needed: string;
  quantity: string;
  price: Amount | null;
};

export type PaneLine = {
  code: string;
  name: string;
  width: string;
  height: string;
  quantity: number;
  m2: string;
  price: Amount | null;
};

export type SupplierOrder = {
  supplier: string;
  bars: BarLine[];
  accessories: StockLine[];
  gaskets: StockLine[];
  glass: PaneLine[];
  total: Amount | null;
  incomplete: boolean;
};

export type OrderList = {
  planId: number;
  released: boolean;
  outOfDate: boolean;
  withPrices: boolean;
  suppliers: SupplierOrder[];
  notListed: string[];
  glassNotOrdered: string[];
};

export type OrderDoc = {
  language: 'fr' | 'ar' | 'en';
  customer: string;
  project: string;
  reference: string | null;
  printedAt: string;
  order: OrderList;
};
