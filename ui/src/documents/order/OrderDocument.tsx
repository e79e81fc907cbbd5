// The supplier order on A4: one section per supplier with its bars,
// accessories, gaskets and glass panes, net prices and total when the list
// carries prices, then what could not be ordered. Every value arrives as
// text from the program and is printed as received; the head repeats on
// every page.
import type { ReactNode } from 'react';
import type { BarLine, OrderDoc, OrderList, PaneLine, StockLine, SupplierOrder } from '../../client/costing';
import { useT, type Translate } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { PackTable, type Column } from '../pack/PackDocument';
import { PrintDocumentFrame } from '../frame';
import { Num } from '../../widgets/controls';
import './order.css';

const SEP = ' · ';

// A section of the wrong shape fails the render, so the job fails with why.
function list<T>(value: unknown, what: string): T[] {
  if (!Array.isArray(value)) throw new Error(`${what} is not a list`);
  return value as T[];
}

function colourText(t: Translate, colour: string): string {
  return colour ? colour : t('screens.cutting.colourNone');
}

const withPrice = (columns: Column[], prices: boolean): Column[] => (prices ? [...columns, ['printDoc.netPrice', true]] : columns);
const priceCell = (line: { price: { text: string } | null }): ReactNode => line.price?.text ?? null;

const UNIT_WORDS: Record<string, string> = { piece: 'printDoc.piece', pack: 'printDoc.pack', roll: 'printDoc.roll' };

export function OrderStockTable({ title, rows, withPrices }: { title: string; rows: StockLine[]; withPrices: boolean }) {
  const { t, lang } = useT();
  if (rows.length === 0) return null;
  const inMetres = (unit: string) => unit === 'm' || unit === 'roll';
  return (
    <>
      <h3>{title}</h3>
      <PackTable
        columns={withPrice(
          [
            ['printDoc.code', false],
            ['printDoc.name', false],
            ['printDoc.colour', false],
            ['printDoc.needed', true],
            ['printDoc.ordered', true],
          ],
          withPrices,
        )}
        rows={rows.map((line) => {
          const cells: ReactNode[] = [
            <Num key="c">{line.code}</Num>,
            line.name,
            colourText(t, line.colour),
            inMetres(line.unit) ? `${line.needed} m` : line.needed,
            line.unit === 'm' ? (
              `${line.quantity} m`
            ) : (
              <>
                <Num>{localNumber(line.quantity, lang)}</Num> {UNIT_WORDS[line.unit] ? t(UNIT_WORDS[line.unit]) : line.unit}
              </>
            ),
          ];
          if (withPrices) cells.push(priceCell(line));
          return cells;
        })}
      />
    </>
  );
}

export function OrderSupplierTotal({ supplier, withPrices }: { supplier: SupplierOrder; withPrices: boolean }) {
  const { t } = useT();
  if (!withPrices || !supplier.total) return null;
  return (
    <p className="order-total" data-testid="order-total">
      {t('printDoc.supplierTotal')}: <Num>{supplier.total.text}</Num>
      {supplier.incomplete && (
        <>
          {SEP}
          <strong data-testid="order-incomplete">{t('printDoc.incomplete')}</strong>
        </>
      )}
    </p>
  );
}

