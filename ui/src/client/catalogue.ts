// The records of the catalogue's drafts, as the program writes them.
import type { IssueView } from './workspace';

// One edit of a draft, addressed by a JSON Pointer into its document.
export type DraftOp =
  | { op: 'set'; pointer: string; value: unknown }
  | { op: 'insert'; pointer: string; index: number; value: unknown }
  | { op: 'remove'; pointer: string; index: number }
  | { op: 'move'; pointer: string; from: number; to: number }
  | { op: 'cite_fictional'; document_index: number };

export type DraftView = {
  system: string;
  revision: number;
  // The draft document as stored (the catalogue's own snake_case form).
  json: Record<string, unknown>;
  locked: boolean;
  canUndo: boolean;
  canRedo: boolean;
  undoLabel: string | null;
  redoLabel: string | null;
};

export type Span = { start: number; end: number };

export type FormulaFinding = { code: string; params: Record<string, string>; span: Span | null };

export type Location = {
  tab: 'general' | 'constants' | 'profiles' | 'accessories' | 'typologies';
  typology: string | null;
  section: string;
  row: number | null;
  column: string | null;
};

export type ValidationFinding = FormulaFinding & { path: string; location: Location };

export type ValidationReport = {
  system: string;
  revision: number;
  draft: boolean;
  ok: boolean;
  errors: ValidationFinding[];
  warnings: ValidationFinding[];
};

export type PublishReply = {
  system: string;
  revision: number;
  semanticChanged: boolean;
  constructions: number;
  projects: number;
  warnings: IssueView[];
};

export type OutputKind =
  | 'cut_length'
  | 'glass_dimension'
  | 'gasket_length'
  | 'piece_count'
  | 'accessory_count';

// One output a worked example expects, as typed.
export type Expected = {
  role: string;
  kind: OutputKind;
  // Only for an output that has a side.
  position?: 'width' | 'height' | null;
  value: string;
  ends?: [string, string];
};

// A worked example as the page sends it to be saved.
export type TestCaseInput = {
  typology: string;
  name: string;
  inputs: Record<string, string>;
  expected: Expected[];
  sourceDocument: string;
  sourcePage: string;
  note?: string | null;
};

export type TestCaseView = Omit<TestCaseInput, 'note'> & {
  id: number;
  system: string;
  note: string | null;
};

export type OutputRow = {
  role: string;
  kind: OutputKind;
  position: 'width' | 'height' | null;
  key: string;
  status: 'pass' | 'fail' | 'not_checked';
  expected: string | null;
  computed: string | null;
  difference: string | null;
  expectedEnds: string | null;
  computedEnds: string | null;
};

export type BenchRun = {
  case: number;
  revision: number;
  draft: boolean;
  issues: IssueView[];
  outputs: OutputRow[];
  passed: boolean;
};

export type ValidationStatus = {
  system: string;
  state: 'example' | 'validated' | 'unvalidated';
  revision: number | null;
};
