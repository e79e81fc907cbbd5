// One typology of the draft: its inputs, roles, rules and drawing, with the
// drawing's preview beside its form and, below, the findings of the last
// validation that concern this typology.
import { AlertTriangle, ChevronLeft, ChevronRight, XCircle } from 'lucide-react';
import { useDirection } from '@radix-ui/react-direction';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { callRead } from '../../client/client';
import type { ValidationFinding } from '../../client/catalogue';
import { isolate, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT, type Translate } from '../../i18n';
import { Drawing } from '../../drawing/Drawing';
import { Alert, Button, ICON_SIZES, Select, Tabs, TextInput } from '../../widgets/controls';
import { Dialog } from '../../widgets/dialogs';
import { checkWarning, lockReason, sourceColumn, TYPOLOGY_SECTIONS, type EditContext } from './editContext';
import { DraftGrid, rowsOf, type DraftColumn, type GridRow } from './DraftGrid';
import { FindingText } from './Checks';
import { superseded, validateSystem } from './validation';
import {
  ACK_MIN,
  acknowledging,
  FICTIONAL_SOURCE,
  LANGS,
  LEAF_PRESETS,
  OUTPUT_KINDS,
  ROUNDING_MODES,
  boundsWith,
  countChoice,
  countPolicyWith,
  endsWith,
  formatOutputs,
  isObject,
  lengthInputs,
  namesWith,
  objectsOf,
  parseOutputs,
  presetDrawing,
  presetOf,
  roundingWith,
  schematicView,
  sourceFromOption,
  sourceOptionId,
  sourceOptions,
  targetFromId,
  targetId,
  textOf,
  uniqueName,
  taggedFindings,
  type Json,
  type Tagged,
} from './logic';

// Edits in quick succession cause one validation, this long after the last.
export const FINDINGS_DELAY_MS = 500;

export function TypologyEditor({ ctx, typologyId, back }: { ctx: EditContext; typologyId: string; back: () => void }) {
  const { t } = useT();
  const typologies = objectsOf(ctx.doc.typologies);
  const position = typologies.findIndex((ty) => ty.id === typologyId);
  const [section, setSection] = useState('inputs');
  // The path reads in the page's direction.
  const Chevron = useDirection() === 'rtl' ? ChevronLeft : ChevronRight;
  const gotoN = ctx.goto?.n;
  useEffect(() => {
    if (!ctx.goto) return;
    setSection(TYPOLOGY_SECTIONS.includes(ctx.goto.section) ? ctx.goto.section : 'inputs');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gotoN]);
  const gone = position < 0;
  useEffect(() => {
    if (gone) back();
  }, [gone, back]);
  if (gone) return null;
  const typology = typologies[position];
  const base = `/typologies/${position}`;
  const tabs = [
    { value: 'inputs', content: <InputsSection ctx={ctx} typology={typology} base={base} /> },
    { value: 'roles', content: <RolesSection ctx={ctx} typology={typology} base={base} /> },
    { value: 'rules', content: <RulesSection ctx={ctx} typology={typology} base={base} /> },
    { value: 'drawing', content: <DrawingSection ctx={ctx} typology={typology} base={base} /> },
  ].map((x) => ({ ...x, label: t('screens.catalogue.ty.' + x.value) }));
  return (
    <div className="typology-editor">
      <nav aria-label={t('screens.catalogue.ty.crumbs')} className="typology-crumbs">
        <Button size="sm" variant="ghost" onClick={back}>
          {t('screens.catalogue.tab.typologies')}
        </Button>
        <Chevron size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
        <span aria-current="page" dir="ltr">
          {typologyId}
        </span>
      </nav>
      <Tabs listLabel={t('screens.catalogue.ty.tabs')} value={section} onValueChange={setSection} tabs={tabs} />
      <TypologyFindings ctx={ctx} typology={typology} base={base} />
    </div>
  );
}

type SectionProps = { ctx: EditContext; typology: Json; base: string };