export function OrderSupplierSection({ supplier, withPrices }: { supplier: SupplierOrder; withPrices: boolean }) {
  const { t } = useT();
  const bars = list<BarLine>(supplier.bars, 'bars');
  const panes = list<PaneLine>(supplier.glass, 'glass');
  return (
    <section className="pack-group order-supplier" data-testid="order-supplier">
      <h2>
        {t('printDoc.supplier')}: {supplier.supplier}
      </h2>
      {bars.length > 0 && (
        <>
          <h3>{t('printDoc.bars')}</h3>
          <PackTable
            columns={withPrice(
              [
                ['printDoc.code', false],
                ['printDoc.name', false],
                ['printDoc.colour', false],
                ['printDoc.length', true],
                ['printDoc.count', true],
              ],
              withPrices,
            )}
            rows={bars.map((bar) => {
              const cells: ReactNode[] = [<Num key="c">{bar.code}</Num>, bar.name, colourText(t, bar.colour), `${bar.length} ${t('units.mm')}`, bar.count];
              if (withPrices) cells.push(priceCell(bar));
              return cells;
            })}
          />
        </>
      )}
      <OrderStockTable title={t('printDoc.accessories')} rows={list<StockLine>(supplier.accessories, 'accessories')} withPrices={withPrices} />
      <OrderStockTable title={t('printDoc.gaskets')} rows={list<StockLine>(supplier.gaskets, 'gaskets')} withPrices={withPrices} />
      {panes.length > 0 && (
        <>
          <h3>{t('printDoc.panes')}</h3>
          <PackTable
            columns={withPrice(
              [
                ['printDoc.code', false],
                ['printDoc.name', false],
                ['printDoc.size', true],
                ['printDoc.count', true],
                ['printDoc.area', true],
              ],
              withPrices,
            )}
            rows={panes.map((pane) => {
              const cells: ReactNode[] = [
                <Num key="c">{pane.code}</Num>,
                pane.name,
                `${pane.width} \u00d7 ${pane.height} ${t('units.mm')}`,
                pane.quantity,
                `${pane.m2} m²`,
              ];
              if (withPrices) cells.push(priceCell(pane));
              return cells;
            })}
          />
        </>
      )}
      <OrderSupplierTotal supplier={supplier} withPrices={withPrices} />
    </section>
  );
}

function OrderHead({ doc }: { doc: OrderDoc }) {
  const { t } = useT();
  return (
    <div className="pack-head">
      <h1>{t('printDoc.order')}</h1>
      <p>
        {t('pack.customer')}: {doc.customer}
        {SEP}
        {t('pack.project')}: {doc.project}
        {doc.reference !== null && doc.reference !== undefined && (
          <>
            {SEP}
            {t('pack.reference')}: <Num>{doc.reference}</Num>
          </>
        )}
      </p>
      <p>
        {t('pack.plan')} <Num>{doc.order.planId}</Num>
        {SEP}
        {t('pack.printed')} <Num>{doc.printedAt}</Num>
      </p>
      {doc.order.outOfDate && (
        <p className="pack-head__warn" data-testid="order-out-of-date">
          {t('pack.outOfDate')}
        </p>
      )}
    </div>
  );
}

function Apart({ testId, title, texts }: { testId: string; title: string; texts: string[] }) {
  if (texts.length === 0) return null;
  return (
    <div className="pack-cover" data-testid={testId}>
      <h2>{title}</h2>
      <p>{texts.join(', ')}</p>
    </div>
  );
}

function OrderBody({ order }: { order: OrderList }) {
  const { t } = useT();
  const suppliers = list<SupplierOrder>(order.suppliers, 'suppliers');
  return (
    <>
      {suppliers.length === 0 ? (
        <p>{t('printDoc.none')}</p>
      ) : (
        suppliers.map((s, i) => <OrderSupplierSection key={i} supplier={s} withPrices={order.withPrices} />)
      )}
      <Apart testId="order-not-listed" title={t('printDoc.notListed')} texts={list<string>(order.notListed, 'notListed')} />
      <Apart testId="order-glass-not-ordered" title={t('printDoc.glassNotOrdered')} texts={list<string>(order.glassNotOrdered, 'glassNotOrdered')} />
    </>
  );
}

export function OrderDocument({ doc }: { doc: OrderDoc }) {
  return (
    <PrintDocumentFrame lang={doc.language} testId="order">
      <table className="pack-doc" data-doc="order">
        <thead>
          <tr>
            <td>
              <OrderHead doc={doc} />
            </td>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>
              <OrderBody order={doc.order} />
            </td>
          </tr>
        </tbody>
      </table>
    </PrintDocumentFrame>
  );
}
