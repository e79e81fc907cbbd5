// The workshop pack on A4: up to five documents in their fixed order, each
// one table whose head and foot repeat on every page it fills. Every value
// arrives as text from the program and is printed exactly as received.
import type { ReactNode } from 'react';
import { BarDiagram } from '../../bars/BarDiagram';
import { BarLegend } from '../../bars/BarLegend';
import type { BarView } from '../../client/bars';
import type {
  AccessoryGroup,
  ConstructionSheet,
  CutGroup,
  PackDocument as PackKind,
  PackGroupBars,
  PackHeader,
  PackView,
  SheetLine,
} from '../../client/documents';
import { Drawing, accessibleLabel } from '../../drawing/Drawing';
import { useT, type Translate } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { Rich } from '../../i18n/Rich';
import { PrintDocumentFrame } from '../frame';
import { Ltr, Num } from '../../widgets/controls';
import './pack.css';

export const PACK_DOCUMENT_ORDER: PackKind[] = ['cut_list', 'bars', 'glass', 'accessories', 'constructions'];
export const SHEETS_PER_PAGE = 6;

const MARKERS = { c: Num };
const SEP = ' · ';
const isolate = (text: string) => `\u2066${text}\u2069`;

type Finding = { code: string; params?: Record<string, unknown> | null };

// A finding's message in the document's language: the cutting message of
// its code, else its issue message, else the code itself.
export function packIssueMessage(t: Translate, finding: Finding): string {
  const params = Object.fromEntries(
    Object.entries(finding.params ?? {}).map(([name, value]) => [name, isolate(value == null ? '' : String(value))]),
  );
  for (const key of ['screens.cutting.opt.' + finding.code, 'issues.' + finding.code]) {
    const text = t(key, params);
    if (text !== key) return text;
  }
  return finding.code;
}

// A section of the wrong shape fails the render, so the job fails with why.
function list<T>(value: unknown, what: string): T[] {
  if (!Array.isArray(value)) throw new Error(`${what} is not a list`);
  return value as T[];
}

function join(parts: ReactNode[], separator: ReactNode = SEP): ReactNode[] {
  return parts.flatMap((part, i) => (i === 0 ? [part] : [<span key={`s${i}`}>{separator}</span>, part]));
}

function colourText(t: Translate, colour: string | null | undefined): string {
  return colour ? colour : t('screens.cutting.colourNone');
}

function DocHeader({ kind, header }: { kind: PackKind; header: PackHeader }) {
  const { t, lang } = useT();
  const s = header.settings;
  return (
    <div className="pack-doc-head">
      <h1>{t('pack.doc.' + kind)}</h1>
      <p>
        {t('pack.customer')}: {header.customer}
        {SEP}
        {t('pack.project')}: {header.project}
        {header.reference ? (
          <>
            {SEP}
            {t('pack.reference')}: <Num>{header.reference}</Num>
          </>
        ) : null}
      </p>
      <p>
        {t('pack.plan')} <Num>{header.planId}</Num>
        {SEP}
        {header.released ? (
          <>
            {t('pack.released')} <Num>{header.releasedAt}</Num>
          </>
        ) : (
          t('pack.draft')
        )}
        {SEP}
        {t('pack.printed')} <Num>{header.printedAt}</Num>
      </p>
      {kind === 'cut_list' && (
        <p>
          {join(
            (
              [
                ['settings.kerf', s.kerf],
                ['settings.startTrim', s.startTrim],
                ['settings.endTrim', s.endTrim],
                ['settings.minOffcut', s.minOffcut],
              ] as const
            ).map(([key, value]) => (
              <span key={key}>
                {t(key)} <Num>{`${localNumber(value, lang)} ${t('units.mm')}`}</Num>
              </span>
            )),
          )}
        </p>
      )}
      {header.outOfDate && <p className="warning">{t('pack.outOfDate')}</p>}
      {kind === 'bars' && <BarLegend />}
    </div>
  );
}

function DocFooter({ header }: { header: PackHeader }) {
  const { t } = useT();
  const systems = header.systems ?? [];
  return (
    <div className="pack-doc-foot">
      {header.unvalidated && (
        <p className="warning">{t(header.exampleData ? 'pack.unvalidated' : 'screens.workspace.catalogueUnvalidated')}</p>
      )}
      <p>
        {systems.length > 0 && (
          <>
            {t('pack.catalogue')}: <Ltr>{systems.map((sys) => `${sys.name} ${sys.revision}`).join(', ')}</Ltr>
            {SEP}
          </>
        )}
        {t('pack.engine')} <Num>{header.engineVersion}</Num>
        {SEP}
        {t('pack.optimizer')} <Num>{header.optimizerVersion}</Num>
      </p>
    </div>
  );
}

