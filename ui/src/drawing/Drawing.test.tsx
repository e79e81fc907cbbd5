import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import type { DrawingView, LeafView } from '../client/workspace';
import { Drawing } from './Drawing';
import { drawingGeometry } from './geometry';

afterEach(cleanup);

const leaf = (over: Partial<LeafView>): LeafView => ({ xUm: 0, widthUm: 1200000, kind: 'fixed', hinge: null, opens: null, ...over });
const view = (leaves: LeafView[], over: Partial<DrawingView> = {}): DrawingView => ({
  widthUm: 1200000,
  heightUm: 1400000,
  widthLabel: '1200',
  heightLabel: '1400',
  leaves,
  handedMissing: false,
  accessibleLabelKey: 'drawing.label',
  accessibleParams: { typology: 'casement_1', width: '1200', height: '1400' },
  ...over,
});

describe('the drawing geometry', () => {
  it('sets the dimension offset, margin and ticks from the larger side', () => {
    const g = drawingGeometry(view([leaf({})]));
    expect([g.offset, g.margin, g.tick]).toEqual([116667, 35000, 29167]);
    expect(g.viewBox).toEqual([-35000, -35000, 1200000 + 116667 + 70000, 1400000 + 116667 + 70000]);
  });

  it('draws a left-hinged casement with its apex on the right edge and the handle just inside it', () => {
    const g = drawingGeometry(view([leaf({ kind: 'casement', hinge: 'left' })]));
    expect(g.polylines).toEqual([
      [
        [0, 0],
        [1200000, 700000],
        [0, 1400000],
      ],
    ]);
    expect(g.lines[0]).toEqual({ from: [1100000, 700000 - 87500], to: [1100000, 700000 + 87500] });
  });

  it('draws a sliding leaf’s arrow towards its opening side, and nothing for a fixed leaf or no side', () => {
    const g = drawingGeometry(view([leaf({ widthUm: 600000, kind: 'sliding', opens: 'left' })]));
    // i = round(min(600000, 1400000) / 5) = 120000, a = 40000; tip at 300000 − 120000.
    expect(g.lines[0]).toEqual({ from: [420000, 700000], to: [180000, 700000] });
    expect(g.polylines[0]).toEqual([
      [220000, 660000],
      [180000, 700000],
      [220000, 740000],
    ]);
    for (const l of [leaf({ kind: 'sliding', opens: null }), leaf({ kind: 'fixed' }), leaf({ kind: 'door', hinge: null })]) {
      const plain = drawingGeometry(view([l]));
      expect(plain.polylines).toEqual([]);
      expect(plain.lines).toHaveLength(6);
    }
  });
});

describe('the drawing', () => {
  it('shows the empty state without a view', () => {
    setLanguage('en');
    render(<Drawing view={null} typology="x" />);
    expect(screen.getByText('No drawing')).toBeTruthy();
    expect(screen.getByText('Enter width and height.')).toBeTruthy();
  });

  it('labels the picture, adds the unit unless schematic, and warns of a missing handing', () => {
    setLanguage('en');
    const { rerender } = render(<Drawing view={view([leaf({})], { handedMissing: true })} typology="Single casement" />);
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Single casement, 1200 × 1400 mm');
    expect(screen.getByText('1200 mm')).toBeTruthy();
    expect(screen.getByText('Set the handing (H) to show the opening.')).toBeTruthy();
    rerender(
      <Drawing
        view={view([leaf({ kind: 'casement', hinge: 'right' })], { accessibleParams: { typology: 't', width: '1200', height: '1400', handing: 'right' } })}
        typology="Single casement"
        schematic
      />,
    );
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Single casement, 1200 × 1400 mm, hinge right');
    expect(screen.getByText('1200')).toBeTruthy();
    expect(screen.queryByText('Set the handing (H) to show the opening.')).toBeNull();
  });
});
