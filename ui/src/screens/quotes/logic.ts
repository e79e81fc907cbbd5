// What the quote screen decides from its loaded answers, apart from drawing
// them: the plan state, the blockers of an issue, the missing articles, the
// entry texts it sends, and its history of changes.
import type { JobCost, MissingPrice } from '../../client/costing';
import { codeOf, issueMessage } from '../../client/errors';
import type { DevisItem, LineFields, LineView, Preview } from '../../client/quotes';
import type { Lang } from '../../i18n';
import type { Status } from '../../widgets/controls';

export type Coded = { code: string; params: Record<string, string> };

export type Loaded = {
  cost: JobCost | null;
  preview: Preview | null;
  lines: LineView[];
  issued: DevisItem[];
  // A missing or outdated plan: shown as the plan's state, not as a failure.
  planIssue: Coded | null;
  error: string | null;
};

export const EMPTY_LOAD: Loaded = { cost: null, preview: null, lines: [], issued: [], planIssue: null, error: null };

const PLAN_ISSUES = new Set(['E_NO_PLAN', 'E_PLAN_OUT_OF_DATE']);

function coded(value: unknown): Coded {
  const params: Record<string, string> = {};
  if (typeof value === 'object' && value !== null && 'params' in value && typeof value.params === 'object' && value.params) {
    for (const [k, v] of Object.entries(value.params)) params[k] = String(v);
  }
  return { code: codeOf(value) ?? '', params };
}

const array = <T>(r: PromiseSettledResult<unknown>): T[] =>
  r.status === 'fulfilled' && Array.isArray(r.value) ? (r.value as T[]) : [];

// The four answers of one load, in the order cost, preview, free lines,
// issued quotes; a failed call leaves its part empty.
export function settleLoad(results: PromiseSettledResult<unknown>[]): Loaded {
  const [cost, preview, lines, issued] = results;
  const failures = results.flatMap((r, i) => (r.status === 'rejected' ? [{ i, reason: r.reason as unknown }] : []));
  const isPlanIssue = (f: { i: number; reason: unknown }) => f.i < 2 && PLAN_ISSUES.has(codeOf(f.reason) ?? '');
  const plan = failures.find(isPlanIssue);
  const other = failures.find((f) => !isPlanIssue(f));
  return {
    cost: cost.status === 'fulfilled' ? (cost.value as JobCost) : null,
    preview: preview.status === 'fulfilled' ? (preview.value as Preview) : null,
    lines: array<LineView>(lines),
    issued: array<DevisItem>(issued),
    planIssue: plan ? coded(plan.reason) : null,
    error: other ? issueMessage(other.reason) : null,
  };
}

export type PlanState = 'none' | 'current' | 'out_of_date';

export function planStateOf(load: Pick<Loaded, 'planIssue' | 'preview'>): PlanState {
  if (load.planIssue?.code === 'E_NO_PLAN') return 'none';
  if (load.planIssue || load.preview?.outOfDate) return 'out_of_date';
  return load.preview ? 'current' : 'none';
}

export const PLAN_PILLS: Record<PlanState, Status> = { none: 'draft', current: 'validated', out_of_date: 'warning' };

// Each article once, in the order of first appearance.
function distinct(texts: string[]): string[] {
  return [...new Set(texts)];
}

// What stops an issue, as far as the loaded answers tell; the program still
// has the last word.
export function issueBlockers(load: Loaded): Coded[] {
  if (load.planIssue) return [load.planIssue];
  const blockers: Coded[] = [];
  if (load.cost?.outOfDate || load.preview?.outOfDate) blockers.push({ code: 'E_PLAN_OUT_OF_DATE', params: {} });
  const articles = distinct((load.cost?.missing ?? []).map((m) => m.article));
  if (articles.length > 0) blockers.push({ code: 'E_PRICE_MISSING', params: { articles: articles.join(', ') } });
  for (const line of load.preview?.noPrice ?? []) blockers.push({ code: 'E_DEVIS_NO_PRICE', params: { line } });
  return blockers;
}