type Excluded = { id: number; code: string; status: string; firstIssue?: Finding | null };
type Refused = { profileCode: string; colour: string; errors: Finding[] };

function Cover({ cover }: { cover: PackView['cover'] }) {
  const { t } = useT();
  const excluded = list<Excluded>(cover.excluded, 'cover.excluded');
  const refused = list<Refused>(cover.refused, 'cover.refused');
  if (excluded.length === 0 && refused.length === 0) return null;
  return (
    <div className="pack-cover">
      {excluded.length > 0 && (
        <>
          <h2>{t('pack.cover.excluded')}</h2>
          <ul>
            {excluded.map((e, i) => (
              <li key={i}>
                {t('screens.cutting.excludedItem', { code: isolate(e.code), status: t('screens.status.' + e.status) })}.
                {e.firstIssue ? ` ${packIssueMessage(t, e.firstIssue)}` : null}
              </li>
            ))}
          </ul>
        </>
      )}
      {refused.length > 0 && (
        <>
          <h2>{t('pack.cover.refused')}</h2>
          <ul>
            {refused.map((r, i) => (
              <li key={i}>
                <Ltr>{r.profileCode}</Ltr> {colourText(t, r.colour)}:{' '}
                {list<Finding>(r.errors, 'errors')
                  .map((e) => packIssueMessage(t, e))
                  .join(' ')}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

function GroupHeading({ code, name, colour }: { code: string; name: string; colour: string }) {
  const { t } = useT();
  return (
    <h2>
      <Ltr>{`${code} ${name}`}</Ltr>
      {SEP}
      {colourText(t, colour)}
    </h2>
  );
}

function Indicators({ group }: { group: CutGroup }) {
  const { t, lang } = useT();
  const n = (text: string) => localNumber(text, lang);
  if (group.refused) return <p>{t('screens.cutting.qualityRefused')}</p>;
  const k = group.kpi;
  const bars = join(
    k.newBars.map((b, i) => <Rich key={i} k="screens.cutting.barLine" values={{ length: n(b.lengthMm), count: b.count }} markers={MARKERS} />),
  );
  const parts: ReactNode[] = [
    <span key="buy">
      {t('screens.cutting.barsToBuy')}: {bars}
    </span>,
    <Rich key="yield" k="screens.cutting.groupYield" values={{ pct: n(k.yieldPct) }} markers={MARKERS} />,
    <span key="used">
      {t('screens.cutting.offcutsUsed')}: <Num>{k.offcutsUsed}</Num>
    </span>,
    <span key="produced">
      {t('screens.cutting.offcutsProduced')}: <Num>{k.offcutsProduced}</Num>
    </span>,
    <span key="bound">
      {t('screens.cutting.lowerBound')}:{' '}
      <Rich k="screens.cutting.lowerBoundValue" values={{ bars: k.lowerBoundBars, length: n(k.lowerBoundMm) }} markers={MARKERS} />
    </span>,
    k.gap ? (
      <Rich key="gap" k="screens.cutting.qualityGap" values={{ bars: k.gap.bars, length: n(k.gap.lengthMm) }} markers={MARKERS} />
    ) : (
      <span key="gap">{t('screens.cutting.qualityProven')}</span>
    ),
  ];
  if (k.angled) parts.push(<span key="angled">{t('screens.cutting.geometry')}</span>);
  return <p className="pack-kpi">{join(parts)}</p>;
}

// A label key and whether the column holds numbers (aligned to the end,
// each plain value a left-to-right isolate with the language's decimal
// mark; a cell that mixes a number and a word isolates and marks its number
// itself).
export type Column = [string, boolean];

export function PackTable({ columns, rows, foot, className = '' }: { columns: Column[]; rows: ReactNode[][]; foot?: ReactNode; className?: string }) {
  const { t, lang } = useT();
  return (
    <table className={`pack-table ${className}`}>
      <thead>
        <tr>
          {columns.map(([key, num]) => (
            <th key={key} className={num ? 'num' : undefined}>
              {t(key)}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((cells, i) => (
          <tr key={i}>
            {cells.map((cell, j) => (
              <td key={j} className={columns[j][1] ? 'num' : undefined}>
                {columns[j][1] && typeof cell === 'string' ? (
                  <Num>{localNumber(cell, lang)}</Num>
                ) : columns[j][1] && typeof cell === 'number' ? (
                  <Num>{cell}</Num>
                ) : (
                  cell
                )}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
      {foot}
    </table>
  );
}

const CUT_COLUMNS: Column[] = [
  ['pack.col.position', false],
  ['pack.col.role', false],
  ['pack.col.qty', true],
  ['pack.col.length', true],
  ['pack.col.angles', false],
  ['pack.col.convention', false],
];
const GLASS_COLUMNS: Column[] = [
  ['pack.col.position', false],
  ['pack.col.role', false],
  ['pack.col.qty', true],
  ['pack.col.width', true],
  ['pack.col.height', true],
  ['pack.col.glazing', false],
];
const GLASS_TOTAL_COLUMNS: Column[] = [
  ['pack.col.width', true],
  ['pack.col.height', true],
  ['pack.col.qty', true],
];
const ACCESSORY_COLUMNS: Column[] = [
  ['pack.col.position', false],
  ['pack.col.role', false],
  ['pack.col.qty', true],
  ['pack.col.each', true],
  ['pack.col.total', true],
];
const LINE_COLUMNS: Column[] = [
  ['pack.col.role', false],
  ['screens.workspace.manual.article', false],
  ['pack.col.size', true],
  ['pack.col.qty', true],
];

type GlassRow = NonNullable<PackView['glass']>['rows'][number];
type GlassTotal = NonNullable<PackView['glass']>['totals'][number];

function CutList({ groups }: { groups: CutGroup[] }) {
  const { t, lang } = useT();
  return (
    <>
      {groups.map((g, i) => (
        <section key={i} className="pack-section">
          <GroupHeading code={g.profileCode} name={g.profileName} colour={g.colour} />
          <Indicators group={g} />
          {!g.refused && (
            <PackTable
              columns={CUT_COLUMNS}
              rows={list<CutGroup['rows'][number]>(g.rows, 'rows').map((r) => [
                <Num key="p">{r.position}</Num>,
                r.role,
                r.quantity,
                r.length,
                <Num key="a">{localNumber(`${r.startAngle}° / ${r.endAngle}°`, lang)}</Num>,
                t('screens.workspace.convention_' + r.convention),
              ])}
              foot={
                <tfoot>
                  <tr>
                    <td colSpan={2}>{t('pack.cuts')}</td>
                    <td className="num">
                      <Num>{g.cuts}</Num>
                    </td>
                    <td />
                    <td />
                    <td />
                  </tr>
                </tfoot>
              }
            />
          )}
        </section>
      ))}
    </>
  );
}

function Bars({ groups }: { groups: PackGroupBars[] }) {
  return (
    <>
      {groups.map((g, i) => (
        <section key={i} className="pack-section">
          <GroupHeading code={g.profileCode} name={g.profileName} colour={g.colour} />
          <BarDiagram bars={list<BarView>(g.bars, 'bars')} print legend={false} />
        </section>
      ))}
    </>
  );
}

function Glass({ glass }: { glass: NonNullable<PackView['glass']> }) {
  const { t } = useT();
  return (
    <>
      <section className="pack-section">
        <PackTable
          columns={GLASS_COLUMNS}
          rows={list<GlassRow>(glass.rows, 'glass.rows').map((r) => [<Num key="p">{r.position}</Num>, r.role, r.quantity, r.width, r.height, r.glazing])}
        />
      </section>
      <section className="pack-section">
        <h2>{t('pack.totals')}</h2>
        <PackTable
          className="pack-table--narrow"
          columns={GLASS_TOTAL_COLUMNS}
          rows={list<GlassTotal>(glass.totals, 'glass.totals').map((r) => [r.width, r.height, r.quantity])}
        />
      </section>
    </>
  );
}

function Accessories({ groups }: { groups: AccessoryGroup[] }) {
  const { t, lang } = useT();
  return (
    <>
      {groups.map((g, i) => {
        const byLength = g.unit === 'length';
        const total = (v: string) => (byLength ? `${v} ${t('pack.metres')}` : v);
        const each = (v: string) => (byLength ? `${v} ${t('units.mm')}` : v);
        return (
          <section key={i} className="pack-section">
            <h2>
              <Ltr>{g.code}</Ltr> {g.name}
              {SEP}
              {t('pack.col.total')}: <Num>{localNumber(total(g.total), lang)}</Num>
            </h2>
            <PackTable
              columns={ACCESSORY_COLUMNS}
              rows={list<AccessoryGroup['rows'][number]>(g.rows, 'rows').map((r) => [
                <Num key="p">{r.position}</Num>,
                r.role,
                r.quantity,
                each(r.each),
                total(r.total),
              ])}
            />
          </section>
        );
      })}
    </>
  );
}

type Sheet = ConstructionSheet;

function handingText(t: Translate, handing: string): string {
  if (handing === 'left') return t('screens.workspace.handingLeft');
  if (handing === 'right') return t('screens.workspace.handingRight');
  return handing;
}

function lineSize(line: SheetLine): string {
  if (line.kind === 'glass') {
    if (!line.width && !line.height) return '';
    return `${line.width ?? ''} × ${line.height ?? ''}`;
  }
  return line.length ?? '';
}

function SheetBlock({ sheet }: { sheet: Sheet }) {
  const { t, lang } = useT();
  const facts: [string, ReactNode][] = [];
  if (sheet.width && sheet.height) facts.push(['pack.col.size', <Num key="size">{localNumber(`${sheet.width} × ${sheet.height}`, lang)}</Num>]);
  if (sheet.colour) facts.push(['pack.col.colour', sheet.colour]);
  if (sheet.handing) facts.push(['pack.col.handing', handingText(t, sheet.handing)]);
  if (sheet.glazing) facts.push(['pack.col.glazing', sheet.glazing]);
  if (sheet.notes) facts.push(['pack.col.notes', sheet.notes]);
  const lines = sheet.lines ? list<SheetLine>(sheet.lines, 'lines') : null;
  return (
    <div className="pack-sheet">
      <div className="pack-sheet-text">
        <h2>
          <Ltr>{sheet.code}</Ltr>
          {SEP}
          {lines ? t('screens.workspace.manual.name') : sheet.typology}
          {SEP}
          {t('pack.col.qty')} <Num>{sheet.quantity}</Num>
        </h2>
        {facts.length > 0 && (
          <dl className="pack-facts">
            {facts.map(([label, value]) => (
              <div key={label}>
                <dt>{t(label)}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
        )}
      </div>
      {sheet.drawing && (
        <div className="pack-sheet-drawing" aria-label={accessibleLabel(sheet.drawing, sheet.typology ?? '', t, lang)}>
          <Drawing view={sheet.drawing} typology={sheet.typology ?? ''} print />
        </div>
      )}
      {lines && (
        <PackTable
          className="pack-sheet-lines"
          columns={LINE_COLUMNS}
          rows={lines.map((line) => [
            line.label ? line.label : `${t('screens.workspace.manual.kind.' + line.kind)} ${line.n}`,
            line.article ? (
              <>
                <Ltr>{line.article.code}</Ltr> {line.article.name}
              </>
            ) : null,
            lineSize(line),
            line.quantity,
          ])}
        />
      )}
    </div>
  );
}

function Constructions({ sheets }: { sheets: Sheet[] }) {
  const runs: Sheet[][] = [];
  for (let i = 0; i < sheets.length; i += SHEETS_PER_PAGE) runs.push(sheets.slice(i, i + SHEETS_PER_PAGE));
  return (
    <>
      {runs.map((run, i) => (
        <div key={i} className="pack-sheet-run">
          {run.map((sheet, j) => (
            <SheetBlock key={j} sheet={sheet} />
          ))}
        </div>
      ))}
    </>
  );
}

function DocBody({ kind, pack }: { kind: PackKind; pack: PackView }) {
  switch (kind) {
    case 'cut_list':
      return pack.cutList ? <CutList groups={list<CutGroup>(pack.cutList, 'cutList')} /> : null;
    case 'bars':
      return pack.bars ? <Bars groups={list<PackGroupBars>(pack.bars, 'bars')} /> : null;
    case 'glass':
      return pack.glass ? <Glass glass={pack.glass} /> : null;
    case 'accessories':
      return pack.accessories ? <Accessories groups={list<AccessoryGroup>(pack.accessories, 'accessories')} /> : null;
    case 'constructions':
      return pack.constructions ? <Constructions sheets={list<Sheet>(pack.constructions, 'constructions')} /> : null;
  }
}

function PackBody({ pack }: { pack: PackView }) {
  const kinds = PACK_DOCUMENT_ORDER.filter((kind) => pack.documents.includes(kind));
  return (
    <>
      {kinds.map((kind, i) => (
        <table key={kind} className="pack-doc" data-doc={kind}>
          <thead>
            <tr>
              <td>
                <DocHeader kind={kind} header={pack.header} />
              </td>
            </tr>
          </thead>
          <tfoot>
            <tr>
              <td>
                <DocFooter header={pack.header} />
              </td>
            </tr>
          </tfoot>
          <tbody>
            <tr>
              <td>
                {i === 0 && <Cover cover={pack.cover} />}
                <DocBody kind={kind} pack={pack} />
              </td>
            </tr>
          </tbody>
        </table>
      ))}
    </>
  );
}

export function PackDocument({ pack }: { pack: PackView }) {
  return (
    <PrintDocumentFrame lang={pack.language} testId="pack-document">
      <PackBody pack={pack} />
    </PrintDocumentFrame>
  );
}
