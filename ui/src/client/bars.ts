// The bar diagrams of a plan, as the program lays them out: every stretch of
// a bar in exact micrometres (and nanometres and millimetres as texts).
export type PieceRef = {
  n: number;
  construction: number;
  position: string;
  role: string;
  startAngle: string;
  endAngle: string;
  convention: string;
};

export type OffcutRef = { code: string; provisional: boolean };

export type SegmentView = {
  kind: string;
  startUm: number;
  lenUm: number;
  startNm: string;
  lenNm: string;
  lenMm: string;
  piece: PieceRef | null;
  offcut: OffcutRef | null;
};

export type BarView = {
  number: number;
  source: { kind: string; code: string | null };
  lengthUm: number;
  lengthNm: string;
  lengthMm: string;
  segments: SegmentView[];
};
