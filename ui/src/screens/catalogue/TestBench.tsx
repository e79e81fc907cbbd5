// The worked examples of a system: written from the supplier's document
// while its draft is open, saved, and run against the draft or a published
// revision, each output compared with what the document says, with the
// calculation trace of any output.
import { CheckCircle2, CircleDashed, FlaskConical, HelpCircle, XCircle } from 'lucide-react';
import { Fragment, useEffect, useMemo, useRef, useState } from 'react';
import { callRead, callWrite, type ListState } from '../../client/client';
import type { BenchRun, OutputRow, TestCaseView, ValidationStatus } from '../../client/catalogue';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { SystemRow } from '../../client/workspace';
import { useT, type Translate } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { Alert, Button, EmptyState, ICON_SIZES, Num, Select, TextInput } from '../../widgets/controls';
import { ConfirmDialog, Dialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import {
  caseOfForm,
  documentSources,
  emptyForm,
  formOfCase,
  objectsOf,
  outputSlots,
  runTargets,
  sameForm,
  textOf,
  typologyOf,
  type CaseForm,
  type Json,
  type Slot,
} from './logic';

type Props = {
  system: string;
  row: SystemRow;
  status: ValidationStatus | undefined;
  doc: Json | null;
  typology: string | null;
  cases: ListState<TestCaseView>;
  newCase: number;
};

type Selection = { kind: 'none' } | { kind: 'new' } | { kind: 'saved'; id: number };

export function slotName(t: Translate, s: { role: string; kind: string; position: string | null }): string {
  const kind = t('rounding.kind.' + s.kind);
  if (s.position === null) return t('screens.catalogue.bench.outputName', { role: s.role, kind });
  return t('screens.catalogue.bench.outputGlass', {
    role: s.role,
    kind,
    position: t('screens.catalogue.bench.position.' + s.position),
  });
}

const COUNTS = new Set(['piece_count', 'accessory_count']);

// An output's value as the bench shows it: a length the run read comes back
// as bare millimetres and takes the unit; a value it could not read (or
// never compared) comes back as typed, unit included, and is shown as such.
export function benchValueText(kind: string, value: string, ends: string | null, mm: string, lang: string): string {
  const text = COUNTS.has(kind) || !/^-?\d+(\.\d+)?$/.test(value) ? value : `${value} ${mm}`;
  return localNumber(ends ? `${text} ${ends}` : text, lang);
}

export function TestBench({ system, row, status, doc, typology, cases, newCase }: Props) {
  const { t } = useT();
  const b = (k: string, v?: Record<string, unknown>) => t('screens.catalogue.bench.' + k, v);
  const fresh = useFresh();
  const [selection, setSelection] = useState<Selection>({ kind: 'none' });
  const [form, setForm] = useState<CaseForm | null>(null);
  const [saved, setSaved] = useState<CaseForm | null>(null);
  const [runs, setRuns] = useState<Map<number, BenchRun>>(new Map());
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [deleting, setDeleting] = useState<TestCaseView | null>(null);
  const [trace, setTrace] = useState<{ title: string; text: string | null; error: string | null } | null>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const hasDraft = doc !== null;
  const { options: targetOptions, fallback } = runTargets(hasDraft, row, status);
  const [target, setTarget] = useState(fallback);

  useEffect(() => setTarget(fallback), [system, fallback]);
  useEffect(() => {
    setSelection({ kind: 'none' });
    setForm(null);
    setSaved(null);
    setRuns(new Map());
    setError(null);
    fresh.renew();
  }, [system, fresh]);

  const firstTypology = doc ? textOf(objectsOf(doc.typologies)[0]?.id) : '';
  const startNew = () => {
    const f = emptyForm(typology ?? firstTypology);
    setSelection({ kind: 'new' });
    setForm(f);
    setSaved(null);
    setError(null);
    window.setTimeout(() => nameRef.current?.focus(), 0);
  };
  useEffect(() => {
    if (newCase > 0 && hasDraft) startNew();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [newCase]);

  const pick = (id: number) => {
    const view = cases.items.find((c) => c.id === id);
    if (!view) return;
    const f = formOfCase(view);
    setSelection({ kind: 'saved', id });
    setForm(f);
    setSaved(f);
    setError(null);
  };

  const dirty = form !== null && (saved === null || !sameForm(form, saved));
  const revision = target === 'draft' ? null : Number(target);

  const save = async (): Promise<number | null> => {
    if (!form) return null;
    const id = selection.kind === 'saved' ? selection.id : null;
    const outcome = await fresh.outcome(callWrite('catalogue_test_save', { system, id, case: caseOfForm(form, doc) }));
    if (outcome.kind === 'stale') return null;
    if (outcome.kind === 'error') {
      setError(issueMessage(outcome.error));
      return null;
    }
    setSaved(form);
    setSelection({ kind: 'saved', id: outcome.value });
    setError(null);
    await cases.reload();
    return outcome.value;
  };

  const runOne = async (id: number): Promise<void> => {
    const outcome = await fresh.outcome(callRead('catalogue_test_run', { system, case: id, revision }));
    if (outcome.kind === 'stale') return;
    if (outcome.kind === 'error') {
      setError(issueMessage(outcome.error));
      return;
    }
    setRuns((m) => new Map(m).set(id, outcome.value));
    setError(null);
  };

  const busyWhile = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      if (fresh.shown()) setBusy(false);
    }
  };

  const run = () =>
    busyWhile(async () => {
      let id = selection.kind === 'saved' ? selection.id : null;
      if (dirty || id === null) id = await save();
      if (id !== null) await runOne(id);
    });
  const runAll = () =>
    busyWhile(async () => {
      for (const c of cases.items) await runOne(c.id);
    });

  const remove = async (view: TestCaseView) => {
    const outcome = await fresh.outcome(callWrite('catalogue_test_delete', { system, id: view.id }));
    if (outcome.kind === 'stale') return;
    if (outcome.kind === 'error') {
      setError(issueMessage(outcome.error));
      return;
    }
    setRuns((m) => {
      const next = new Map(m);
      next.delete(view.id);
      return next;
    });
    if (selection.kind === 'saved' && selection.id === view.id) {
      setSelection({ kind: 'none' });
      setForm(null);
      setSaved(null);
    }
    await cases.reload();
  };

  const showTrace = async (output: OutputRow) => {
    if (selection.kind !== 'saved') return;
    const title = b('traceTitle', { output: slotName(t, output) });
    setTrace({ title, text: null, error: null });
    const outcome = await fresh.outcome(
      callRead('catalogue_test_trace', { system, case: selection.id, revision, output: output.key }),
      'trace',
    );
    if (outcome.kind === 'answer') setTrace({ title, text: JSON.stringify(outcome.value, null, 2), error: null });
    else if (outcome.kind === 'error') setTrace({ title, text: null, error: issueMessage(outcome.error) });
  };

  const columns = useMemo<GridColumn<TestCaseView>[]>(
    () => [
      { id: 'name', header: t('screens.catalogue.name'), cell: (c) => <bdi>{c.name}</bdi> },
      {
        id: 'result',
        header: b('result'),
        width: 110,
        cell: (c) => {
          const r = runs.get(c.id);
          if (!r) return <span className="catalogue-muted">{b('notRun')}</span>;
          return <Badge status={r.passed ? 'pass' : 'fail'} t={t} />;
        },
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [runs, t],
  );

  const writing = selection.kind === 'new';
  if (cases.items.length === 0 && !writing) {
    return (
      <div className="bench">
        {cases.error !== null && <Alert kind="danger">{cases.error}</Alert>}
        {error !== null && <Alert kind="danger">{error}</Alert>}
        <EmptyState
          compact
          icon={FlaskConical}
          title={t('screens.catalogue.benchTitle')}
          body={hasDraft ? t('screens.catalogue.benchBody') : b('readOnly')}
        />
      </div>
    );
  }

  const selectedRun = selection.kind === 'saved' ? runs.get(selection.id) : undefined;
  const selectedView = selection.kind === 'saved' ? cases.items.find((c) => c.id === selection.id) : undefined;
  const slots: Slot[] = form ? outputSlots(doc, form.typology) : [];
  const ty = form ? typologyOf(doc, form.typology) : undefined;
  const set = (patch: Partial<CaseForm>) => setForm((f) => (f ? { ...f, ...patch } : f));
  type Member = 'inputs' | 'values' | 'starts' | 'ends';
  const setIn = (member: Member, key: string, text: string) =>
    setForm((f) => (f ? { ...f, [member]: { ...f[member], [key]: text } } : f));
  // Inputs, values and angles are typed left to right in every language.
  const ltrField = (label: string, member: Member, key: string) => (
    <TextInput
      label={label}
      dir="ltr"
      autoComplete="off"
      value={form?.[member][key] ?? ''}
      onChange={(e) => setIn(member, key, e.target.value)}
    />
  );

  return (
    <div className="bench">
      {(error ?? cases.error) !== null && <Alert kind="danger">{error ?? cases.error}</Alert>}
      <div className="bench-body">
        <div className="bench-list">
          <div className="bench-bar">
            <Select
              label={b('runAgainst')}
              value={target}
              onValueChange={setTarget}
              options={targetOptions.map((o) => ({ value: o, label: o === 'draft' ? b('draft') : b('revision', { n: o }) }))}
            />
            <Button size="sm" disabled={busy || cases.items.length === 0 || targetOptions.length === 0} onClick={runAll}>
              {b('runAll')}
            </Button>
          </div>
          <DataGrid
            label={b('casesGrid')}
            columns={columns}
            rows={cases.items}
            rowKey={(c) => String(c.id)}
            selectedKey={selection.kind === 'saved' ? String(selection.id) : null}
            onSelect={(k) => pick(Number(k))}
          />
        </div>
        <div className="bench-case" role="group" aria-label={b('caseGroup')}>
          {!hasDraft && selection.kind === 'none' && <p className="catalogue-muted">{b('readOnly')}</p>}
          {(form !== null || selection.kind === 'saved') && (
            <div className="bench-buttons">
              <Button variant="primary" size="sm" loading={busy} disabled={targetOptions.length === 0} onClick={run}>
                {b('run')}
              </Button>
              {hasDraft && (
                <>
                  <Button size="sm" disabled={!dirty || busy} onClick={() => void busyWhile(async () => void (await save()))}>
                    {b('save')}
                  </Button>
                  <Button size="sm" variant="danger" disabled={!selectedView} onClick={() => selectedView && setDeleting(selectedView)}>
                    {b('delete')}
                  </Button>
                </>
              )}
            </div>
          )}
          {selectedRun && <RunResult run={selectedRun} onWhy={showTrace} t={t} />}
          {hasDraft && form !== null && (
            <div className="bench-form">
              <TextInput ref={nameRef} label={b('caseName')} autoComplete="off" value={form.name} onChange={(e) => set({ name: e.target.value })} />
              <Select
                label={b('typology')}
                value={form.typology}
                onValueChange={(v) => set({ typology: v, inputs: {}, values: {}, starts: {}, ends: {} })}
                options={objectsOf(doc.typologies).map((x) => ({ value: textOf(x.id), label: textOf(x.id) }))}
              />
              <Select
                label={b('document')}
                value={form.document === '' ? '\u0000none' : form.document}
                onValueChange={(v) => set({ document: v === '\u0000none' ? '' : v })}
                options={[
                  { value: '\u0000none', label: b('noDocument') },
                  ...[...new Set(documentSources(doc).map((d) => d.title))]
                    .filter((title) => title !== '')
                    .map((title) => ({ value: title, label: title })),
                ]}
              />
              <TextInput label={b('page')} dir="ltr" autoComplete="off" value={form.page} onChange={(e) => set({ page: e.target.value })} />
              <TextInput label={b('note')} autoComplete="off" value={form.note} onChange={(e) => set({ note: e.target.value })} />
              {ty && (
                <>
                  <h4 className="bench-heading">{b('inputs')}</h4>
                  <div className="bench-fields">
                    {objectsOf(ty.inputs).map((input) => {
                      const name = textOf(input.name);
                      return <Fragment key={name}>{ltrField(name, 'inputs', name)}</Fragment>;
                    })}
                  </div>
                  <h4 className="bench-heading">{b('expected')}</h4>
                  <div className="bench-fields">
                    {slots.map((slot) => {
                      const output = slotName(t, slot);
                      return (
                        <div key={slot.key} className="bench-slot">
                          {ltrField(b('expectedLabel', { output }), 'values', slot.key)}
                          {slot.kind === 'cut_length' && (
                            <>
                              {ltrField(b('startAngle', { output }), 'starts', slot.key)}
                              {ltrField(b('endAngle', { output }), 'ends', slot.key)}
                            </>
                          )}
                        </div>
                      );
                    })}
                  </div>
                </>
              )}
            </div>
          )}
        </div>
      </div>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={b('deleteTitle')}
        body={b('deleteBody', { name: deleting?.name ?? '' })}
        confirmLabel={b('delete')}
        danger
        onConfirm={() => deleting && void remove(deleting)}
      />
      <Dialog open={trace !== null} onOpenChange={(o) => !o && setTrace(null)} title={trace?.title ?? ''} className="bench-trace">
        {trace?.error != null && <Alert kind="danger">{b('traceFailed', { error: trace.error })}</Alert>}
        {trace?.text != null && (
          <pre dir="ltr" tabIndex={0} aria-label={b('traceText')} className="bench-trace-text">
            {trace.text}
          </pre>
        )}
      </Dialog>
    </div>
  );
}

function Badge({ status, t }: { status: 'pass' | 'fail' | 'not_checked'; t: Translate }) {
  const Icon = status === 'pass' ? CheckCircle2 : status === 'fail' ? XCircle : CircleDashed;
  return (
    <span className={`bench-badge bench-${status}`}>
      <Icon size={ICON_SIZES.xs} strokeWidth={1.5} aria-hidden />
      {t('screens.catalogue.bench.status.' + status)}
    </span>
  );
}

function RunResult({ run, onWhy, t }: { run: BenchRun; onWhy: (o: OutputRow) => void; t: Translate }) {
  const { lang } = useT();
  const b = (k: string, v?: Record<string, unknown>) => t('screens.catalogue.bench.' + k, v);
  const number = (o: OutputRow, value: string | null, ends: string | null) =>
    value === null ? '' : <Num>{benchValueText(o.kind, value, ends, t('units.mm'), lang)}</Num>;
  return (
    <div className="bench-run">
      {run.issues.length > 0 && (
        <Alert kind="warning">
          <p>{b('issues')}</p>
          <ul>
            {run.issues.map((issue, i) => (
              <li key={i}>{issueMessage(issue)}</li>
            ))}
          </ul>
        </Alert>
      )}
      {run.outputs.length > 0 && (
        <table className="bench-table">
          <thead>
            <tr>
              <th scope="col">{b('output')}</th>
              <th scope="col">{b('expectedCol')}</th>
              <th scope="col">{b('computedCol')}</th>
              <th scope="col">{b('difference')}</th>
              <th scope="col">{b('result')}</th>
              <th scope="col">
                <span className="sr-only">{b('why')}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {run.outputs.map((o) => {
              const output = slotName(t, o);
              return (
                <tr key={o.key}>
                  <th scope="row">
                    <bdi>{output}</bdi>
                  </th>
                  <td>{number(o, o.expected, o.expectedEnds)}</td>
                  <td>{number(o, o.computed, o.computedEnds)}</td>
                  <td>{o.status === 'fail' ? number(o, o.difference, null) : ''}</td>
                  <td>
                    <Badge status={o.status} t={t} />
                  </td>
                  <td>
                    <Button size="sm" variant="ghost" aria-label={b('whyLabel', { output })} onClick={() => onWhy(o)}>
                      <HelpCircle size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
                      {b('why')}
                    </Button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