function InputsSection({ ctx, typology, base }: SectionProps) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const list = base + '/inputs';
  const inputs = objectsOf(typology.inputs);
  const columns: DraftColumn[] = [
    {
      id: 'name',
      header: c('name'),
      ltr: true,
      width: 120,
      text: (row) => textOf(row.item.name),
      path: () => 'name',
      lock: (row) => lockReason(ctx, list, textOf(row.item.name), t),
    },
    {
      id: 'dim',
      header: c('dimension'),
      width: 110,
      text: (row) => c('ty.dim.' + textOf(row.item.dim)),
      path: () => 'dim',
      options: () => ['length', 'count'].map((d) => ({ id: d, label: c('ty.dim.' + d) })),
    },
    { id: 'min', header: c('ty.min'), ltr: true, width: 110, text: (row) => textOf(row.item.min), path: () => 'min' },
    { id: 'max', header: c('ty.max'), ltr: true, text: (row) => textOf(row.item.max), path: () => 'max' },
  ];
  const name = uniqueName('input', inputs.map((i) => textOf(i.name)));
  return (
    <DraftGrid
      label={c('ty.inputs')}
      rows={rowsOf(list, inputs)}
      columns={columns}
      run={ctx.run}
      goto={ctx.goto}
      template={{ list, value: { name, dim: 'length', min: '100mm', max: '3000mm' } }}
      added={(v) => ctx.addFresh(list, textOf(v.name))}
      newRowLabel={c('ty.addInput')}
      removeName={(row) => textOf(row.item.name)}
    />
  );
}

function RolesSection({ ctx, typology, base }: SectionProps) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const list = base + '/roles';
  const roles = objectsOf(typology.roles);
  const nameColumn = (lang: (typeof LANGS)[number]): DraftColumn => ({
    id: 'name_' + lang,
    header: c('ty.name_' + lang),
    width: 130,
    ltr: lang !== 'ar',
    dir: lang === 'ar' ? 'rtl' : undefined,
    text: (row) => (isObject(row.item.names) ? textOf(row.item.names[lang]) : ''),
    path: () => 'names',
    value: (input, row) => namesWith(row.item.names, lang, input),
  });
  const yesNo = (v: boolean) => c(v ? 'ty.yes' : 'ty.no');
  const columns: DraftColumn[] = [
    {
      id: 'id',
      header: c('id'),
      ltr: true,
      width: 110,
      text: (row) => textOf(row.item.id),
      path: () => 'id',
      lock: (row) => lockReason(ctx, list, textOf(row.item.id), t),
    },
    ...LANGS.map(nameColumn),
    {
      id: 'outputs',
      header: c('ty.outputs'),
      ltr: true,
      width: 190,
      text: (row) => formatOutputs(row.item.outputs),
      path: () => 'outputs',
      value: (input, row) => parseOutputs(input, row.item.outputs),
    },
    {
      id: 'optional',
      header: c('ty.optional'),
      width: 90,
      text: (row) => yesNo(row.item.optional === true),
      path: () => 'optional',
      options: () => [
        { id: 'true', label: yesNo(true) },
        { id: 'false', label: yesNo(false) },
      ],
      value: (input) => input === 'true',
    },
  ];
  const id = uniqueName('role', roles.map((r) => textOf(r.id)));
  return (
    <DraftGrid
      label={c('ty.roles')}
      rows={rowsOf(list, roles)}
      columns={columns}
      run={ctx.run}
      goto={ctx.goto}
      template={{ list, value: { id, outputs: [{ kind: 'cut_length', position: null, name: null }], optional: false } }}
      added={(v) => ctx.addFresh(list, textOf(v.id))}
      newRowLabel={c('ty.addRole')}
      removeName={(row) => textOf(row.item.id)}
    />
  );
}

