// The draft of one system in five tabs, or one of its typologies in the
// typology editor. The page never changes the document itself: each edit is
// one operation, and what shows is always the document the workspace answered.
import { useEffect, useId, useMemo, useState, type KeyboardEvent } from 'react';
import { callRead } from '../../client/client';
import type { DraftView } from '../../client/catalogue';
import { useT, type Translate } from '../../i18n';
import { Alert, Button, Segmented, Select, Tabs } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { DraftGrid, rowsOf, type DraftColumn, type Goto, type GridRow, type Run } from './DraftGrid';
import {
  FICTIONAL_SOURCE,
  ROUNDING_MODES,
  countFictional,
  documentSources,
  freshKey,
  isObject,
  objectsOf,
  sourceFromOption,
  sourceLabel,
  sourceOptionId,
  sourceOptions,
  splitList,
  textOf,
  uniqueName,
  type Json,
} from './logic';
import { checkWarning, lockReason, sourceColumn, type EditContext } from './editContext';
import { TypologyEditor } from './TypologyEditor';

export type { Goto } from './DraftGrid';


export const TABS = ['general', 'constants', 'profiles', 'accessories', 'typologies'] as const;

type Props = {
  draft: DraftView;
  run: Run;
  suppliers: string[];
  goto: Goto | null;
  onGotoDone: (n: number) => void;
  onTypology: (id: string | null) => void;
};

export function DraftEditor({ draft, run, suppliers, goto, onGotoDone, onTypology }: Props) {
  const { t } = useT();
  const [tab, setTab] = useState<string>('general');
  const [open, setOpen] = useState<string | null>(null);
  const [fresh, setFresh] = useState<ReadonlySet<string>>(new Set());
  const system = draft.system;

  useEffect(() => onTypology(open), [open, onTypology]);

  const gotoN = goto?.n;
  useEffect(() => {
    if (!goto) return;
    setTab(goto.tab);
    setOpen(goto.tab === 'typologies' ? goto.typology : null);
    const n = goto.n;
    const timer = window.setTimeout(() => onGotoDone(n), 100);
    return () => window.clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gotoN]);

  const ctx: EditContext = useMemo(
    () => ({
      doc: draft.json,
      locked: draft.locked,
      run,
      suppliers,
      fresh,
      addFresh: (list, id) => setFresh((s) => new Set(s).add(freshKey(list, id))),
      system,
      goto,
    }),
    [draft, run, suppliers, fresh, system, goto],
  );

  if (open !== null) {
    return <TypologyEditor ctx={ctx} typologyId={open} back={() => setOpen(null)} />;
  }
  const tabs = [
    { value: 'general', content: <GeneralTab ctx={ctx} /> },
    { value: 'constants', content: <ConstantsTab ctx={ctx} /> },
    { value: 'profiles', content: <ProfilesTab ctx={ctx} /> },
    { value: 'accessories', content: <AccessoriesTab ctx={ctx} /> },
    { value: 'typologies', content: <TypologiesTab ctx={ctx} openTypology={setOpen} /> },
  ].map((x) => ({ ...x, label: t('screens.catalogue.tab.' + x.value) }));
  return (
    <div className="draft-editor">
      <Tabs listLabel={t('screens.catalogue.detail')} value={tab} onValueChange={setTab} tabs={tabs} />
    </div>
  );
}

// --- shared pieces -------------------------------------------------------------

