// The workshop rounding as the settings page holds it: one mode and one
// increment text per length kind, filled from the program's list, turned
// back into the list to store, and where a refusal is shown.

import { paramOf } from '../../client/errors';
import type { RoundingSetting } from '../../client/settings';

export const ROUNDING_KINDS = ['cut_length', 'glass_dimension', 'gasket_length'] as const;
export type RoundingKind = (typeof ROUNDING_KINDS)[number];
export const ROUNDING_MODES = ['half_even', 'half_away_from_zero', 'floor', 'ceil'] as const;
export type RoundingMode = (typeof ROUNDING_MODES)[number] | 'none';

export type KindState = { mode: RoundingMode; increment: string };
export type RoundingState = Record<RoundingKind, KindState>;

const isKind = (v: unknown): v is RoundingKind => (ROUNDING_KINDS as readonly unknown[]).includes(v);
const isMode = (v: unknown): v is RoundingMode => (ROUNDING_MODES as readonly unknown[]).includes(v);

export function emptyRounding(): RoundingState {
  return {
    cut_length: { mode: 'none', increment: '' },
    glass_dimension: { mode: 'none', increment: '' },
    gasket_length: { mode: 'none', increment: '' },
  };
}

// Every kind not in the answer is not set; other kinds are ignored; no
// answer counts as an empty list.
export function fillRounding(answer: RoundingSetting[] | null): RoundingState {
  const state = emptyRounding();
  for (const e of answer ?? []) {
    if (!isKind(e.outputKind)) continue;
    state[e.outputKind] = { mode: isMode(e.mode) ? e.mode : 'none', increment: e.increment };
  }
  return state;
}

// One element per kind that has a mode, in the fixed order; a kind not set
// is left out, which removes its stored rounding.
export function roundingToSend(state: RoundingState): RoundingSetting[] {
  return ROUNDING_KINDS.filter((k) => state[k].mode !== 'none').map((k) => ({
    outputKind: k,
    mode: state[k].mode,
    increment: state[k].increment.trim(),
  }));
}

// Under which kind a refusal shows, or null for the general alert.
export function placeRoundingError(error: unknown, state: RoundingState): RoundingKind | null {
  const named = paramOf(error, 'output_kind');
  if (isKind(named)) return named;
  const set = ROUNDING_KINDS.filter((k) => state[k].mode !== 'none');
  const blank = set.filter((k) => state[k].increment.trim() === '');
  if (blank.length === 1) return blank[0];
  if (set.length === 1) return set[0];
  return null;
}
