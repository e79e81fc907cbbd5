// An issued quote on A4 as its customer reads it: the workshop's head with
// its logo, the quote's number, date, customer and project, one row per
// quoted line with its drawing and components when the quote shows them,
// and the totals; the workshop's footer closes every page. Every value
// arrives as text from the frozen quote and is printed as received.
import type { ReactNode } from 'react';
import type { Amount } from '../../client/costing';
import type { DevisComponent, DevisPrintData, PrintLine, PrintTotals } from '../../client/quotes';
import type { DrawingView } from '../../client/workspace';
import { Drawing } from '../../drawing/Drawing';
import { useT } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { PrintDocumentFrame } from '../frame';
import { quoteLineName } from './lineName';
import { Num } from '../../widgets/controls';
import { MixedText, MultiLineText } from '../../widgets/MixedText';
import '../pack/pack.css';
import './quote.css';

const SEP = ' · ';

// A section of the wrong shape fails the render, so the job fails with why.
function list<T>(value: unknown, what: string): T[] {
  if (!Array.isArray(value)) throw new Error(`${what} is not a list`);
  return value as T[];
}

const filled = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function QuoteHead({ doc }: { doc: DevisPrintData }) {
  const { t } = useT();
  const { customer, project } = doc;
  return (
    <div className="devis-head" data-testid="devis-head">
      <div className="devis-head__workshop">
        {filled(doc.logo) && <img className="devis-logo" src={doc.logo} alt="" />}
        {filled(doc.header) && (
          <div className="devis-text">
            <MultiLineText text={doc.header} />
          </div>
        )}
      </div>
      <div className="devis-head__quote">
        <h1>
          {t('printDoc.devis')} <Num>{doc.number}</Num>
        </h1>
        <dl className="pack-facts devis-facts">
          <Fact label={t('printDoc.date')}>
            <Num>{doc.issuedDisplay}</Num>
          </Fact>
          <Fact label={t('printDoc.customer')}>
            <MixedText text={customer.name} />
            {filled(customer.phone) && (
              <div>
                <Num>{customer.phone}</Num>
              </div>
            )}
            {filled(customer.address) && (
              <div className="devis-address">
                <MixedText text={customer.address} />
              </div>
            )}
          </Fact>
          <Fact label={t('printDoc.project')}>
            <MixedText text={project.name} />
          </Fact>
          {filled(project.reference) && <Fact label={t('printDoc.reference')}>{project.reference}</Fact>}
          {filled(doc.variant) && <Fact label={t('printDoc.variant')}>{doc.variant}</Fact>}
        </dl>
      </div>
    </div>
  );
}

function componentText(c: DevisComponent, mm: string, lang: string): string {
  let text = `${c.code} ${c.name}`;
  if (c.count !== null && c.count !== undefined) text += ` \u00d7${c.count}`;
  if (filled(c.length)) text += ` ${localNumber(c.length, lang)} ${mm}`;
  return text;
}

function LineItem({ line, doc }: { line: PrintLine; doc: DevisPrintData }) {
  const { t, lang } = useT();
  const glass = line.glass ? line.glass.name : line.glazing;
  const components = list<DevisComponent>(line.components, 'components');
  const drawing = doc.showDrawing && line.drawing ? (line.drawing as DrawingView) : null;
  const named = quoteLineName(line, t);
  const name = named ?? line.label;
  return (
    <>
      <strong className="devis-title">
        <MixedText text={name} />
        {named !== null && (
          <>
            {SEP}
            <bdi dir="ltr">{line.label}</bdi>
          </>
        )}
      </strong>
      {filled(line.size) && (
        <div>
          <Num>{localNumber(line.size, lang)}</Num>
        </div>
      )}
      {line.glassNotIncluded ? (
        <div>{t('printDoc.glassNotIncluded')}</div>
      ) : (
        filled(glass) && (
          <div>
            {t('printDoc.glass')}: {glass}
          </div>
        )
      )}
      {doc.showComponents && components.length > 0 && (
        <div className="devis-parts">
          {t('printDoc.components')}:{' '}
          {components.map((c, i) => (
            <span key={i}>
              {i > 0 && SEP}
              <bdi dir="ltr">{componentText(c, t('units.mm'), lang)}</bdi>
            </span>
          ))}
        </div>
      )}
      {drawing && (
        <div className="devis-drawing">
          <Drawing view={drawing} typology={name} schematic print />
        </div>
      )}
    </>
  );
}

function QuoteLines({ doc }: { doc: DevisPrintData }) {
  const { t } = useT();
  const lines = list<PrintLine>(doc.lines, 'lines');
  return (
    <table className="pack-table devis-lines" data-testid="devis-lines">
      <colgroup>
        <col className="devis-col-qty" />
        <col />
        <col className="devis-col-money" />
        <col className="devis-col-money" />
      </colgroup>
      <thead>
        <tr>
          <th className="num">{t('printDoc.qty')}</th>
          <th>{t('printDoc.item')}</th>
          <th className="num">{t('printDoc.unitPrice')}</th>
          <th className="num">{t('printDoc.total')}</th>
        </tr>
      </thead>
      {lines.map((line, i) => (
        <tbody key={i} className="devis-line" data-testid="devis-line">
          <tr>
            <td className="num">
              <Num>{line.quantity}</Num>
            </td>
            <td className="devis-item">
              <LineItem line={line} doc={doc} />
            </td>
            <td className="num">
              <Num>{line.unitPrice.text}</Num>
            </td>
            <td className="num">
              <Num>{line.total.text}</Num>
            </td>
          </tr>
        </tbody>
      ))}
    </table>
  );
}

function TotalRow({ label, amount, className }: { label: ReactNode; amount: Amount; className?: string }) {
  return (
    <tr className={className}>
      <td>{label}</td>
      <td className="num">
        <Num>{amount.text}</Num>
      </td>
    </tr>
  );
}

function QuoteTotals({ totals }: { totals: PrintTotals }) {
  const { t } = useT();
  const discounted = totals.discountBp > 0;
  return (
    <table className="pack-table devis-totals" data-testid="devis-totals">
      <tbody>
        <TotalRow label={t('printDoc.totalHt')} amount={totals.totalHt} />
        {discounted && (
          <TotalRow
            label={
              <>
                {t('printDoc.discount')} <Num>{totals.discountText}</Num>
              </>
            }
            amount={totals.discount}
          />
        )}
        {discounted && <TotalRow label={t('printDoc.netHt')} amount={totals.netHt} />}
        <TotalRow
          label={
            <>
              {t('printDoc.vat')} <Num>{totals.vatText}</Num>
            </>
          }
          amount={totals.vat}
        />
        <TotalRow label={t('printDoc.ttc')} amount={totals.ttc} className="devis-totals__ttc" />
      </tbody>
    </table>
  );
}

export function QuoteDocument({ doc }: { doc: DevisPrintData }) {
  return (
    <PrintDocumentFrame lang={doc.language} testId="devis">
      <table className="pack-doc" data-doc="devis">
        <tfoot>
          <tr>
            <td>
              {filled(doc.footer) && (
                <footer className="pack-foot">
                  <MultiLineText text={doc.footer} />
                </footer>
              )}
            </td>
          </tr>
        </tfoot>
        <tbody>
          <tr>
            <td>
              <QuoteHead doc={doc} />
              <QuoteLines doc={doc} />
              <QuoteTotals totals={doc.totals} />
            </td>
          </tr>
        </tbody>
      </table>
    </PrintDocumentFrame>
  );
}