export function DraftField({
  label,
  value,
  pointer,
  run,
  suggestions,
}: {
  label: string;
  value: string;
  pointer: string;
  run: Run;
  suggestions?: string[];
}) {
  const id = useId();
  const [text, setText] = useState(value);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setText(value);
    setError(null);
  }, [value]);
  const commit = async () => {
    if (text === value) return;
    setError(await run({ op: 'set', pointer, value: text }));
  };
  return (
    <div className="field draft-field">
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      <input
        id={id}
        className="input"
        value={text}
        autoComplete="off"
        list={suggestions ? id + '-list' : undefined}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? id + '-error' : undefined}
        onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }}
        onBlur={() => void commit()}
        onKeyDown={(e: KeyboardEvent) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void commit();
          }
        }}
      />
      {suggestions && (
        <datalist id={id + '-list'}>
          {suggestions.map((s) => (
            <option key={s} value={s} />
          ))}
        </datalist>
      )}
      {error && (
        <p id={id + '-error'} className="field-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

const blankToNull = (input: string) => (input.trim() === '' ? null : input);

// --- general -----------------------------------------------------------------------

function GeneralTab({ ctx }: { ctx: EditContext }) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const doc = ctx.doc;
  const sources = objectsOf(doc.sources);
  const sourceRows = rowsOf('/sources', sources);
  const isDoc = (row: GridRow) => row.item.kind === 'document';
  const docColumn = (id: string, width?: number, ltr = true): DraftColumn => ({
    id,
    header: c('doc.' + (id === 'url' ? 'url' : id)),
    width,
    ltr,
    text: (row) => (isDoc(row) ? textOf(row.item[id]) : id === 'title' ? c('fictional') : ''),
    path: (row) => (isDoc(row) ? id : null),
    value: id === 'date' || id === 'url' ? blankToNull : undefined,
  });
  const docColumns: DraftColumn[] = [
    docColumn('title', undefined, false),
    docColumn('revision', 70),
    docColumn('date', 90),
    docColumn('pages', 70),
    docColumn('url'),
  ];

  const rounding = objectsOf(doc.rounding_defaults);
  const kinds = ['cut_length', 'glass_dimension', 'gasket_length'];
  const missingKind = kinds.find((k) => !rounding.some((r) => r.output_kind === k));
  const policyOf = (row: GridRow) => (isObject(row.item.default) ? row.item.default : {});
  const isPolicy = (row: GridRow) => policyOf(row).kind === 'policy';
  const innerPolicy = (row: GridRow) => (isObject(policyOf(row).policy) ? (policyOf(row).policy as Json) : {});
  const roundingColumns: DraftColumn[] = [
    { id: 'result', header: c('doc.result'), width: 130, text: (row) => t('rounding.kind.' + textOf(row.item.output_kind)) },
    {
      id: 'rule',
      header: c('rule'),
      width: 150,
      text: (row) => (isPolicy(row) ? c('policy') : c('supplierSilent')),
      path: () => 'default',
      options: () => [
        { id: 'policy', label: c('policy') },
        { id: 'supplier_silent', label: c('supplierSilent') },
      ],
      value: (input, row) =>
        input === 'policy'
          ? {
              kind: 'policy',
              policy: isObject(policyOf(row).policy) ? policyOf(row).policy : { mode: 'half_even', increment: '1mm' },
              source: policyOf(row).source,
            }
          : { kind: 'supplier_silent', source: policyOf(row).source },
    },
    {
      id: 'mode',
      header: c('mode'),
      width: 140,
      text: (row) => (isPolicy(row) ? t('rounding.mode.' + textOf(innerPolicy(row).mode)) : ''),
      path: (row) => (isPolicy(row) ? 'default/policy/mode' : null),
      options: () => ROUNDING_MODES.map((m) => ({ id: m, label: t('rounding.mode.' + m) })),
    },
    {
      id: 'increment',
      header: c('increment'),
      width: 80,
      ltr: true,
      text: (row) => (isPolicy(row) ? textOf(innerPolicy(row).increment) : ''),
      path: (row) => (isPolicy(row) ? 'default/policy/increment' : null),
    },
    sourceColumn(
      ctx,
      t,
      'source',
      c('source'),
      (row) => policyOf(row).source,
      () => 'default',
      (source, row) => ({ ...policyOf(row), source }),
    ),
  ];

  const measuring = isObject(doc.measuring_default) ? doc.measuring_default : null;
  // A refused choice says why rather than quietly showing the old value.
  const [measuringError, setMeasuringError] = useState<string | null>(null);
  const setAt = async (pointer: string, value: unknown) => setMeasuringError(await ctx.run({ op: 'set', pointer, value }));
  const setMeasuring = (choice: string) =>
    void setAt(
      '/measuring_default',
      choice === 'none' ? null : { convention: choice, source: measuring?.source ?? { ...FICTIONAL_SOURCE } },
    );

  return (
    <div className="draft-tab">
      <div className="draft-fields">
        <DraftField label={c('name')} value={textOf(doc.name)} pointer="/name" run={ctx.run} />
        <DraftField
          label={c('supplier')}
          value={textOf(doc.supplier_name)}
          pointer="/supplier_name"
          run={ctx.run}
          suggestions={ctx.suppliers}
        />
      </div>
      <h3 className="draft-heading">{c('documents')}</h3>
      <DraftGrid
        label={c('documents')}
        rows={sourceRows}
        columns={docColumns}
        run={ctx.run}
        goto={ctx.goto}
        template={{
          list: '/sources',
          value: {
            kind: 'document',
            title: uniqueName('document', documentSources(doc).map((d) => d.title)),
            revision: '',
            date: null,
            pages: '',
            url: null,
          },
        }}
        newRowLabel={c('addDocument')}
        removeName={(row) => sourceLabel(doc, row.item, t)}
      />
      <CiteFictionalControl ctx={ctx} />
      <h3 className="draft-heading">{c('rounding')}</h3>
      <DraftGrid
        label={c('rounding')}
        rows={rowsOf('/rounding_defaults', rounding)}
        columns={roundingColumns}
        run={ctx.run}
        goto={ctx.goto}
        template={
          missingKind
            ? {
                list: '/rounding_defaults',
                value: {
                  output_kind: missingKind,
                  default: {
                    kind: 'policy',
                    policy: { mode: 'half_even', increment: '1mm' },
                    source: { ...FICTIONAL_SOURCE },
                  },
                },
              }
            : null
        }
        newRowLabel={c('addRounding')}
        removeName={(row) => t('rounding.kind.' + textOf(row.item.output_kind))}
      />
      <div className="draft-fields">
        <Select
          label={c('measuring')}
          value={textOf(measuring?.convention) || 'none'}
          onValueChange={setMeasuring}
          options={[
            { value: 'none', label: c('measuringNone') },
            { value: 'long_point', label: c('longPoint') },
            { value: 'short_point', label: c('shortPoint') },
          ]}
        />
        {measuring && (
          <Select
            label={`${c('measuring')} · ${c('source')}`}
            value={sourceOptionId(doc, measuring.source)}
            onValueChange={(id) => void setAt('/measuring_default/source', sourceFromOption(doc, id))}
            options={sourceOptions(doc, t).map((o) => ({ value: o.id, label: o.label }))}
          />
        )}
      </div>
      {measuringError !== null && <Alert kind="danger">{measuringError}</Alert>}
    </div>
  );
}

function CiteFictionalControl({ ctx }: { ctx: EditContext }) {
  const { t } = useT();
  const docs = documentSources(ctx.doc);
  const count = countFictional(ctx.doc);
  const [chosen, setChosen] = useState<number | null>(null);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (docs.length === 0 || count === 0) return null;
  const pick = docs.find((d) => d.index === chosen) ?? docs[0];
  return (
    <div className="draft-fields draft-cite">
      <Select
        label={t('screens.catalogue.citeDocument')}
        value={String(pick.index)}
        onValueChange={(v) => setChosen(Number(v))}
        options={docs.map((d) => ({ value: String(d.index), label: d.title }))}
      />
      <Button onClick={() => setAsking(true)}>{t('screens.catalogue.cite')}</Button>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title={t('screens.catalogue.citeTitle')}
        body={t('screens.catalogue.citeBody', { n: count, title: pick.title })}
        confirmLabel={t('screens.catalogue.citeConfirm')}
        onConfirm={() => void ctx.run({ op: 'cite_fictional', document_index: pick.index }).then(setError)}
      />
      {error !== null && <Alert kind="danger">{error}</Alert>}
    </div>
  );
}

// --- constants -----------------------------------------------------------------------

const DIMS = ['length', 'area', 'dimensionless', 'boolean'];

function ConstantsTab({ ctx }: { ctx: EditContext }) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const [kind, setKind] = useState('constant');
  const constants = objectsOf(ctx.doc.constants);
  const derived = objectsOf(ctx.doc.derived);
  const ids = [...constants, ...derived].map((x) => textOf(x.id));
  const rows = [...rowsOf('/constants', constants), ...rowsOf('/derived', derived)];
  const isDerived = (row: GridRow) => row.list === '/derived';
  const columns: DraftColumn[] = [
    { id: 'id', header: c('constName'), ltr: true, width: 120, text: (row) => textOf(row.item.id), path: () => 'id' },
    {
      id: 'dim',
      header: c('dimension'),
      width: 90,
      text: (row) => c('dim.' + textOf(row.item.dim)),
      path: () => 'dim',
      options: () => DIMS.map((d) => ({ id: d, label: c('dim.' + d) })),
    },
    {
      id: 'value',
      header: c('valueOrFormula'),
      ltr: true,
      text: (row) => textOf(isDerived(row) ? row.item.formula : row.item.value),
      path: (row) => (isDerived(row) ? 'formula' : 'value'),
    },
    sourceColumn(ctx, t, 'source', c('source'), (row) => row.item.source, () => 'source'),
  ];
  columns[3].width = 110;
  const template =
    kind === 'constant'
      ? { list: '/constants', value: { id: uniqueName('constant', ids), dim: 'length', value: '0mm', source: { ...FICTIONAL_SOURCE } } }
      : { list: '/derived', value: { id: uniqueName('derived', ids), dim: 'length', formula: '0mm', source: { ...FICTIONAL_SOURCE } } };
  return (
    <div className="draft-tab">
      <div className="draft-fields">
        <span className="field-label">{c('newRowKind')}</span>
        <Segmented
          label={c('newRowKind')}
          value={kind}
          onValueChange={setKind}
          options={[
            { value: 'constant', label: c('constant') },
            { value: 'derived', label: c('derivedValue') },
          ]}
        />
      </div>
      <DraftGrid
        label={c('constants')}
        rows={rows}
        columns={columns}
        run={ctx.run}
        goto={ctx.goto}
        template={template}
        newRowLabel={c('addRow')}
        removeName={(row) => textOf(row.item.id)}
        check={async (row, column, input) => {
          // A blank formula is checked too: it is what the check refuses first.
          if (!isDerived(row) || column !== 'value') return null;
          const findings = await callRead('catalogue_check_formula', {
            system: ctx.system,
            typology: '',
            field: 'derived:' + textOf(row.item.id),
            text: input,
          });
          return checkWarning(findings);
        }}
      />
    </div>
  );
}

