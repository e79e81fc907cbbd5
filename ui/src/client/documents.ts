// The workshop pack and the register of exported files, as the program
// writes them.
import type { BarView } from './bars';
import type { Kpi, OptIssue } from './cutting';
import type { DrawingView } from './workspace';

export type PackDocument = 'cut_list' | 'bars' | 'glass' | 'accessories' | 'constructions';
export type CsvList = 'cut_list' | 'glass' | 'accessories' | 'order';

export type PackHeader = {
  customer: string;
  project: string;
  reference: string | null;
  planId: number;
  released: boolean;
  releasedAt: string | null;
  printedAt: string;
  unvalidated: boolean;
  // Some unvalidated system is example data, not a maker's catalogue.
  exampleData: boolean;
  systems: { name: string; revision: number }[];
  engineVersion: string;
  optimizerVersion: string;
  outOfDate: boolean;
  settings: { kerf: string; startTrim: string; endTrim: string; minOffcut: string };
};

export type RefusedGroup = { profile: string; profileCode: string; colour: string; errors: OptIssue[] };

export type CutRow = {
  position: string;
  role: string;
  quantity: number;
  length: string;
  startAngle: string;
  endAngle: string;
  convention: 'long_point' | 'short_point' | 'square';
};

export type CutGroup = {
  profile: string;
  profileCode: string;
  profileName: string;
  colour: string;
  refused: boolean;
  cuts: number;
  rows: CutRow[];
  kpi: Kpi;
};

export type PackGroupBars = {
  group: number;
  profile: string;
  colour: string;
  bars: BarView[];
  profileCode: string;
  profileName: string;
};

export type GlassList = {
  rows: { position: string; role: string; quantity: number; width: string; height: string; glazing: string | null }[];
  totals: { width: string; height: string; quantity: number }[];
};

export type AccessoryGroup = {
  code: string;
  name: string;
  unit: 'piece' | 'length';
  total: string;
  rows: { position: string; role: string; quantity: number; each: string; total: string }[];
};

// A line of a manual construction, on its sheet.
export type SheetLine = {
  n: number;
  kind: string;
  label: string | null;
  article: { code: string; name: string } | null;
  width: string | null;
  height: string | null;
  length: string | null;
  quantity: number | string;
};

export type ConstructionSheet = {
  id: number;
  code: string;
  typology: string | null;
  quantity: number;
  width: string | null;
  height: string | null;
  colour: string | null;
  handing: string | null;
  glazing: string | null;
  notes: string | null;
  drawing: DrawingView | null;
  lines: SheetLine[] | null;
};

export type PackView = {
  language: 'fr' | 'ar' | 'en';
  documents: PackDocument[];
  header: PackHeader;
  cover: { excluded: unknown; refused: RefusedGroup[] };
  cutList: CutGroup[] | null;
  bars: PackGroupBars[] | null;
  glass: GlassList | null;
  accessories: AccessoryGroup[] | null;
  constructions: ConstructionSheet[] | null;
};

export type ExportRow = {
  id: number;
  projectId: number;
  projectName: string;
  customerName: string;
  planId: number;
  documents: string[];
  language: 'fr' | 'ar' | 'en';
  path: string;
  createdAt: string;
  missing: boolean;
};
