// What the marks of a bar drawing mean: piece, saw cut, trim, scrap, offcut.
import { useT } from '../i18n';

const HATCH = [-6, 2.485, 10.97, 19.455];

function Swatch({ item }: { item: 'piece' | 'kerf' | 'trim' | 'scrap' | 'offcut' }) {
  return (
    <svg className={`bar-swatch bar-swatch-${item}`} width="20" height="12" viewBox="0 0 20 12" aria-hidden>
      {item === 'piece' && <rect className="bar-piece-shape" x="1" y="1" width="18" height="10" vectorEffect="non-scaling-stroke" />}
      {item === 'kerf' && <line className="bar-kerf" x1="10" y1="0" x2="10" y2="12" strokeWidth="1" />}
      {item === 'offcut' && <rect className="bar-offcut-shape" x="1" y="1" width="18" height="10" />}
      {(item === 'trim' || item === 'scrap') && (
        <g transform={item === 'trim' ? 'translate(20 0) scale(-1 1)' : undefined}>
          <rect className="bar-hatch-ground" x="1" y="1" width="18" height="10" />
          {/* 45° lines 8.485 units apart across the 18 × 10 box. */}
          {HATCH.map((start) => (
            <line key={start} className="bar-hatch-line" x1={start + 1} y1="11" x2={start + 11} y2="1" />
          ))}
        </g>
      )}
    </svg>
  );
}

export function BarLegend() {
  const { t } = useT();
  const items = ['piece', 'kerf', 'trim', 'scrap', 'offcut'] as const;
  return (
    <ul className="bar-legend" aria-label={t('bars.legend.title')}>
      {items.map((item) => (
        <li key={item}>
          <Swatch item={item} />
          <span>{t('bars.legend.' + item)}</span>
        </li>
      ))}
    </ul>
  );
}