// One entry per article, at its first place, with the colour and unit of
// its last entry.
export function missingArticles(missing: MissingPrice[]): MissingPrice[] {
  const byArticle = new Map<string, MissingPrice>();
  for (const m of missing) byArticle.set(m.article, m);
  return distinct(missing.map((m) => m.article)).map((a) => byArticle.get(a)!);
}

// The issued quote the toolbar exports: the newest one that still reads.
export function newestReadable(issued: DevisItem[]): DevisItem | null {
  return issued.find((d) => !d.corrupt) ?? null;
}

const WHITE = /\s/g;

// A hand-set unit price as typed, in the form the edit reads ("." marks the
// decimals, "," groups thousands). In French and Arabic the comma is the
// decimal mark; in English it only ever groups thousands, so it is left
// for the program to check, never turned into a decimal point.
export function priceOverrideText(typed: string, lang: Lang): string {
  const bare = typed.replace(WHITE, '');
  return lang === 'en' ? bare : bare.replace(',', '.');
}

// A discount typed in percent: one to three digits, then "." or "," and
// one or two decimals; in basis points, or null when it does not read.
export function readDiscount(typed: string): number | null {
  const m = /^(\d{1,3})(?:[.,](\d{1,2}))?$/.exec(typed.trim());
  if (!m) return null;
  return Number(m[1]) * 100 + Number((m[2] ?? '').padEnd(2, '0'));
}

// The discount as the field shows it: its percent text without the sign.
export function discountField(discountText: string): string {
  return discountText.replace(/[\u00a0\u202f ]*%$/, '');
}

export const wholeQuantity = (quantityMilli: number) => Math.round(quantityMilli / 1000);

// --- free lines -------------------------------------------------------------

export type LineForm = {
  itemId: number | null;
  label: string;
  quantity: string;
  unit: string;
  unitPrice: string;
  unitCost: string;
  internal: boolean;
};

export function formOfLine(line: LineView): LineForm {
  return {
    itemId: line.itemId,
    label: line.label,
    quantity: line.quantity,
    unit: line.unit,
    unitPrice: line.unitPricePlain ?? '',
    unitCost: line.unitCostPlain ?? '',
    internal: line.internal,
  };
}

export const newLineForm = (unit: string): LineForm => ({
  itemId: null,
  label: '',
  quantity: '1',
  unit,
  unitPrice: '',
  unitCost: '',
  internal: false,
});

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

export function lineFields(form: LineForm): LineFields {
  return {
    itemId: form.itemId,
    label: form.label,
    quantity: form.quantity,
    unit: form.unit,
    unitPrice: orNull(form.unitPrice),
    unitCost: orNull(form.unitCost),
    internal: form.internal,
  };
}

// The id of the line a save added: the one not in the list before (0 when
// there is none).
export function addedLineId(before: LineView[], after: LineView[]): number {
  const old = new Set(before.map((l) => l.id));
  return after.find((l) => !old.has(l.id))?.id ?? 0;
}

// --- history ----------------------------------------------------------------

// A change made on this screen: a hand-set price, undone by the project's
// own history, or a free-line change that knows its own way back.
export type Entry =
  | { kind: 'workspace' }
  | { kind: 'local'; undo: () => Promise<unknown>; redo: () => Promise<unknown> };

export type WorkspaceHistory = {
  canUndo: boolean | null;
  canRedo: boolean | null;
  undoLabel: string | null;
  redoLabel: string | null;
};

export type Offer = { can: boolean; label: string | null };

// Only what this screen recorded is offered: with nothing recorded, undo
// would reach a change made elsewhere in the project.
export function historyOffer(stack: Entry[], workspace: WorkspaceHistory, which: 'undo' | 'redo'): Offer {
  const top = stack.at(-1);
  if (!top) return { can: false, label: null };
  if (top.kind === 'local') return { can: true, label: null };
  const can = which === 'undo' ? workspace.canUndo : workspace.canRedo;
  return { can: can !== false, label: which === 'undo' ? workspace.undoLabel : workspace.redoLabel };
}

// --- exports -----------------------------------------------------------------

export type OrderChoice = { withPrices: boolean; language: Lang };

export const ORDER_CHOICES: OrderChoice[] = [true, false].flatMap((withPrices) =>
  (['fr', 'ar', 'en'] as const).map((language) => ({ withPrices, language })),
);