export function ruleColumns(ctx: EditContext, typology: Json, t: Translate): DraftColumn[] {
  const c = (k: string, v?: Record<string, unknown>) => t('screens.catalogue.' + k, v);
  const doc = ctx.doc;
  const targets = [
    ...objectsOf(doc.profiles).map((p) => ({ id: 'profile:' + textOf(p.id), label: c('ty.targetProfile', { id: isolate(textOf(p.id)) }) })),
    ...objectsOf(doc.accessories).map((a) => ({
      id: 'accessory:' + textOf(a.id),
      label: c('ty.targetAccessory', { id: isolate(textOf(a.id)) }),
    })),
    { id: 'glass:width', label: c('ty.glassWidth') },
    { id: 'glass:height', label: c('ty.glassHeight') },
  ];
  const modeName = (m: string) => t('rounding.mode.' + m);
  const counts = [
    { id: 'none', label: c('measuringNone') },
    { id: 'exact', label: c('ty.exact') },
    ...ROUNDING_MODES.map((m) => ({ id: m, label: c('ty.rounded', { mode: modeName(m) }) })),
  ];
  const rounding = (row: GridRow) => (isObject(row.item.rounding) ? row.item.rounding : null);
  const bounds = (row: GridRow) => (isObject(row.item.bounds) ? row.item.bounds : null);
  const ends = (row: GridRow) => (isObject(row.item.ends) ? row.item.ends : null);
  const rounded = (row: GridRow) => isObject(row.item.count_policy) && row.item.count_policy.kind === 'rounded';
  const isDocSource = (row: GridRow) => isObject(row.item.source) && row.item.source.kind === 'document';
  const sourceFor = (what: string) => c('ty.sourceFor', { what: c('ty.' + what) });
  const text = (member: string, header: string, width: number, ltr = true, nullable = false): DraftColumn => ({
    id: member,
    header,
    width,
    ltr,
    text: (row) => textOf(row.item[member]),
    path: () => member,
    value: nullable ? (input) => (input.trim() === '' ? null : input) : undefined,
  });
  return [
    text('id', c('id'), 110),
    {
      id: 'role',
      header: c('ty.role'),
      ltr: true,
      width: 110,
      text: (row) => textOf(row.item.role),
      path: () => 'role',
      options: () => objectsOf(typology.roles).map((r) => ({ id: textOf(r.id), label: textOf(r.id) })),
    },
    {
      id: 'output_kind',
      header: c('doc.result'),
      width: 130,
      text: (row) => t('rounding.kind.' + textOf(row.item.output_kind)),
      path: () => 'output_kind',
      options: () => OUTPUT_KINDS.map((k) => ({ id: k, label: t('rounding.kind.' + k) })),
    },
    text('condition', c('ty.condition'), 170, true, true),
    text('formula', c('ty.formula'), 190),
    {
      id: 'target',
      header: c('ty.target'),
      width: 150,
      text: (row) => targets.find((x) => x.id === targetId(row.item.target))?.label ?? targetId(row.item.target),
      path: () => 'target',
      options: () => targets,
      value: (input) => targetFromId(input),
    },
    ...(['start', 'end'] as const).map(
      (which): DraftColumn => ({
        id: which,
        header: c(which === 'start' ? 'ty.startAngle' : 'ty.endAngle'),
        ltr: true,
        width: 80,
        text: (row) => textOf(ends(row)?.[which]),
        path: () => 'ends',
        value: (input, row) => endsWith(row.item.ends, which, input),
      }),
    ),
    {
      id: 'count',
      header: c('ty.count'),
      width: 150,
      text: (row) => counts.find((x) => x.id === countChoice(row.item.count_policy))?.label ?? '',
      path: () => 'count_policy',
      options: () => counts,
      value: (input, row) => countPolicyWith(row.item.count_policy, input),
    },
    {
      id: 'roundMode',
      header: c('mode'),
      width: 130,
      text: (row) => (rounding(row) ? modeName(textOf(rounding(row)!.mode)) : c('measuringNone')),
      path: () => 'rounding',
      options: () => [{ id: 'none', label: c('measuringNone') }, ...ROUNDING_MODES.map((m) => ({ id: m, label: modeName(m) }))],
      value: (input, row) => (input === 'none' ? null : roundingWith(row.item.rounding, 'mode', input)),
    },
    {
      id: 'increment',
      header: c('increment'),
      ltr: true,
      width: 90,
      text: (row) => textOf(rounding(row)?.increment),
      path: () => 'rounding',
      value: (input, row) => (input.trim() === '' ? null : roundingWith(row.item.rounding, 'increment', input)),
    },
    ...(['min', 'max'] as const).map(
      (which): DraftColumn => ({
        id: 'b' + which,
        header: c(which === 'min' ? 'ty.bmin' : 'ty.bmax'),
        ltr: true,
        width: 90,
        text: (row) => textOf(bounds(row)?.[which]),
        path: () => 'bounds',
        value: (input, row) => boundsWith(row.item.bounds, which, input),
      }),
    ),
    sourceColumn(ctx, t, 'roundSource', sourceFor('rounding'), (row) => rounding(row)?.source, (row) =>
      rounding(row) ? 'rounding' : null,
    (source, row) => roundingWith(row.item.rounding, 'source', source)),
    sourceColumn(ctx, t, 'boundSource', sourceFor('bounds'), (row) => bounds(row)?.source, (row) =>
      bounds(row) ? 'bounds' : null,
    (source, row) => ({ ...bounds(row), source })),
    sourceColumn(
      ctx,
      t,
      'countSource',
      sourceFor('count'),
      (row) => (rounded(row) ? (row.item.count_policy as Json).source : undefined),
      (row) => (rounded(row) ? 'count_policy' : null),
      (source, row) => ({ ...(row.item.count_policy as Json), source }),
    ),
    sourceColumn(ctx, t, 'source', c('source'), (row) => row.item.source, () => 'source'),
    {
      id: 'pages',
      header: c('doc.pages'),
      ltr: true,
      width: 90,
      text: (row) => (isDocSource(row) ? textOf((row.item.source as Json).pages) : ''),
      path: (row) => (isDocSource(row) ? 'source' : null),
      value: (input, row) => ({ ...(row.item.source as Json), pages: input }),
    },
  ];
}

