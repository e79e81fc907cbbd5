import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import { BarDiagram } from './BarDiagram';
import {
  BAR_BOTTOM,
  BAR_TOP,
  HATCH_STEP,
  HATCH_WIDTH,
  coord,
  endOf,
  hatchPath,
  milli,
  piecePoints,
  place,
  scaleLength,
  toMilli,
} from './geometry';
import type { BarView, SegmentView } from '../client/bars';

afterEach(() => {
  cleanup();
  setLanguage('fr');
});

describe('the drawing scale', () => {
  it('places micrometres exactly, rounding only the final thousandth', () => {
    const L = scaleLength(6_000_000);
    expect(coord(toMilli(0, L))).toBe('0');
    expect(coord(toMilli(6_000_000, L))).toBe('800');
    expect(coord(toMilli(3_000_000, L))).toBe('400');
    // 1 µm of a 6 m bar: 0.000133… units, below a thousandth.
    expect(coord(toMilli(1, L))).toBe('0');
    // 1/3 of the bar: 266.666… rounds to 266.667; 1/6: 133.333….
    expect(coord(toMilli(2_000_000, L))).toBe('266.667');
    expect(coord(toMilli(1_000_000, L))).toBe('133.333');
    // Lengths past what a float holds exactly still scale exactly.
    expect(coord(toMilli('9007199254740993', scaleLength('9007199254740993')))).toBe('800');
  });

  it('draws a bar of length 0 as if it were 1 µm long', () => {
    expect(scaleLength(0)).toBe(1n);
    expect(coord(place({ startUm: 0, lenUm: 0 }, scaleLength(0)).drawn)).toBe('2');
  });

  it.each([
    ['90', 'square'],
    ['90.0', 'square'],
    ['45', 'bottom'],
    ['135', 'top'],
    ['', 'square'],
    ['abc', 'square'],
    ['45°', 'square'],
  ] as const)('reads the angle %j as a %s end', (angle, end) => expect(endOf(angle)).toBe(end));

  it('slants a 45° start inwards at the bottom and keeps a 90° end square', () => {
    // 100 units wide at 100: slant min(8, 100/3) = 8.
    const p = place({ startUm: 100_000, lenUm: 100_000 }, 800_000n);
    expect(piecePoints(p, endOf('45'), endOf('90'))).toBe('100,16 200,16 200,60 108,60');
    expect(piecePoints(p, endOf('90'), endOf('135'))).toBe('100,16 192,16 200,60 100,60');
    // A narrow piece slants by a third of its width.
    const narrow = place({ startUm: 0, lenUm: 6_000 }, 800_000n);
    expect(piecePoints(narrow, 'bottom', 'square')).toBe('0,16 6,16 6,60 2,60');
  });
});

describe('the hatching of waste', () => {
  // Each stripe as its corners; the measure across the stripes (x + y at
  // 45°, x - y at -45°) of every corner, and the stripe's area.
  const stripes = (d: string) =>
    d
      .split('Z')
      .filter(Boolean)
      .map((outline) => outline.slice(1).split('L').map((pt) => pt.split(',').map(Number) as [number, number]));
  const area = (shape: [number, number][]) =>
    Math.abs(shape.reduce((sum, [x, y], i) => sum + x * shape[(i + 1) % shape.length][1] - shape[(i + 1) % shape.length][0] * y, 0)) / 2;

  it.each([
    ['scrap, wide', 100, 300, 1],
    ['trim, wide', 0, 240, -1],
    ['scrap, narrower than a stripe step', 401.5, 2, 1],
    ['trim at an odd place', 333.333, 57.25, -1],
  ] as const)('%s: stripes 0.75 wide every 6 units on the drawing grid, inside the stretch', (_, x, w, slope) => {
    const shapes = stripes(hatchPath(BigInt(Math.round(x * 1000)), BigInt(Math.round(w * 1000)), slope));
    expect(shapes.length).toBeGreaterThan(0);
    const step = HATCH_STEP * Math.SQRT2;
    const band = HATCH_WIDTH * Math.SQRT2;
    for (const shape of shapes) {
      for (const [px, py] of shape) {
        expect(px).toBeGreaterThanOrEqual(x - 0.001);
        expect(px).toBeLessThanOrEqual(x + w + 0.001);
        expect(py).toBeGreaterThanOrEqual(BAR_TOP - 0.001);
        expect(py).toBeLessThanOrEqual(BAR_BOTTOM + 0.001);
      }
      // All corners of one stripe fall in one band k·6√2 … k·6√2 + 0.75√2.
      const across = shape.map(([px, py]) => px + slope * py);
      const k = Math.floor((Math.min(...across) + 0.002) / step);
      for (const v of across) {
        expect(v).toBeGreaterThanOrEqual(k * step - 0.002);
        expect(v).toBeLessThanOrEqual(k * step + band + 0.002);
      }
    }
    // Stripes cover an eighth of a stretch wide enough to hold many.
    if (w >= 200) {
      const covered = shapes.reduce((sum, s) => sum + area(s), 0);
      expect(covered / (w * (BAR_BOTTOM - BAR_TOP))).toBeCloseTo(HATCH_WIDTH / HATCH_STEP, 2);
    }
  });
});

const seg = (kind: string, startUm: number, lenUm: number, over: Partial<SegmentView> = {}): SegmentView => ({
  kind,
  startUm,
  lenUm,
  startNm: String(startUm * 1000),
  lenNm: String(lenUm * 1000),
  lenMm: String(lenUm / 1000),
  piece: null,
  offcut: null,
  ...over,
});

