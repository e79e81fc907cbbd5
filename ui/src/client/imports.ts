// The records of the price import as the program sends and reads them.
export type ColumnRole =
  | { role: 'ignore' }
  | { role: 'code' }
  | { role: 'name' }
  | { role: 'unit' }
  | { role: 'price'; finishId?: number | null };

export type Mapping = {
  supplier?: string;
  sheet?: number;
  firstRow?: number;
  columns: ColumnRole[];
  decimal: 'comma' | 'dot';
  roundHalfUp?: boolean;
  newCodes?: 'create' | 'skip';
  newKind?: string;
  defaultUnit?: string;
};

// The picked file (chosen in the program's own dialog) or pasted cells.
export type ImportSource = { kind: 'file' } | { kind: 'paste'; text: string };

export type ImportSample = {
  fileName: string;
  sheets: string[];
  rows: number;
  columns: number;
  head: string[][];
};

export type ImportCounts = { updated: number; unchanged: number; new: number; refused: number; skipped: number };
export type ImportRefusal = { row: number; code: string; params: Record<string, string> };
export type ImportChange = {
  row: number;
  code: string;
  finishId: number | null;
  old: string | null;
  new: string;
  newCentimes: number;
  newItem: boolean;
  roundedFrom: string | null;
};
export type ImportPreview = { digest: string; counts: ImportCounts; changes: ImportChange[]; refusals: ImportRefusal[] };
export type ImportDone = { importId: number; counts: ImportCounts; refusals: ImportRefusal[] };
export type SkippedRow = { code: string; finishId: number | null; expected: string; current: string | null };
export type RevertDone = { restored: number; removedItems: number; skipped: SkippedRow[] };
