// What the cutting screen decides from a cut view, apart from drawing it.
import { codeOf } from '../../client/errors';
import type { Status } from '../../widgets/controls';
import { CUTTING_ROWS } from '../settings/cuttingSettings';
import type { CutView, Excluded, GroupSummary, PlanMeta, PlanState } from '../../client/cutting';

// The plan on show: the draft when there is one, else the released plan.
export function shownPlan(view: CutView | null): PlanMeta | null {
  return view?.draft ?? view?.released ?? null;
}

export function releaseAllowed(view: CutView | null): boolean {
  const draft = view?.draft;
  return (
    !!draft &&
    draft.state === 'current' &&
    draft.complete === true &&
    draft.duplicateCodes.length === 0 &&
    !view?.released
  );
}

export const STATE_PILLS: Record<PlanState, Status> = {
  none: 'draft',
  current: 'validated',
  out_of_date: 'warning',
  stale_version: 'warning',
  corrupt: 'error',
};

// Groups shown open when a plan is first shown: all of a small plan, none of a big one.
export function initialExpanded(plan: PlanMeta | null): Set<number> {
  const n = plan?.groups.length ?? 0;
  return n > 0 && n <= 3 ? new Set(Array.from({ length: n }, (_, i) => i)) : new Set();
}

// The label keys of the settings not set yet, in the settings' order.
export function missingLabels(missing: readonly string[]): string[] {
  return CUTTING_ROWS.filter((r) => missing.includes(r.key)).map((r) => r.label);
}

export const barsKey = (planId: number, group: number) => `${planId}:${group}`;

export function allProven(plan: PlanMeta): boolean {
  return plan.groups.length > 0 && plan.groups.every((g) => g.proven);
}

export type GroupQuality = { key: 'proven' } | { key: 'gap'; bars: number; length: string } | { key: 'refused' };

export function groupQuality(g: GroupSummary): GroupQuality {
  if (g.proven) return { key: 'proven' };
  if (g.kpi.gap) return { key: 'gap', bars: g.kpi.gap.bars, length: g.kpi.gap.lengthMm };
  return { key: 'refused' };
}

export function offcutCodes(plan: PlanMeta, which: 'consumed' | 'produced'): string[] {
  return plan.groups.flatMap((g) => g[which]);
}

export function excludedOf(plan: PlanMeta): Excluded[] {
  return Array.isArray(plan.excluded)
    ? plan.excluded.filter((e): e is Excluded => typeof e === 'object' && e !== null)
    : [];
}

export const isCancelled = (e: unknown) => codeOf(e) === 'E_CANCELLED';
