// The print test page: the same sample sheet in French and in Arabic, one
// A4 page each, with the page footer in each section's language.
import { directionOf, translateIn, type Lang } from '../i18n';
import { pageRule } from '../documents/frame';
import { ReadySignal } from './PrintPages';

const ROWS = [
  { code: 'AL-4520', item: 'table.window', size: '1200 × 1400 mm', qty: 12 },
  { code: 'AL-7010', item: 'table.door', size: '900 × 2100 mm', qty: 4 },
];

function Drawing() {
  return (
    <svg className="print-drawing" viewBox="0 0 120 140" width="120" height="140" direction="ltr" aria-hidden>
      <rect x="5" y="5" width="110" height="130" fill="none" stroke="currentColor" strokeWidth="4" />
      <line x1="60" y1="5" x2="60" y2="135" stroke="currentColor" strokeWidth="2" />
      <text x="60" y="75" textAnchor="middle" fontFamily="IBM Plex Mono" fontSize="10" fill="currentColor">
        1200 × 1400
      </text>
    </svg>
  );
}

function Section({ lang }: { lang: Lang }) {
  const t = (key: string) => translateIn(lang, key);
  return (
    <section className={`print-section print-page-${lang}`} lang={lang} dir={directionOf(lang)}>
      <h1>{t('print.heading')}</h1>
      <p>{t('sample')}</p>
      <table className="data">
        <thead>
          <tr>
            <th>{t('table.code')}</th>
            <th>{t('table.item')}</th>
            <th>{t('table.size')}</th>
            <th className="num">{t('table.qty')}</th>
          </tr>
        </thead>
        <tbody>
          {ROWS.map((r) => (
            <tr key={r.code}>
              <td>
                <bdi dir="ltr" className="mono">
                  {r.code}
                </bdi>
              </td>
              <td>{t(r.item)}</td>
              <td>
                <bdi dir="ltr">{r.size}</bdi>
              </td>
              <td className="num">{r.qty}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h2>{t('print.drawing')}</h2>
      <Drawing />
    </section>
  );
}

const SECTIONS: Lang[] = ['fr', 'ar'];

export function PrintTestPage() {
  return (
    <div className="print">
      <style>{SECTIONS.map((l) => pageRule(l, `sample-${l} `)).join('\n')}</style>
      {SECTIONS.map((l) => (
        <Section key={l} lang={l} />
      ))}
      <ReadySignal />
    </div>
  );
}