const piece = (n: number, startAngle: string, endAngle: string) => ({
  n,
  construction: 1,
  position: 'P' + n,
  role: 'Frame',
  startAngle,
  endAngle,
  convention: 'long_point',
});

// One bar 800 mm long, so a micrometre is a thousandth of a drawing unit.
const bar: BarView = {
  number: 3,
  source: { kind: 'offcut', code: '12-1' },
  lengthUm: 800_000,
  lengthNm: '800000000',
  lengthMm: '800',
  segments: [
    seg('start_trim', 0, 10_000),
    seg('piece', 10_000, 400_000, { piece: piece(1, '45', '90') }),
    seg('kerf', 410_000, 4_000),
    seg('piece', 414_000, 100_000, { piece: piece(2, '90', '90') }),
    seg('kerf', 514_000, 4_000),
    seg('offcut', 518_000, 100_000, { offcut: { code: '15-2', provisional: true } }),
    seg('scrap', 618_000, 40_000),
    seg('offcut', 658_000, 142_000, { offcut: null }),
  ],
};

describe('a bar drawing', () => {
  it('labels each stretch only when it is wide enough, and lists its notes and pieces', () => {
    setLanguage('en');
    render(<BarDiagram bars={[bar]} />);
    const img = screen.getByRole('img', { name: 'Bar 3, \u2066800\u2069 mm, 2 pieces' });
    expect(img.getAttribute('viewBox')).toBe('0 0 800 64');
    const texts = [...img.querySelectorAll('text')].map((t) => t.textContent);
    // Piece 1 (400 wide): number, details, its slanted start angle only.
    // Piece 2 (100 wide): number and details, no angle. Trim (10 wide): no
    // tag. Offcut 100 wide: the short tag; scrap 40 wide: none; the last
    // offcut (142 wide, no reference) the short tag.
    expect(texts).toEqual(['1', 'P1 · 400', '45°', '2', 'P2 · 100', 'Offcut', 'Offcut']);
    expect(img.querySelector('[data-provisional="true"]')).not.toBeNull();
    // Trim and scrap are hatched in their own stretch, in opposite directions.
    expect(img.querySelector('.bar-trim path')!.getAttribute('d')).toBe(hatchPath(milli(0), milli(10), -1));
    expect(img.querySelector('.bar-scrap path')!.getAttribute('d')).toBe(hatchPath(milli(618), milli(40), 1));

    const figure = img.closest('figure')!;
    expect(within(figure).getByText('Bar 3')).toBeTruthy();
    expect(figure.querySelector('.bar-source')!.textContent).toBe('Offcut 12-1 · 800 mm');
    const notes = [...figure.querySelectorAll('.bar-notes li')].map((li) => li.textContent);
    expect(notes).toEqual(['Trim 10 mm', 'Offcut 15-2, 100 mm → stock', 'Scrap 40 mm', 'Offcut , 142 mm → stock']);
    const table = within(figure).getByRole('table', { name: 'Bar 3' });
    expect(within(table).getAllByRole('row').map((r) => r.textContent)).toEqual([
      'No.PositionRoleLength (mm)Angles',
      '1P1Frame40045° / 90°',
      '2P2Frame10090° / 90°',
    ]);
  });

  it('names a wide offcut with its code, and marks a print diagram', () => {
    setLanguage('en');
    const wide: BarView = {
      ...bar,
      number: 1,
      source: { kind: 'new', code: null },
      segments: [seg('offcut', 0, 800_000, { offcut: { code: '15-2', provisional: false } })],
    };
    const { container } = render(<BarDiagram bars={[wide]} print legend={false} />);
    const diagram = container.querySelector('.bar-diagram')!;
    expect(diagram.className).toBe('bar-diagram bar-diagram--print');
    expect(diagram.getAttribute('data-print')).toBe('true');
    expect(screen.queryByRole('list', { name: 'Legend' })).toBeNull();
    expect(screen.getByRole('img').querySelector('text')!.textContent).toBe('Offcut \u206615-2\u2069 → stock');
    expect(container.querySelector('.bar-source')!.textContent).toBe('New bar · 800 mm');
  });

  it('writes its lengths and angles with the decimal mark of the language', () => {
    const odd: BarView = {
      ...bar,
      lengthMm: '800.5',
      segments: [seg('piece', 0, 400_000, { lenMm: '400.25', piece: piece(1, '45.5', '90') }), seg('scrap', 400_000, 400_000, { lenMm: '399.75' })],
    };
    for (const [lang, mark] of [
      ['fr', ','],
      ['ar', ','],
      ['en', '.'],
    ] as const) {
      setLanguage(lang);
      render(<BarDiagram bars={[odd]} />);
      const figure = document.querySelector('figure.bar')!;
      const svg = [...figure.querySelectorAll('svg .bar-piece text')].map((t) => t.textContent);
      expect(svg).toEqual(['1', `P1 · 400${mark}25`, `45${mark}5°`]);
      for (const number of ['800.5', '400.25', '45.5° / 90°', '399.75']) expect(figure.textContent).toContain(number.replace('.', mark));
      cleanup();
    }
  });

  it('shows the legend in order', () => {
    setLanguage('en');
    render(<BarDiagram bars={[]} />);
    expect(within(screen.getByRole('list', { name: 'Legend' })).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Piece (number)',
      'Saw cut',
      'Trim',
      'Scrap',
      'Offcut to stock',
    ]);
  });
});
