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

// The hatching of a trim or of scrap: stripes 0.75 units wide, 6 units
// apart, at 45° (scrap) or -45° (trim), laid on the drawing's own grid so
// neighbouring stretches line up. Each stripe is the rectangle cut to its
// band, one closed outline in a single path: a print writes it as a few
// vector shapes, where a fill pattern per drawing became an image each.
export const HATCH_STEP = 6;
export const HATCH_WIDTH = 0.75;

export function hatchPath(x: Milli, width: Milli, slope: 1 | -1): string {
  const x0 = Number(x) / 1000;
  const x1 = Number(x + width) / 1000;
  const [y0, y1] = [BAR_TOP, BAR_BOTTOM];
  // Across the stripes: x + y at 45°, x - y at -45°, in steps of 6√2.
  const across = (px: number, py: number) => px + slope * py;
  const step = HATCH_STEP * Math.SQRT2;
  const band = HATCH_WIDTH * Math.SQRT2;
  const corners: [number, number][] = [
    [x0, y0],
    [x1, y0],
    [x1, y1],
    [x0, y1],
  ];
  const values = corners.map(([px, py]) => across(px, py));
  const low = Math.min(...values);
  const high = Math.max(...values);
  const round = (v: number) => String(Math.round(v * 1000) / 1000);
  const outlines: string[] = [];
  for (let k = Math.floor((low - band) / step) + 1; k * step < high; k++) {
    const from = k * step;
    const shape = cut(cut(corners, (p) => across(...p) - from), (p) => from + band - across(...p));
    if (shape.length < 3) continue;
    outlines.push('M' + shape.map(([px, py]) => `${round(px)},${round(py)}`).join('L') + 'Z');
  }
  return outlines.join('');
}

// The part of a convex outline where `side` is not negative.
function cut(shape: [number, number][], side: (p: [number, number]) => number): [number, number][] {
  const out: [number, number][] = [];
  shape.forEach((p, i) => {
    const q = shape[(i + 1) % shape.length];
    const a = side(p);
    const b = side(q);
    if (a >= 0) out.push(p);
    if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
      const t = a / (a - b);
      out.push([p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])]);
    }
  });
  return out;
}
