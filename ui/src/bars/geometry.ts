// Where a bar's stretches fall on the drawing. Positions stay exact integers
// (micrometres, then thousandths of a drawing unit) until the coordinate text
// is written, so a long bar and a short one are drawn to the same rule and
// two drawings of one plan are identical.
import type { SegmentView } from '../client/bars';

export const WIDTH = 800;
export const HEIGHT = 64;
export const BAR_TOP = 16;
export const BAR_BOTTOM = 60;

// Thousandths of a drawing unit.
export type Milli = bigint;
export const milli = (units: number): Milli => BigInt(units) * 1000n;

// A micrometre count from the program: an integer, or a text of digits.
export function micrometres(value: number | string | bigint): bigint {
  if (typeof value === 'bigint') return value;
  if (typeof value === 'string') return /^\d+$/.test(value) ? BigInt(value) : 0n;
  return Number.isSafeInteger(value) && value >= 0 ? BigInt(value) : 0n;
}

// The scale's length: a bar of length 0 is drawn as if 1 µm long.
export function scaleLength(lengthUm: number | string | bigint): bigint {
  const l = micrometres(lengthUm);
  return l > 1n ? l : 1n;
}

// um / L × 800, rounded to the nearest thousandth (halves away from zero).
export function toMilli(um: number | string | bigint, scale: bigint): Milli {
  const n = micrometres(um) * BigInt(WIDTH) * 1000n;
  return (2n * n + scale) / (2n * scale);
}

// The final coordinate text: "12.5", "800", "0.333".
export function coord(m: Milli): string {
  const negative = m < 0n;
  const a = negative ? -m : m;
  const whole = a / 1000n;
  const frac = (a % 1000n).toString().padStart(3, '0').replace(/0+$/, '');
  return (negative ? '-' : '') + whole.toString() + (frac ? '.' + frac : '');
}

const min = (a: Milli, b: Milli) => (a < b ? a : b);
const max = (a: Milli, b: Milli) => (a > b ? a : b);

export type Placed = {
  x: Milli;
  // The stretch's own width and the width it is drawn with (at least 2).
  w: Milli;
  drawn: Milli;
  centre: Milli;
};

export function place(segment: Pick<SegmentView, 'startUm' | 'lenUm'>, scale: bigint): Placed {
  const x = toMilli(segment.startUm, scale);
  const w = toMilli(segment.lenUm, scale);
  return { x, w, drawn: max(w, milli(2)), centre: x + w / 2n };
}

// An end of a piece: square, or slanted with its bottom (below 90°) or its
// top (above 90°) corner moved inwards. Angles are texts of degrees.
export type End = 'square' | 'bottom' | 'top';

export function endOf(angle: string): End {
  const text = angle.trim();
  if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(text)) return 'square';
  const value = Number(text);
  if (value === 90) return 'square';
  return value < 90 ? 'bottom' : 'top';
}

export function slant(p: Placed): Milli {
  return min(milli(8), max(p.w, milli(2)) / 3n);
}

// The outline of a piece, corner by corner from the top left, as the text
// of a polygon's points.
export function piecePoints(p: Placed, start: End, end: End): string {
  const s = slant(p);
  const left = p.x;
  const right = p.x + p.drawn;
  const top = milli(BAR_TOP);
  const bottom = milli(BAR_BOTTOM);
  const corners: [Milli, Milli][] = [
    [start === 'top' ? left + s : left, top],
    [end === 'top' ? right - s : right, top],
    [end === 'bottom' ? right - s : right, bottom],
    [start === 'bottom' ? left + s : left, bottom],
  ];
  return corners.map(([x, y]) => `${coord(x)},${coord(y)}`).join(' ');
}

// Widths from which a stretch carries its labels.
export const LABEL = {
  number: milli(18),
  details: milli(96),
  angles: milli(120),
  tag: milli(48),
  offcutLong: milli(170),
} as const;
