// One bar of a cutting plan: its head, an exact drawing of its stretches
// (pieces, saw cuts, trims, scrap and the offcut it leaves), a note per
// stretch that is not a piece, and the table of its pieces.
//
// The drawing always runs from the bar's start at the left, as the saw
// meets it; only the words around it follow the reading direction.

import { isolate } from '../client/errors';
import { directionOf, useT } from '../i18n';
import { localNumber } from '../i18n/numbers';
import { Rich } from '../i18n/Rich';
import { Num } from '../widgets/controls';
import {
  BAR_BOTTOM,
  BAR_TOP,
  HEIGHT,
  LABEL,
  WIDTH,
  coord,
  endOf,
  hatchPath,
  milli,
  piecePoints,
  place,
  scaleLength,
  slant,
} from './geometry';
import type { BarView, SegmentView } from '../client/bars';

const MARKERS = { c: Num };
const Y = (units: number) => String(units);

export function BarDrawing({ bar }: { bar: BarView }) {
  const { t, lang } = useT();
  const n = (text: string) => localNumber(text, lang);
  const dir = directionOf(lang);
  const scale = scaleLength(bar.lengthUm);
  const pieces = bar.segments.filter((s) => s.kind === 'piece' && s.piece);
  const notes = bar.segments.filter((s) => s.kind === 'start_trim' || s.kind === 'scrap' || s.kind === 'offcut');
  const title = t('bars.bar', { n: bar.number });

  return (
    <figure className="bar" data-bar={bar.number}>
      <figcaption className="bar-head">
        <span className="bar-title">{title}</span>
        <span className="bar-source">
          {bar.source.kind === 'offcut' ? (
            <>
              {t('bars.sourceOffcut')} <Num>{bar.source.code ?? ''}</Num>
            </>
          ) : (
            t('bars.sourceNew')
          )}
          {' · '}
          <Num>{n(bar.lengthMm) + ' ' + t('units.mm')}</Num>
        </span>
      </figcaption>
      <svg
        className="bar-svg"
        role="img"
        aria-label={t('bars.aria', { n: bar.number, length: isolate(n(bar.lengthMm)), pieces: pieces.length })}
        viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
        preserveAspectRatio="xMidYMid meet"
        style={{ direction: 'ltr' }}
      >
        {bar.segments.map((segment, i) => (
          <Segment key={i} segment={segment} scale={scale} dir={dir} lang={lang} />
        ))}
      </svg>
      {notes.length > 0 && (
        <ul className="bar-notes">
          {notes.map((s, i) => (
            <li key={i}>
              {s.kind === 'offcut' ? (
                <Rich k="bars.notes.offcut" values={{ code: s.offcut?.code ?? '', length: n(s.lenMm) }} markers={MARKERS} />
              ) : (
                <Rich k={s.kind === 'start_trim' ? 'bars.notes.trim' : 'bars.notes.scrap'} values={{ length: n(s.lenMm) }} markers={MARKERS} />
              )}
            </li>
          ))}
        </ul>
      )}
      {pieces.length > 0 && (
        <table className="bar-table" aria-label={title}>
          <thead>
            <tr>
              <th scope="col">{t('bars.table.n')}</th>
              <th scope="col">{t('bars.table.position')}</th>
              <th scope="col">{t('bars.table.role')}</th>
              <th scope="col" className="num-col">
                {t('bars.table.length')}
              </th>
              <th scope="col">{t('bars.table.angles')}</th>
            </tr>
          </thead>
          <tbody>
            {pieces.map((s, i) => (
              <tr key={i}>
                <td>
                  <Num>{s.piece!.n}</Num>
                </td>
                <td>
                  <bdi dir="ltr">{s.piece!.position}</bdi>
                </td>
                <td>{s.piece!.role}</td>
                <td className="num-col">
                  <Num>{n(s.lenMm)}</Num>
                </td>
                <td>
                  <Num>{n(`${s.piece!.startAngle}° / ${s.piece!.endAngle}°`)}</Num>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </figure>
  );
}

function Segment({
  segment,
  scale,
  dir,
  lang,
}: {
  segment: SegmentView;
  scale: bigint;
  dir: 'ltr' | 'rtl';
  lang: string;
}) {
  const { t } = useT();
  const p = place(segment, scale);
  const x = coord(p.x);
  const drawn = coord(p.drawn);
  const c = coord(p.centre);
  const height = Y(BAR_BOTTOM - BAR_TOP);

  if (segment.kind === 'piece') {
    const piece = segment.piece;
    if (!piece) return null;
    const start = endOf(piece.startAngle);
    const end = endOf(piece.endAngle);
    const s = slant(p);
    return (
      <g className="bar-piece" data-n={piece.n}>
        <polygon points={piecePoints(p, start, end)} vectorEffect="non-scaling-stroke" />
        {p.w >= LABEL.number && (
          <text x={c} y="35" fontSize="14" textAnchor="middle" className="bar-label bar-label-n">
            {piece.n}
          </text>
        )}
        {p.w >= LABEL.details && (
          <text x={c} y="52" fontSize="13" textAnchor="middle" className="bar-label">
            {`${piece.position} · ${localNumber(segment.lenMm, lang)}`}
          </text>
        )}
        {p.w >= LABEL.angles && start !== 'square' && (
          <text x={coord(p.x + s + milli(2))} y="12" fontSize="13" textAnchor="start" className="bar-label bar-angle">
            {localNumber(piece.startAngle, lang) + '°'}
          </text>
        )}
        {p.w >= LABEL.angles && end !== 'square' && (
          <text x={coord(p.x + p.drawn - s - milli(2))} y="12" fontSize="13" textAnchor="end" className="bar-label bar-angle">
            {localNumber(piece.endAngle, lang) + '°'}
          </text>
        )}
      </g>
    );
  }
  if (segment.kind === 'kerf') {
    return (
      <line className="bar-kerf" x1={c} y1={Y(BAR_TOP)} x2={c} y2={Y(BAR_BOTTOM)} vectorEffect="non-scaling-stroke" />
    );
  }
  if (segment.kind === 'offcut') {
    const ref = segment.offcut;
    const tag =
      ref && p.w >= LABEL.offcutLong
        ? t('bars.offcutToStock', { code: isolate(ref.code) })
        : p.w >= LABEL.tag && p.w < LABEL.offcutLong
          ? t('bars.offcutShort')
          : null;
    return (
      <g className="bar-offcut" data-provisional={ref?.provisional ? 'true' : undefined}>
        <rect x={x} y={Y(BAR_TOP)} width={drawn} height={height} vectorEffect="non-scaling-stroke" />
        {tag && (
          <text x={c} y="43" fontSize="13" textAnchor="middle" style={{ direction: dir }} className="bar-label">
            {tag}
          </text>
        )}
      </g>
    );
  }
  // Trims and scrap: hatched waste.
  const trim = segment.kind === 'start_trim';
  return (
    <g className={trim ? 'bar-trim' : 'bar-scrap'}>
      <rect className="bar-hatch-ground" x={x} y={Y(BAR_TOP)} width={drawn} height={height} />
      <path className="bar-hatch" d={hatchPath(p.x, p.drawn, trim ? -1 : 1)} />
      {p.w >= LABEL.tag && (
        <text x={c} y="43" fontSize="13" textAnchor="middle" style={{ direction: dir }} className="bar-label bar-halo">
          {t(trim ? 'bars.trim' : 'bars.scrap')}
        </text>
      )}
    </g>
  );
}

