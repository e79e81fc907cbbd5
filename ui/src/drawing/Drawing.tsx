// The page's picture of one construction: a scalable front view with its
// dimension lines, drawn from the drawing view alone. Laid out left to right
// in every language: it shows the construction as seen from outside.
import { PenLine } from 'lucide-react';
import type { CSSProperties } from 'react';
import { useT, type Translate } from '../i18n';
import { localNumber } from '../i18n/numbers';
import { EmptyState } from '../widgets/controls';
import type { DrawingView } from '../client/workspace';
import { drawingGeometry, type Point } from './geometry';
import './drawing.css';

// On paper (`print`) the drawing leaves out what only the screen can act on,
// such as the hint of the key that sets the handing.
export type DrawingProps = { view: DrawingView | null; typology: string; schematic?: boolean; print?: boolean };

export function accessibleLabel(view: DrawingView, typology: string, t: Translate, lang: string): string {
  const params = view.accessibleParams ?? {};
  const values = { typology, width: localNumber(params.width ?? '', lang), height: localNumber(params.height ?? '', lang) };
  const handing = params.handing;
  if (handing === 'left' || handing === 'right') {
    return t('drawing.label_handed', { ...values, handing: t('drawing.hinge.' + handing) });
  }
  return t(view.accessibleLabelKey || 'drawing.label', values);
}

const points = (list: Point[]) => list.map(([x, y]) => `${x},${y}`).join(' ');

export function Drawing({ view, typology, schematic = false, print = false }: DrawingProps) {
  const { t, lang } = useT();
  if (!view) return <EmptyState icon={PenLine} title={t('drawing.empty')} body={t('drawing.emptyBody')} compact />;
  const g = drawingGeometry(view);
  const [, , boxW, boxH] = g.viewBox;
  const unit = schematic ? '' : ' mm';
  const label = accessibleLabel(view, typology, t, lang);
  return (
    <figure className="drawing">
      <div className="drawing-stage" dir="ltr">
        <div className="drawing-box" style={{ aspectRatio: `${boxW} / ${boxH}`, '--ratio': boxH > 0 ? boxW / boxH : 1 } as CSSProperties}>
          <svg role="img" aria-label={label} viewBox={g.viewBox.join(' ')} className="drawing-svg">
            <rect className="drawing-frame" {...g.frame} />
            {g.leaves.map((r, i) => (
              <rect key={i} className="drawing-leaf" {...r} />
            ))}
            {g.polylines.map((p, i) => (
              <polyline key={i} className="drawing-symbol" points={points(p)} />
            ))}
            {g.lines.map((l, i) => (
              <line key={i} className="drawing-line" x1={l.from[0]} y1={l.from[1]} x2={l.to[0]} y2={l.to[1]} />
            ))}
          </svg>
          {/* Physical places: the height label is written upright, where
              logical sides would turn with it. */}
          <span aria-hidden className="drawing-label width" style={{ left: `${g.widthLabelAt.left}%`, top: `${g.widthLabelAt.top}%` }}>
            {localNumber(view.widthLabel, lang) + unit}
          </span>
          <span aria-hidden className="drawing-label height" style={{ left: `${g.heightLabelAt.left}%`, top: `${g.heightLabelAt.top}%` }}>
            {localNumber(view.heightLabel, lang) + unit}
          </span>
        </div>
      </div>
      <figcaption className="drawing-notes">
        <span className="drawing-seen">{t('drawing.seen')}</span>
        {view.handedMissing && !print && (
          <span role="status" className="drawing-warning">
            {t('drawing.handedMissing')}
          </span>
        )}
      </figcaption>
    </figure>
  );
}
