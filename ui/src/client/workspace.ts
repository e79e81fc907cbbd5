// The records the workspace answers with, as the program writes them.

// A project's rows by state, as the grid and the status bar count them.
export type Summary = { ready: number; incomplete: number; errors: number; needsRounding: number };

export type Names = { fr?: string; ar?: string; en?: string } | null;

export type InputView = { authored: string; display: string };
export type IssueView = { code: string; params: Record<string, string> };

export type ArticleLabel = { id: string; code: string; name: string };

export type PieceView = {
  role: string;
  profile: string;
  quantity: number;
  length: string;
  exactNm: string;
  ends: [string, string];
  convention: 'long_point' | 'short_point' | 'square';
  article?: ArticleLabel;
};
export type GlassView = { role: string; width: string; height: string; quantity: number };
export type LengthAccessoryView = { role: string; accessory: string; length: string; article?: ArticleLabel };
export type AccessoryView = { role: string; accessory: string; count: number; article?: ArticleLabel };
export type ResultsView = {
  pieces: PieceView[];
  glass: GlassView[];
  lengthAccessories: LengthAccessoryView[];
  accessories: AccessoryView[];
};

export type Side = 'left' | 'right';
export type LeafView = { xUm: number; widthUm: number; kind: 'fixed' | 'casement' | 'door' | 'sliding'; hinge: Side | null; opens: Side | null };
export type DrawingView = {
  widthUm: number;
  heightUm: number;
  widthLabel: string;
  heightLabel: string;
  leaves: LeafView[];
  handedMissing: boolean;
  accessibleLabelKey: string;
  accessibleParams: Record<string, string>;
};

export type RowStatus = 'ready' | 'incomplete' | 'errors';

export type ConstructionView = {
  id: number;
  sortKey: number;
  positionCode: string;
  kind: 'catalogue' | 'manual';
  quantity: number;
  systemId: string;
  typologyId: string | null;
  inputs: Record<string, InputView>;
  handing: string | null;
  colour: string | null;
  glazing: string | null;
  notes: string | null;
  glassItemId: number | null;
  status: RowStatus;
  issues: IssueView[];
  results: ResultsView | null;
  drawing: DrawingView | null;
};

export type ProjectRow = {
  id: number;
  name: string;
  customerId: number;
  reference: string | null;
  date: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
};
export type CustomerRow = { id: number; name: string };

export type History = {
  canUndo: boolean | null;
  canRedo: boolean | null;
  undoLabel: string | null;
  redoLabel: string | null;
};

export type OpenReply = History & {
  project: ProjectRow;
  customer: CustomerRow | null;
  constructions: ConstructionView[];
  summary: Summary;
  planState: string;
};

export type Focus = { id: number; field: string };

export type EditReply = History & {
  changed: ConstructionView[];
  removed: number[];
  summary: Summary;
  focus: Focus | null;
  project: ProjectRow | null;
  planState: string;
};

export type InputSpec = { name: string; dim: 'length' | 'count'; min: string; max: string };
export type DrawingDescriptor = { width_input: string; height_input: string };
export type TypologyView = {
  id: string;
  name: string;
  names: Names;
  roles: { id: string; names: Names }[];
  inputs: InputSpec[];
  drawing: DrawingDescriptor | null;
};
export type SystemView = { id: string; name: string; revision: number; status: string; origin: string; validation: string };
export type CatalogueView = { system: SystemView; typologies: TypologyView[] };

export type SystemRow = {
  id: string;
  name: string;
  supplier: string;
  bundled: boolean;
  latestRevision: number | null;
  hasDraft: boolean;
  published: boolean;
};

export type ItemRef = { id: number; kind: string; code: string; name: string };
export type LineKind = 'piece' | 'accessory' | 'glass' | 'other';
export type ManualLineView = {
  id: number;
  sortKey: number;
  kind: LineKind;
  item: ItemRef | null;
  label: string | null;
  quantity: string;
  length: InputView | null;
  width: InputView | null;
  height: InputView | null;
  startAngle: string | null;
  endAngle: string | null;
  convention: string | null;
  issues: IssueView[];
};