// --- profiles, accessories, typologies ------------------------------------------------

function idColumn(ctx: EditContext, t: Translate, list: string, width: number, member = 'id'): DraftColumn {
  return {
    id: member,
    header: t('screens.catalogue.id'),
    ltr: true,
    width,
    text: (row) => textOf(row.item[member]),
    path: () => member,
    lock: (row) => lockReason(ctx, list, textOf(row.item[member]), t),
  };
}

function ProfilesTab({ ctx }: { ctx: EditContext }) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const profiles = objectsOf(ctx.doc.profiles);
  const id = uniqueName('profile', profiles.map((p) => textOf(p.id)));
  const columns: DraftColumn[] = [
    idColumn(ctx, t, '/profiles', 110),
    { id: 'code', header: c('code'), ltr: true, width: 90, text: (row) => textOf(row.item.code), path: () => 'code' },
    { id: 'name', header: c('name'), text: (row) => textOf(row.item.name), path: () => 'name' },
    {
      id: 'bar_lengths',
      header: c('barLengths'),
      ltr: true,
      width: 130,
      text: (row) => (Array.isArray(row.item.bar_lengths) ? row.item.bar_lengths.map(textOf).join(', ') : ''),
      path: () => 'bar_lengths',
      value: (input) => splitList(input),
    },
  ];
  return (
    <div className="draft-tab">
      <DraftGrid
        label={c('tab.profiles')}
        rows={rowsOf('/profiles', profiles)}
        columns={columns}
        run={ctx.run}
        goto={ctx.goto}
        template={{ list: '/profiles', value: { id, code: id, name: id, bar_lengths: [] } }}
        added={(v) => ctx.addFresh('/profiles', textOf(v.id))}
        newRowLabel={c('addProfile')}
        removeName={(row) => textOf(row.item.id)}
      />
    </div>
  );
}

