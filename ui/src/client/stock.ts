// The offcut stock as the program answers it.
export type OffcutView = {
  id: number;
  code: string;
  systemId: string;
  itemId: number | null;
  articleCode: string | null;
  articleName: string | null;
  colour: string;
  lengthNm: string;
  lengthMm: string;
  status: 'available' | 'used' | 'discarded';
  sourcePlanId: number | null;
  usedByPlanId: number | null;
};

export type StockProfile = { id: number; code: string; name: string; barLengthsMm: string[] };