function RulesSection({ ctx, typology, base }: SectionProps) {
  const { t } = useT();
  const c = (k: string) => t('screens.catalogue.' + k);
  const list = base + '/rules';
  const rules = objectsOf(typology.rules);
  const profiles = objectsOf(ctx.doc.profiles);
  const template = {
    id: uniqueName('rule', rules.map((r) => textOf(r.id))),
    role: textOf(objectsOf(typology.roles)[0]?.id),
    output_kind: 'cut_length',
    formula: '0mm',
    condition: null,
    target: profiles.length > 0 ? { kind: 'profile', id: textOf(profiles[0].id) } : { kind: 'glass', position: 'width' },
    count_policy: null,
    allow_zero: false,
    rounding: null,
    ends: null,
    measuring: null,
    bounds: null,
    acknowledgements: [],
    source: { ...FICTIONAL_SOURCE },
  };
  return (
    <DraftGrid
      label={c('ty.rules')}
      rows={rowsOf(list, rules)}
      columns={ruleColumns(ctx, typology, t)}
      run={ctx.run}
      goto={ctx.goto}
      template={{ list, value: template }}
      newRowLabel={c('ty.addRule')}
      removeName={(row) => textOf(row.item.id)}
      check={async (row, column, input) => {
        if ((column !== 'formula' && column !== 'condition') || input.trim() === '') return null;
        const findings = await callRead('catalogue_check_formula', {
          system: ctx.system,
          typology: textOf(typology.id),
          field: `${column}:${textOf(row.item.id)}`,
          text: input,
        });
        return checkWarning(findings);
      }}
    />
  );
}

