// The schematic front view of a construction as plain shapes in micrometres:
// frame, leaves, opening symbols, dimension lines and label places. Every size
// comes from the drawing view; nothing here knows about the construction.
import type { DrawingView, LeafView } from '../client/workspace';

export type Point = [number, number];
export type Rect = { x: number; y: number; width: number; height: number };
export type Line = { from: Point; to: Point };

export type Geometry = {
  viewBox: [number, number, number, number];
  offset: number; // o: dimension lines from the frame
  margin: number; // s: margin around everything
  tick: number; // c: half-length of the end ticks
  frame: Rect;
  leaves: Rect[];
  // Casement and door triangles, then sliding arrow heads.
  polylines: Point[][];
  // Handles, sliding arrow shafts, dimension lines and their ticks.
  lines: Line[];
  // Label centres in percent of the view box.
  widthLabelAt: { left: number; top: number };
  heightLabelAt: { left: number; top: number };
};

const round = (x: number) => Math.round(x);

function leafSymbols(leaf: LeafView, h: number, polylines: Point[][], lines: Line[]) {
  const x0 = leaf.xUm;
  const x1 = leaf.xUm + leaf.widthUm;
  if ((leaf.kind === 'casement' || leaf.kind === 'door') && leaf.hinge) {
    const [hinge, far, inward] = leaf.hinge === 'left' ? [x0, x1, -1] : [x1, x0, 1];
    polylines.push([
      [hinge, 0],
      [far, h / 2],
      [hinge, h],
    ]);
    const handleX = far + inward * round(leaf.widthUm / 12);
    const reach = round(h / 16);
    lines.push({ from: [handleX, h / 2 - reach], to: [handleX, h / 2 + reach] });
  } else if (leaf.kind === 'sliding' && leaf.opens) {
    const centre = leaf.xUm + leaf.widthUm / 2;
    const i = round(Math.min(leaf.widthUm, h) / 5);
    const towards = leaf.opens === 'right' ? 1 : -1;
    const tip = centre + towards * i;
    const a = round(i / 3);
    lines.push({ from: [centre - towards * i, h / 2], to: [tip, h / 2] });
    polylines.push([
      [tip - towards * a, h / 2 - a],
      [tip, h / 2],
      [tip - towards * a, h / 2 + a],
    ]);
  }
}

export function drawingGeometry(view: DrawingView): Geometry {
  const w = view.widthUm;
  const h = view.heightUm;
  const o = round(Math.max(w, h) / 12);
  const s = round(Math.max(w, h) / 40);
  const c = round(o / 4);
  const boxW = w + o + 2 * s;
  const boxH = h + o + 2 * s;
  const polylines: Point[][] = [];
  const lines: Line[] = [];
  for (const leaf of view.leaves) leafSymbols(leaf, h, polylines, lines);
  lines.push(
    { from: [0, h + o], to: [w, h + o] },
    { from: [0, h + o - c], to: [0, h + o + c] },
    { from: [w, h + o - c], to: [w, h + o + c] },
    { from: [w + o, 0], to: [w + o, h] },
    { from: [w + o - c, 0], to: [w + o + c, 0] },
    { from: [w + o - c, h], to: [w + o + c, h] },
  );
  const percent = (x: number, y: number) => ({
    left: boxW > 0 ? (100 * (x + s)) / boxW : 50,
    top: boxH > 0 ? (100 * (y + s)) / boxH : 50,
  });
  return {
    viewBox: [-s, -s, boxW, boxH],
    offset: o,
    margin: s,
    tick: c,
    frame: { x: 0, y: 0, width: w, height: h },
    leaves: view.leaves.map((leaf) => ({ x: leaf.xUm, y: 0, width: leaf.widthUm, height: h })),
    polylines,
    lines,
    widthLabelAt: percent(w / 2, h + o),
    heightLabelAt: percent(w + o, h / 2),
  };
}
