// The quote screen's summary pane: the totals with the workshop's own cost
// and margin, the job cost by category on the chosen basis, the missing
// prices and unpriced lines, the quote options and the issued quotes.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { wsDevisOptionsSet } from '../../client/client';
import type { Amount } from '../../client/costing';
import { issueMessage, paramOf } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { DevisItem, Preview } from '../../client/quotes';
import { LANGUAGES, useT, type Lang } from '../../i18n';
import { requestItemSearch } from '../../items/itemsStore';
import { Button, FailureLine, Ltr, Num, TextInput } from '../../widgets/controls';
import { LANGUAGE_KEYS } from '../documents/logic';
import { discountField, missingArticles, readDiscount, type Loaded } from './logic';

export type Basis = 'consumed' | 'purchase';

// An issued quote exported in one language.
export type ExportIssued = (item: DevisItem, language: Lang) => void;

export type SummaryProps = {
  projectId: number;
  load: Loaded;
  basis: Basis;
  reload: () => Promise<void>;
  succeeded: () => void;
  exportIssued: ExportIssued;
};

const CATEGORIES = ['profiles', 'accessories', 'gaskets', 'glass'] as const;

function Row({ label, value, strong }: { label: ReactNode; value: ReactNode; strong?: boolean }) {
  return (
    <div className={strong ? 'qs-row qs-row--strong' : 'qs-row'}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

const money = (a: Amount | null | undefined, none: string) => <Num>{a ? a.text : none}</Num>;

export function Summary(props: SummaryProps) {
  const { load } = props;
  return (
    <div className="qs-summary">
      {load.preview && <Totals preview={load.preview} />}
      {load.cost && <ByCategory load={load} basis={props.basis} />}
      <Missing load={load} />
      {load.preview && <Options {...props} preview={load.preview} />}
      <Issued issued={load.issued} exportIssued={props.exportIssued} />
    </div>
  );
}

function Totals({ preview }: { preview: Preview }) {
  const { t } = useT();
  const { totals, workshop } = preview;
  return (
    <section className="qs-section" aria-labelledby="qs-totals">
      <h3 id="qs-totals">{t('screens.devis.totals')}</h3>
      <dl className="qs-rows">
        <Row label={t('printDoc.totalHt')} value={money(totals.totalHt, '')} />
        {/* Shown at 0 % too: a discount typed in the options below never
            moves them by adding this row. */}
        <Row
          label={
            <>
              {t('printDoc.discount')} (<Num>{totals.discountText}</Num>)
            </>
          }
          value={money(totals.discount, '')}
        />
        <Row label={t('printDoc.netHt')} value={money(totals.netHt, '')} />
        <Row
          label={
            <>
              {t('printDoc.vat')} (<Num>{totals.vatText}</Num>)
            </>
          }
          value={money(totals.vat, '')}
        />
        <Row label={t('printDoc.ttc')} value={money(totals.ttc, '')} strong />
      </dl>
      <dl className="qs-rows qs-workshop" aria-label={t('screens.devis.workshopOnly')}>
        <Row label={t('screens.devis.cost')} value={money(workshop.cost, '')} />
        <Row
          label={t(workshop.marginPartial ? 'screens.devis.marginPartial' : 'screens.devis.margin')}
          value={<span className={workshop.margin.centimes < 0 ? 'qs-negative' : undefined}>{money(workshop.margin, '')}</span>}
        />
      </dl>
      {workshop.marginPartial && (
        <p className="qs-note">{t('screens.devis.marginExcludes', { n: workshop.unknownCostLines })}</p>
      )}
      <p className="qs-note muted">{t('screens.devis.workshopOnlyHint')}</p>
    </section>
  );
}

function ByCategory({ load, basis }: { load: Loaded; basis: Basis }) {
  const { t } = useT();
  const cost = load.cost!;
  const none = t('screens.none');
  const consumed = basis === 'consumed';
  return (
    <section className="qs-section" aria-labelledby="qs-categories">
      <h3 id="qs-categories">
        {t('screens.devis.byCategory') + ' · ' + t(consumed ? 'screens.devis.consumed' : 'screens.devis.purchase')}
      </h3>
      <dl className="qs-rows">
        {CATEGORIES.map((category) => {
          const found = cost.categories.find((c) => c.category === category);
          return <Row key={category} label={t('screens.devis.cat.' + category)} value={money(found?.[basis], none)} />;
        })}
        {consumed && cost.extras.map((extra, i) => <Row key={'x' + i} label={extra.label} value={money(extra.amount, none)} />)}
        <Row
          label={t(consumed ? 'screens.devis.consumedTotal' : 'screens.devis.purchaseTotal')}
          value={money(consumed ? cost.consumedTotal : cost.purchaseTotal, none)}
          strong
        />
        {consumed && (
          <Row
            label={
              <>
                {t('screens.devis.waste')} (<Num>{cost.wasteText}</Num>)
              </>
            }
            value={money(cost.waste, none)}
          />
        )}
      </dl>
      {cost.incomplete && <p className="qs-note qs-warning">{t('screens.devis.incomplete')}</p>}
    </section>
  );
}

function Missing({ load }: { load: Loaded }) {
  const { t } = useT();
  const articles = missingArticles(load.cost?.missing ?? []);
  const notes = [
    { key: 'screens.devis.noPriceLines', names: load.preview?.noPrice ?? [] },
    { key: 'screens.devis.glassNotPriced', names: load.cost?.glassNotPriced ?? [] },
    { key: 'screens.devis.noLabour', names: load.cost?.noLabour ?? [] },
  ].filter((n) => n.names.length > 0);
  if (articles.length === 0 && notes.length === 0) return null;
  return (
    <section className="qs-section" aria-labelledby="qs-missing">
      <h3 id="qs-missing">{t('screens.devis.missing')}</h3>
      {articles.length > 0 && (
        <ul className="qs-missing">
          {articles.map((m) => (
            <li key={m.article}>
              <button
                type="button"
                className="qs-link"
                title={t('screens.devis.openItems')}
                onClick={() => requestItemSearch(m.article)}
              >
                <Ltr>{m.article}</Ltr>
              </button>
              {m.colour !== '' && <span className="muted"> {m.colour}</span>}
              {m.unit !== null && (
                <span className="qs-note"> {issueMessage({ code: 'E_COST_UNIT', params: { article: m.article, unit: m.unit } })}</span>
              )}
            </li>
          ))}
        </ul>
      )}
      {notes.map((n) => (
        <p key={n.key} className="qs-note">
          {t(n.key)} <Ltr>{n.names.join(', ')}</Ltr>
        </p>
      ))}
    </section>
  );
}

// What a save of the options sends: every member, each at the value last
// typed or sent here. The loaded preview lags behind a save still under way,
// so a member taken from it would put back what was just changed.
type Sent = { variant: string | null; discountBp: number; showDrawing: boolean; showComponents: boolean };
type OptionField = 'variant' | 'discount' | 'other';

function Options({ projectId, preview, reload, succeeded }: SummaryProps & { preview: Preview }) {
  const { t } = useT();
  const fresh = useFresh();
  const options = preview.options;
  const storedVariant = options.variant ?? '';
  const latest = useRef<Sent>({
    variant: options.variant,
    discountBp: options.discountBp,
    showDrawing: options.showDrawing,
    showComponents: options.showComponents,
  });
  const [variant, setVariant] = useState(storedVariant);
  const [discount, setDiscount] = useState(() => discountField(options.discountText));
  const [switches, setSwitches] = useState({ showDrawing: options.showDrawing, showComponents: options.showComponents });
  // Refusals are shown in lines kept for them, never above the controls.
  const [errors, setErrors] = useState<Partial<Record<OptionField, string>>>({});
  const clearError = (field: OptionField) => setErrors(({ [field]: _dropped, ...rest }) => rest);

  // A reload shows the stored texts once they are what was last sent, so a
  // load answered before a later save never writes over the field.
  useEffect(() => {
    if ((options.variant ?? null) === latest.current.variant) setVariant(storedVariant);
  }, [storedVariant, options.variant]);
  useEffect(() => {
    if (options.discountBp === latest.current.discountBp) setDiscount(discountField(options.discountText));
  }, [options.discountText, options.discountBp]);

  const save = async (change: Partial<Sent>, field: OptionField) => {
    const before = latest.current;
    const sent = { ...before, ...change };
    latest.current = sent;
    try {
      await fresh(wsDevisOptionsSet(projectId, sent));
      clearError(field);
      succeeded();
      await reload();
    } catch (e) {
      // A refused member goes back to what the program holds; the others
      // sent meanwhile stay.
      const now = { ...latest.current };
      for (const key of Object.keys(change) as (keyof Sent)[]) {
        if (now[key] === sent[key]) (now as Record<keyof Sent, unknown>)[key] = before[key];
      }
      latest.current = now;
      setSwitches({ showDrawing: now.showDrawing, showComponents: now.showComponents });
      const named = paramOf(e, 'field');
      const at: OptionField = named === 'discount' || named === 'variant' ? named : field;
      setErrors((old) => ({ ...old, [at]: issueMessage(e) }));
    }
  };

  const leaveVariant = () => {
    const trimmed = variant.trim();
    const next = trimmed === '' ? null : trimmed;
    if (next !== latest.current.variant) void save({ variant: next }, 'variant');
  };
  const leaveDiscount = () => {
    const bp = readDiscount(discount);
    if (bp === null) {
      setErrors((old) => ({ ...old, discount: issueMessage({ code: 'E_DEVIS_SETTING', params: { field: 'discount' } }) }));
      return;
    }
    if (bp !== latest.current.discountBp) void save({ discountBp: bp }, 'discount');
  };
  const onEnter = (leave: () => void) => (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      leave();
    }
  };
  const toggle = (key: 'showDrawing' | 'showComponents', checked: boolean) => {
    setSwitches((old) => ({ ...old, [key]: checked }));
    void save({ [key]: checked }, 'other');
  };

  return (
    <section className="qs-section qs-options" aria-labelledby="qs-options">
      <h3 id="qs-options">{t('screens.devis.options')}</h3>
      <TextInput
        label={t('screens.devis.variantLabel')}
        hint={t('screens.devis.variantHint')}
        value={variant}
        onChange={(e) => {
          setVariant(e.target.value);
          clearError('variant');
        }}
        onBlur={leaveVariant}
        onKeyDown={onEnter(leaveVariant)}
      />
      <FailureLine text={errors.variant} />
      <TextInput
        label={t('screens.devis.discount')}
        hint={t('screens.devis.discountHint')}
        dir="ltr"
        inputMode="decimal"
        value={discount}
        aria-invalid={errors.discount ? true : undefined}
        onChange={(e) => {
          setDiscount(e.target.value);
          clearError('discount');
        }}
        onBlur={leaveDiscount}
        onKeyDown={onEnter(leaveDiscount)}
      />
      <FailureLine text={errors.discount} />
      <label className="qs-check">
        <input type="checkbox" checked={switches.showDrawing} onChange={(e) => toggle('showDrawing', e.target.checked)} />
        {t('screens.devis.showDrawing')}
      </label>
      <label className="qs-check">
        <input type="checkbox" checked={switches.showComponents} onChange={(e) => toggle('showComponents', e.target.checked)} />
        {t('screens.devis.showComponents')}
      </label>
      <FailureLine text={errors.other} />
    </section>
  );
}

function Issued({ issued, exportIssued }: { issued: DevisItem[]; exportIssued: ExportIssued }) {
  const { t } = useT();
  return (
    <section className="qs-section" aria-labelledby="qs-issued">
      <h3 id="qs-issued">{t('screens.devis.issuedList')}</h3>
      {issued.length === 0 ? (
        <p className="muted">{t('screens.devis.issuedEmpty')}</p>
      ) : (
        <ul className="qs-issued">
          {issued.map((item) => (
            <li key={item.id}>
              <div>
                <strong>
                  <Ltr>{item.number}</Ltr>
                </strong>{' '}
                <Num>{item.issuedDisplay}</Num>
                {item.variant !== null && <> · {item.variant}</>}
              </div>
              <div>
                {item.corrupt ? (
                  <span className="qs-negative">{issueMessage({ code: 'E_DEVIS_CORRUPT', params: { number: item.number } })}</span>
                ) : (
                  <span className="muted">
                    {t('printDoc.ttc')} <Num>{item.ttc?.text ?? t('screens.none')}</Num>
                  </span>
                )}
              </div>
              <div className="qs-issued-exports">
                {LANGUAGES.map((language) => (
                  <Button
                    key={language}
                    size="sm"
                    disabled={item.corrupt}
                    aria-label={
                      t('screens.devis.export') + ' ' + item.number + ' · ' + t('screens.documents.' + LANGUAGE_KEYS[language])
                    }
                    onClick={() => exportIssued(item, language)}
                  >
                    {language.toUpperCase()}
                  </Button>
                ))}
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
