// The cut view of a project and its plans, as the program answers them.
import type { BarView } from './bars';
import type { CuttingSettingsView } from './settings';

export type PlanState = 'none' | 'current' | 'out_of_date' | 'stale_version' | 'corrupt';

export type OptIssue = { code: string; path: string; params: Record<string, string> };

export type Kpi = {
  newBars: { lengthMm: string; count: number }[];
  newBarCount: number;
  scrapMm: string;
  yieldPct: string;
  lowerBoundBars: number;
  lowerBoundMm: string;
  gap: { bars: number; lengthMm: string } | null;
  offcutsUsed: number;
  offcutsProduced: number;
  angled: boolean;
};

export type GroupSummary = {
  profile: string;
  profileName: string | null;
  colour: string;
  quality: { kind: 'proven_best' | 'refused' | 'gap'; length?: string; bars?: number };
  proven: boolean;
  refused: boolean;
  errors: OptIssue[];
  consumed: string[];
  produced: string[];
  kpi: Kpi;
};

export type Excluded = { id?: number; code?: string; status?: string; firstIssue?: unknown };

export type PlanMeta = {
  id: number;
  useOffcuts: boolean;
  createdAt: string;
  releasedAt: string | null;
  state: PlanState;
  complete: boolean | null;
  groups: GroupSummary[];
  excluded: unknown;
  duplicateCodes: string[];
  kpi: Kpi | null;
};

export type OffcutCap = { profile: string; colour: string; considered: number; total: number };

export type CutView = {
  state: PlanState;
  draft: PlanMeta | null;
  released: PlanMeta | null;
  settings: CuttingSettingsView;
  offcutCaps: OffcutCap[];
};

export type GroupBars = { group: number; profile: string; colour: string; bars: BarView[] };
export type BarsReply = { planId: number; released: boolean; groups: GroupBars[] };
