// The pane layout's arithmetic: weights shared out by a divider move, and the
// stored values checked before use.
export const MIN_PANE = 120;
export const KEY_STEP = 16;
export const BOTTOM_MIN = 0.1;
export const BOTTOM_MAX = 0.7;
export const BOTTOM_STEP = 0.05;
export const BOTTOM_START = 0.4;

// Moves the divider between panes i and i+1 by d pixels in a row `width`
// pixels wide; neither pane goes below its minimum. Nothing moves when the two
// minimums cannot both be kept.
export function moveDivider(weights: number[], mins: number[], i: number, d: number, width: number): number[] {
  const sum = weights.reduce((a, b) => a + b, 0);
  const a = width > 0 ? sum / width : 1;
  const lower = mins[i] * a - weights[i];
  const upper = weights[i + 1] - mins[i + 1] * a;
  if (lower > upper) return weights;
  const change = Math.min(upper, Math.max(lower, d * a));
  const next = [...weights];
  next[i] += change;
  next[i + 1] -= change;
  return next;
}

// Stored weights: a JSON list of one finite positive number per pane.
export function parseWeights(text: string | null, count: number): number[] | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(value) || value.length !== count) return null;
  return value.every((w) => typeof w === 'number' && Number.isFinite(w) && w > 0) ? (value as number[]) : null;
}

// A new bottom fraction: kept within its bounds and to two decimals.
export function clampBottom(fraction: number): number {
  return Math.round(Math.min(BOTTOM_MAX, Math.max(BOTTOM_MIN, fraction)) * 100) / 100;
}

export function parseBottom(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) && value >= BOTTOM_MIN && value <= BOTTOM_MAX ? value : null;
}