function DrawingSection({ ctx, typology, base }: SectionProps) {
  const { t } = useT();
  const c = (k: string, v?: Record<string, unknown>) => t('screens.catalogue.' + k, v);
  const d = base + '/drawing';
  const drawing = isObject(typology.drawing) ? typology.drawing : null;
  const [error, setError] = useState<string | null>(null);
  // The layout just chosen, previewed while the workspace takes it (a large
  // draft takes a moment); the document shown is still the answered one.
  const [pending, setPending] = useState<Json | null | undefined>(undefined);
  useEffect(() => setPending(undefined), [drawing]);
  const preset = presetOf(drawing);
  const lengths = lengthInputs(typology);
  const send = async (pointer: string, value: unknown) => {
    const failure = await ctx.run({ op: 'set', pointer, value });
    if (failure !== null) setPending(undefined);
    setError(failure);
  };
  const inputOptions = (current: string) =>
    [...lengths, ...(current !== '' && !lengths.includes(current) ? [current] : [])].map((n) => ({ value: n, label: n }));
  const choose = (choice: string) => {
    if (choice === 'custom') return;
    const next = choice === 'none' ? null : presetDrawing(typology, choice);
    setPending(next);
    void send(d, next);
  };
  const width = textOf(drawing?.width_input);
  const height = textOf(drawing?.height_input);
  return (
    <div className="typology-drawing">
      <div className="typology-drawing-form">
        <Select
          label={c('ty.layout')}
          value={preset}
          onValueChange={choose}
          options={[
            { value: 'none', label: c('ty.preset.none') },
            ...Object.keys(LEAF_PRESETS).map((p) => ({ value: p, label: c('ty.preset.' + p) })),
            ...(preset === 'custom' ? [{ value: 'custom', label: c('ty.preset.custom') }] : []),
          ]}
        />
        <Select
          label={c('ty.widthInput')}
          value={width}
          disabled={!drawing}
          onValueChange={(v) => void send(d + '/width_input', v)}
          options={inputOptions(width)}
        />
        <Select
          label={c('ty.heightInput')}
          value={height}
          disabled={!drawing}
          onValueChange={(v) => void send(d + '/height_input', v)}
          options={inputOptions(height)}
        />
        {drawing && (
          <Select
            label={c('source')}
            value={sourceOptionId(ctx.doc, drawing.source)}
            onValueChange={(id) => void send(d + '/source', sourceFromOption(ctx.doc, id))}
            options={sourceOptions(ctx.doc, t).map((o) => ({ value: o.id, label: o.label }))}
          />
        )}
        {error !== null && <Alert kind="danger">{error}</Alert>}
      </div>
      <div className="typology-preview">
        <Drawing view={schematicView(pending === undefined ? drawing : pending)} typology={textOf(typology.name)} schematic />
      </div>
    </div>
  );
}

