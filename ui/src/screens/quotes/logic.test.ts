import { describe, expect, it } from 'vitest';
import type { JobCost } from '../../client/costing';
import type { LineView, Preview } from '../../client/quotes';
import {
  EMPTY_LOAD,
  addedLineId,
  discountField,
  historyOffer,
  issueBlockers,
  missingArticles,
  planStateOf,
  priceOverrideText,
  readDiscount,
  settleLoad,
  type Entry,
  type Loaded,
} from './logic';

const ok = (value: unknown): PromiseSettledResult<unknown> => ({ status: 'fulfilled', value });
const failed = (reason: unknown): PromiseSettledResult<unknown> => ({ status: 'rejected', reason });
const coded = (code: string, params: Record<string, string> = {}) => ({ code, params });
const previewOf = (over: Partial<Preview>) => ({ outOfDate: false, noPrice: [], ...over }) as Preview;
const costOf = (over: Partial<JobCost>) => ({ outOfDate: false, missing: [], ...over }) as JobCost;

describe('the unit price sent for a typed one', () => {
  it.each([
    ['1 250,50', 'fr', '1250.50'],
    ['1\u00a0250,5', 'ar', '1250.5'],
    ['12.5', 'fr', '12.5'],
    // A comma in English groups thousands: the program reads it so, and it
    // never becomes a decimal point.
    ['1,250', 'en', '1,250'],
    ['1,250.50', 'en', '1,250.50'],
    ['1,5', 'en', '1,5'],
    ['  ', 'en', ''],
  ] as const)('%j in %s sends %j', (typed, lang, sent) => {
    expect(priceOverrideText(typed, lang)).toBe(sent);
  });
});

describe('the discount field', () => {
  it('reads one to three digits and at most two decimals, in basis points', () => {
    const cases: [string, number | null][] = [
      ['12,5', 1250],
      ['7', 700],
      ['999.99', 99999],
      [' 12,50 ', 1250],
      ['150', 15000],
      ['12,555', null],
      ['1000', null],
      ['-1', null],
      ['1,', null],
      ['', null],
    ];
    for (const [typed, bp] of cases) expect(readDiscount(typed), typed).toBe(bp);
  });

  it('shows the percent text without its sign and the space before it', () => {
    expect(['12,5\u00a0%', '12.5%', '0\u202f%', '7 %'].map(discountField)).toEqual(['12,5', '12.5', '0', '7']);
  });
});

describe('a load', () => {
  it('keeps a missing or outdated plan apart from other failures, and every part that answered', () => {
    const line = { id: 1 } as LineView;
    const noPlan = settleLoad([failed(coded('E_NO_PLAN')), failed(coded('E_NO_PLAN')), ok([line]), ok([])]);
    expect(noPlan).toMatchObject({ cost: null, preview: null, lines: [line], issued: [], planIssue: coded('E_NO_PLAN'), error: null });
    expect(planStateOf(noPlan)).toBe('none');

    const mixed = settleLoad([ok(costOf({})), failed(coded('E_PLAN_OUT_OF_DATE')), failed('disk gone'), ok(null)]);
    expect(mixed.planIssue).toEqual(coded('E_PLAN_OUT_OF_DATE'));
    expect(mixed.error).toBe('disk gone');
    expect([mixed.lines, mixed.issued]).toEqual([[], []]);
    expect(planStateOf(mixed)).toBe('out_of_date');

    // A plan failure of the free lines is an ordinary failure.
    expect(settleLoad([ok(null), ok(null), failed(coded('E_NO_PLAN')), ok([])]).planIssue).toBeNull();
  });

  it('tells the plan state from the preview', () => {
    expect(planStateOf({ planIssue: null, preview: previewOf({}) })).toBe('current');
    expect(planStateOf({ planIssue: null, preview: previewOf({ outOfDate: true }) })).toBe('out_of_date');
    expect(planStateOf({ planIssue: null, preview: null })).toBe('none');
  });
});

describe('the blockers of an issue', () => {
  const load = (over: Partial<Loaded>): Loaded => ({ ...EMPTY_LOAD, ...over });

  it('is the plan issue alone when there is one', () => {
    expect(issueBlockers(load({ planIssue: coded('E_NO_PLAN'), cost: costOf({ outOfDate: true }) }))).toEqual([coded('E_NO_PLAN')]);
  });

  it('lists an outdated plan, each missing article once, then each unpriced line', () => {
    const missing = [
      { article: 'EX-100', colour: 'Blanc', unit: null },
      { article: 'EX-100', colour: 'Gris', unit: null },
      { article: 'EX-K1', colour: '', unit: 'kg' },
      { article: 'EX-100', colour: 'Noir', unit: 'bar' },
    ];
    const blockers = issueBlockers(
      load({ cost: costOf({ missing }), preview: previewOf({ outOfDate: true, noPrice: ['P1', 'P3'] }) }),
    );
    expect(blockers).toEqual([
      coded('E_PLAN_OUT_OF_DATE'),
      coded('E_PRICE_MISSING', { articles: 'EX-100, EX-K1' }),
      coded('E_DEVIS_NO_PRICE', { line: 'P1' }),
      coded('E_DEVIS_NO_PRICE', { line: 'P3' }),
    ]);
    // The missing list: each article at its first place, with its last entry.
    expect(missingArticles(missing)).toEqual([missing[3], missing[2]]);
    expect(issueBlockers(load({ cost: costOf({}), preview: previewOf({}) }))).toEqual([]);
  });
});

describe('the history offered', () => {
  const workspace = { canUndo: true, canRedo: false, undoLabel: 'update_fields', redoLabel: null };
  const local: Entry = { kind: 'local', undo: async () => undefined, redo: async () => undefined };

  it('offers nothing the screen did not record, whatever the project could undo', () => {
    expect(historyOffer([], workspace, 'undo')).toEqual({ can: false, label: null });
    expect(historyOffer([], { ...workspace, canUndo: null }, 'undo')).toEqual({ can: false, label: null });
  });

  it('offers a price entry with the project’s label, unless the project says it cannot', () => {
    expect(historyOffer([local, { kind: 'workspace' }], workspace, 'undo')).toEqual({ can: true, label: 'update_fields' });
    expect(historyOffer([{ kind: 'workspace' }], workspace, 'redo')).toEqual({ can: false, label: null });
    expect(historyOffer([{ kind: 'workspace' }, local], workspace, 'redo')).toEqual({ can: true, label: null });
  });
});

it('finds the id a save added', () => {
  const lines = (...ids: number[]) => ids.map((id) => ({ id }) as LineView);
  expect(addedLineId(lines(1, 2), lines(1, 2, 5))).toBe(5);
  expect(addedLineId(lines(1, 2), lines(1, 2))).toBe(0);
});