function AccessoriesTab({ ctx }: { ctx: EditContext }) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const accessories = objectsOf(ctx.doc.accessories);
  const id = uniqueName('accessory', accessories.map((p) => textOf(p.id)));
  const columns: DraftColumn[] = [
    idColumn(ctx, t, '/accessories', 110),
    { id: 'code', header: c('code'), ltr: true, width: 90, text: (row) => textOf(row.item.code), path: () => 'code' },
    { id: 'name', header: c('name'), text: (row) => textOf(row.item.name), path: () => 'name' },
    {
      id: 'unit',
      header: c('unit'),
      width: 90,
      text: (row) => c('units.' + textOf(row.item.unit)),
      path: () => 'unit',
      options: () => ['piece', 'length'].map((u) => ({ id: u, label: c('units.' + u) })),
    },
  ];
  return (
    <div className="draft-tab">
      <DraftGrid
        label={c('tab.accessories')}
        rows={rowsOf('/accessories', accessories)}
        columns={columns}
        run={ctx.run}
        goto={ctx.goto}
        template={{ list: '/accessories', value: { id, code: id, name: id, unit: 'piece' } }}
        added={(v) => ctx.addFresh('/accessories', textOf(v.id))}
        newRowLabel={c('addAccessory')}
        removeName={(row) => textOf(row.item.id)}
      />
    </div>
  );
}

function TypologiesTab({ ctx, openTypology }: { ctx: EditContext; openTypology: (id: string) => void }) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const typologies = objectsOf(ctx.doc.typologies);
  const id = uniqueName('typology', typologies.map((p) => textOf(p.id)));
  const count = (member: string): DraftColumn => ({
    id: member,
    header: c('ty.' + member),
    ltr: true,
    width: 90,
    text: (row) => String(objectsOf(row.item[member]).length),
  });
  const columns: DraftColumn[] = [
    idColumn(ctx, t, '/typologies', 160),
    { id: 'name', header: c('name'), text: (row) => textOf(row.item.name), path: () => 'name' },
    count('inputs'),
    count('roles'),
    count('rules'),
  ];
  return (
    <div className="draft-tab">
      <DraftGrid
        label={c('tab.typologies')}
        rows={rowsOf('/typologies', typologies)}
        columns={columns}
        run={ctx.run}
        goto={ctx.goto}
        template={{ list: '/typologies', value: { id, name: id, inputs: [], roles: [], rules: [] } }}
        added={(v) => ctx.addFresh('/typologies', textOf(v.id))}
        activate={(row) => openTypology(textOf(row.item.id))}
        newRowLabel={c('addTypology')}
        removeName={(row) => textOf(row.item.id)}
      />
    </div>
  );
}