function TypologyFindings({ ctx, typology, base }: SectionProps) {
  const { t } = useT();
  const c = (k: string, v?: Record<string, unknown>) => t('screens.catalogue.' + k, v);
  const fresh = useFresh();
  const id = textOf(typology.id);
  const [findings, setFindings] = useState<Tagged[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [acknowledging, setAcknowledging] = useState<ValidationFinding | null>(null);
  const timer = useRef<number | undefined>(undefined);

  const validate = async () => {
    window.clearTimeout(timer.current);
    fresh.renew('validate');
    const outcome = await fresh.outcome(validateSystem(ctx.system), 'validate');
    if (outcome.kind === 'stale') return;
    if (outcome.kind === 'error') {
      if (!superseded(outcome.error)) setError(issueMessage(outcome.error));
      return;
    }
    setError(null);
    const mine = (f: ValidationFinding) => f.location.typology === id;
    setFindings(taggedFindings(outcome.value, mine));
  };
  const validateRef = useRef(validate);
  validateRef.current = validate;

  useEffect(() => {
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => void validateRef.current(), FINDINGS_DELAY_MS);
    return () => window.clearTimeout(timer.current);
  }, [ctx.doc]);

  const rules = objectsOf(typology.rules);
  return (
    <section className="typology-findings" aria-label={c('ty.findings')}>
      <div className="typology-findings-head">
        <h3>{c('ty.findings')}</h3>
        <Button size="sm" onClick={() => void validate()}>
          {c('ty.checkAgain')}
        </Button>
      </div>
      {error !== null && <Alert kind="danger">{error}</Alert>}
      {findings !== null &&
        (findings.length === 0 ? (
          <p className="catalogue-muted">{c('ty.noFindings')}</p>
        ) : (
          <ul className="catalogue-findings">
            {findings.map(({ finding: f, kind }, i) => {
              const Icon = kind === 'error' ? XCircle : AlertTriangle;
              const rule = f.location.section === 'rules' && f.location.row !== null ? rules[f.location.row] : undefined;
              const canAck = f.code === 'E_CONDITION_CONSTANT' && f.params.value === 'true' && f.params.acknowledged === undefined;
              return (
                <li key={`${f.path}:${f.code}:${i}`} className={`finding finding-${kind}`}>
                  <Icon size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden className={kind === 'error' ? 'icon-danger' : 'icon-warning'} />
                  {rule && <bdi className="finding-rule" dir="ltr">{textOf(rule.id)}</bdi>}
                  <FindingText finding={f} doc={ctx.doc} />
                  {f.params.condition !== undefined && <bdi dir="ltr">{f.params.condition}</bdi>}
                  {f.params.acknowledged !== undefined && (
                    <span className="catalogue-muted">{c('ty.acknowledged', { reason: f.params.acknowledged })}</span>
                  )}
                  {canAck && (
                    <Button size="sm" onClick={() => setAcknowledging(f)}>
                      {c('ty.acknowledge')}
                    </Button>
                  )}
                </li>
              );
            })}
          </ul>
        ))}
      <AcknowledgeDialog
        ctx={ctx}
        base={base}
        typology={typology}
        finding={acknowledging}
        onClose={() => setAcknowledging(null)}
        onDone={() => {
          setAcknowledging(null);
          void validate();
        }}
      />
    </section>
  );
}

function AcknowledgeDialog({
  ctx,
  base,
  typology,
  finding,
  onClose,
  onDone,
}: {
  ctx: EditContext;
  base: string;
  typology: Json;
  finding: ValidationFinding | null;
  onClose: () => void;
  onDone: () => void;
}) {
  const { t } = useT();
  const c = (k: string, v?: Record<string, unknown>) => t('screens.catalogue.ty.ack.' + k, v);
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setReason('');
    setError(null);
  }, [finding]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!finding) return;
    const next = acknowledging(finding, typology, base, reason);
    if (next.kind !== 'send') {
      setError(next.kind === 'tooShort' ? c('tooShort', { min: ACK_MIN }) : c('cannot'));
      return;
    }
    const failure = await ctx.run(next.op);
    if (failure !== null) setError(failure);
    else onDone();
  };

  return (
    <Dialog
      open={finding !== null}
      onOpenChange={(open) => !open && onClose()}
      title={c('title')}
      description={c('body', { condition: isolate(finding?.params.condition ?? '') })}
      initialFocus={field}
      footer={
        <>
          <Button onClick={onClose}>{t('ui.cancel')}</Button>
          <Button variant="primary" type="submit" form="ack-form">
            {c('confirm')}
          </Button>
        </>
      }
    >
      <form id="ack-form" className="catalogue-form" onSubmit={submit} noValidate>
        <TextInput
          ref={field}
          label={c('reason')}
          hint={c('hint', { min: ACK_MIN })}
          autoComplete="off"
          value={reason}
          onChange={(e) => {
            setReason(e.target.value);
            setError(null);
          }}
        />
        {error !== null && <Alert kind="danger">{error}</Alert>}
      </form>
    </Dialog>
  );
}
