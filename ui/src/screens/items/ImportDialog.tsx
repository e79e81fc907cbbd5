// Brings a supplier's price list into the articles: a workbook or text file
// picked in the program's own dialog, or cells pasted from a spreadsheet;
// a role for each column, the options, a preview of what would change, the
// apply of exactly that, and the revert of the import just applied or of the
// last one.
import { AlertTriangle, Undo2 } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { FinishView } from '../../client/articles';
import { codeOf, isolate, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { ImportCounts, ImportDone, ImportPreview, ImportRefusal, ImportSample, ImportSource, RevertDone } from '../../client/imports';
import {
  finishesList,
  importApply,
  importPickFile,
  importPreviewFile,
  importPreviewPaste,
  importRevert,
  importSample,
} from '../../client/pricing';
import { useT } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { uiStore } from '../../client/uiStore';
import { Alert, Button, ICON_SIZES, Num, Select, Switch, TextInput } from '../../widgets/controls';
import { Dialog } from '../../widgets/dialogs';
import {
  NEW_KINDS,
  SHOWN_CHANGES,
  UNITS,
  buildMapping,
  columnLetter,
  optionsFromStored,
  parseStoredMapping,
  resizeRoles,
  roleOf,
  roleValue,
  type Decimal,
  type ImportOptions,
} from './importLogic';

const LAST_KEY = 'importLast';
const SUPPLIER_KEY = 'quickAddSupplier';

// The written example of a number, "(1 234,56)", keeps its order and its
// parentheses in a right-to-left label.
const isolateExample = (label: string) => label.replace(/\([^()]*\d[^()]*\)/, (m) => isolate(m));
const mappingKey = (supplier: string) => 'import_mapping:' + supplier.trim();

type Failure = { text: string; changed: boolean };

export type ImportDialogProps = { open: boolean; onClose: () => void; onChanged: () => void };

// Its state lives only while it is open.
export function ImportDialog({ open, onClose, onChanged }: ImportDialogProps) {
  return open ? <ImportWork onClose={onClose} onChanged={onChanged} /> : null;
}

function Counts({ counts }: { counts: ImportCounts }) {
  const { t } = useT();
  return (
    <ul className="import-counts" aria-label={t('items.import.counts')}>
      {(['updated', 'new', 'unchanged', 'refused', 'skipped'] as const).map((k) => (
        <li key={k}>
          <Num>{counts[k]}</Num> {t('items.import.count_' + k)}
        </li>
      ))}
    </ul>
  );
}

function Table({ label, head, rows }: { label: string; head: string[]; rows: ReactNode[][] }) {
  return (
    <div className="import-table-frame">
      <table className="import-table" aria-label={label}>
        <thead>
          <tr>
            {head.map((h, i) => (
              <th key={i} scope="col">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((cells, r) => (
            <tr key={r}>
              {cells.map((c, i) => (
                <td key={i}>{c}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Refusals({ refusals }: { refusals: ImportRefusal[] }) {
  const { t } = useT();
  if (refusals.length === 0) return null;
  const title = t('items.import.refusalsTitle', { n: refusals.length });
  return (
    <>
      <h4>{title}</h4>
      <Table
        label={title}
        head={[t('items.import.row'), t('items.import.reason')]}
        rows={refusals.slice(0, SHOWN_CHANGES).map((r) => [
          <Num>{r.row}</Num>,
          <span className="import-reason">
            <AlertTriangle size={14} strokeWidth={1.5} aria-hidden />
            {issueMessage(r)}
          </span>,
        ])}
      />
    </>
  );
}

function ImportWork({ onClose, onChanged }: Omit<ImportDialogProps, 'open'>) {
  const { t, lang } = useT();
  const fresh = useFresh();
  const [finishes, setFinishes] = useState<FinishView[]>([]);
  const [source, setSource] = useState<ImportSource | null>(null);
  const [sample, setSample] = useState<ImportSample | null>(null);
  const [sampleDecimal, setSampleDecimal] = useState<Decimal>('dot');
  const [paste, setPaste] = useState('');
  const [o, setO] = useState<ImportOptions>(() => ({
    supplier: '',
    sheet: 0,
    firstRow: '2',
    columns: [],
    decimal: lang === 'en' ? 'dot' : 'comma',
    roundHalfUp: false,
    newCodes: 'skip',
    newKind: 'profile',
    defaultUnit: 'piece',
  }));
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  // The supplier the preview was made for: its skipped rows are the codes
  // that are no article of that supplier.
  const [previewSupplier, setPreviewSupplier] = useState('');
  const [applied, setApplied] = useState<ImportDone | null>(null);
  const [reverted, setReverted] = useState<RevertDone | null>(null);
  const [lastImport, setLastImport] = useState<number | null>(null);
  const [error, setError] = useState<Failure | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const previewRef = useRef<HTMLElement>(null);

  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh(finishesList()).then((f) => setFinishes(Array.isArray(f) ? f : []), () => undefined);
    // The last quick add's supplier, unless one was typed meanwhile; when it
    // is not the list's, the preview's skipped rows say to change it.
    fresh(uiStore.get(SUPPLIER_KEY)).then(
      (s) => s && setO((old) => (old.supplier === '' ? { ...old, supplier: s } : old)),
      () => undefined,
    );
    fresh(uiStore.get(LAST_KEY)).then(
      (s) => {
        const n = Number(s);
        if (Number.isInteger(n) && n > 0) setLastImport(n);
      },
      () => undefined,
    );
  }, [fresh]);

  useEffect(() => {
    if (preview) previewRef.current?.scrollIntoView({ block: 'nearest' });
  }, [preview]);

  // One action at a time; its failure becomes the notice, naming the import
  // it acted on when the program no longer has it.
  const act = async (action: () => Promise<void>, importId?: number) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } catch (e) {
      const known = importId === undefined ? undefined : { id: String(importId) };
      if (fresh.shown()) setError({ text: issueMessage(e, known), changed: codeOf(e) === 'E_IMPORT_CHANGED' });
    } finally {
      running.current = false;
      if (fresh.shown()) setBusy(false);
    }
  };

  // Any change of what the preview was made from drops it.
  const change = (patch: Partial<ImportOptions>) => {
    setO((old) => ({ ...old, ...patch }));
    setPreview(null);
    setError(null);
  };

  const loadSample = async (next: ImportSource, answer: ImportSample) => {
    let stored: Record<string, unknown> | null = null;
    if (o.supplier.trim() !== '') stored = parseStoredMapping(await uiStore.get(mappingKey(o.supplier)).catch(() => null));
    if (!fresh.shown()) return;
    setSource(next);
    setSample(answer);
    setO((old) => ({ ...optionsFromStored(old, stored, answer.columns), sheet: 0 }));
    setPreview(null);
    setError(null);
  };

  const pick = () =>
    act(async () => {
      const answer = await fresh(importPickFile());
      if (answer === null) return;
      setSampleDecimal('dot');
      await loadSample({ kind: 'file' }, answer);
    });

  const usePaste = () =>
    act(async () => {
      if (paste.trim() === '') return;
      const next: ImportSource = { kind: 'paste', text: paste };
      await loadSample(next, await fresh(importSample(next, 0, o.decimal)));
    });

  const changeSheet = (sheet: number) =>
    act(async () => {
      if (!source) return;
      const answer = await fresh(importSample(source, sheet, o.decimal));
      setSampleDecimal(o.decimal);
      setSample(answer);
      setO((old) => ({ ...old, sheet, columns: resizeRoles(old.columns, answer.columns) }));
      setPreview(null);
    });

  // A file's sample shows its numbers with the chosen decimal mark.
  useEffect(() => {
    if (source?.kind !== 'file' || !sample || o.decimal === sampleDecimal) return;
    fresh.renew('decimal');
    const decimal = o.decimal;
    fresh(importSample(source, o.sheet, decimal), 'decimal').then(
      (answer) => {
        setSample(answer);
        setSampleDecimal(decimal);
      },
      (e) => setError({ text: issueMessage(e), changed: false }),
    );
  }, [source, sample, o.decimal, o.sheet, sampleDecimal, fresh]);

  const runPreview = () =>
    act(async () => {
      if (!source) return;
      const mapping = buildMapping(o);
      const answer = await fresh(
        source.kind === 'paste' ? importPreviewPaste(source.text, mapping, lang) : importPreviewFile(mapping, lang),
      );
      setPreview(answer);
      setPreviewSupplier(mapping.supplier ?? '');
      setError(null);
    });

  const apply = () =>
    act(async () => {
      if (!source || !preview) return;
      const done = await importApply(source, buildMapping(o), lang, preview.digest);
      // Written even when the dialog has been closed meanwhile.
      uiStore.set(LAST_KEY, String(done.importId)).catch(() => undefined);
      onChanged();
      if (!fresh.shown()) return;
      setLastImport(done.importId);
      setApplied(done);
      setReverted(null);
      setError(null);
    });

  const revert = () =>
    act(async () => {
      if (lastImport === null) return;
      const done = await importRevert(lastImport, lang);
      uiStore.set(LAST_KEY, '').catch(() => undefined);
      onChanged();
      if (!fresh.shown()) return;
      setLastImport(null);
      setApplied(null);
      setReverted(done);
      setError(null);
    }, lastImport ?? undefined);

  const finishLabel = (id: number | null) =>
    id === null ? t('items.allFinishes') : (finishes.find((f) => f.id === id)?.name ?? String(id));
  const roleOptions = [
    { value: 'ignore', label: t('items.import.role_ignore') },
    { value: 'code', label: t('items.import.role_code') },
    { value: 'name', label: t('items.import.role_name') },
    { value: 'unit', label: t('items.import.role_unit') },
    { value: 'price:all', label: t('items.import.role_price', { finish: t('items.allFinishes') }) },
    ...finishes.map((f) => ({ value: 'price:' + f.id, label: t('items.import.role_price', { finish: f.name }) })),
  ];

  const notice = error && (
    <Alert kind="danger">
      {error.text}
      {error.changed && (
        <>
          {' '}
          <Button size="sm" onClick={() => void runPreview()}>
            {t('items.import.previewAgain')}
          </Button>
        </>
      )}
    </Alert>
  );

  const shell = (body: ReactNode, footer: ReactNode) => (
    <Dialog
      open
      onOpenChange={(o) => !o && onClose()}
      title={t('items.import.title')}
      className="import-dialog"
      footer={footer}
    >
      <div className="import-body">{body}</div>
    </Dialog>
  );

  if (applied || reverted) {
    return shell(
      <>
        {applied && (
          <>
            <Alert kind="success">{t('items.import.applied')}</Alert>
            <Counts counts={applied.counts} />
            {/* The revert stands with what it undoes, away from the footer's
                Close, so that neither is taken for the other. */}
            <div className="import-row">
              <Button loading={busy} onClick={() => void revert()}>
                <Undo2 size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
                {t('items.import.revert')}
              </Button>
            </div>
            <Refusals refusals={applied.refusals} />
          </>
        )}
        {reverted && (
          <>
            <Alert kind="success">
              {t('items.import.revertedSummary', { restored: reverted.restored, removed: reverted.removedItems })}
            </Alert>
            {reverted.skipped.length > 0 && (
              <>
                <h4>{t('items.import.skippedTitle', { n: reverted.skipped.length })}</h4>
                <p>{t('items.import.skippedNote')}</p>
                <Table
                  label={t('items.import.skippedTitle', { n: reverted.skipped.length })}
                  head={[t('items.code'), t('items.import.finish'), t('items.import.wrote'), t('items.import.now')]}
                  rows={reverted.skipped.map((s) => [
                    <Num>{s.code}</Num>,
                    finishLabel(s.finishId),
                    <Num>{s.expected}</Num>,
                    s.current === null ? t('items.import.cleared') : <Num>{s.current}</Num>,
                  ])}
                />
              </>
            )}
          </>
        )}
        {notice}
      </>,
      <Button variant="primary" onClick={onClose}>
        {t('items.import.close')}
      </Button>,
    );
  }

  const canApply = preview !== null && preview.counts.updated + preview.counts.new > 0;
  return shell(
    <>
      <section className="import-section" aria-label={t('items.import.sourceTitle')}>
        <h3>{t('items.import.sourceTitle')}</h3>
        <div className="import-row">
          <Button loading={busy && !sample} onClick={() => void pick()}>
            {t('items.import.pick')}
          </Button>
          {lastImport !== null && (
            <Button onClick={() => void revert()}>
              <Undo2 size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
              {t('items.import.revertLast')}
            </Button>
          )}
        </div>
        <div className="field">
          <label className="field-label" htmlFor="import-paste">
            {t('items.import.paste')}
          </label>
          <textarea
            id="import-paste"
            className="input import-paste"
            rows={3}
            dir="ltr"
            spellCheck={false}
            aria-describedby="import-paste-hint"
            value={paste}
            onChange={(e) => setPaste(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && paste.trim() !== '') {
                e.preventDefault();
                void usePaste();
              }
            }}
          />
          <p id="import-paste-hint" className="field-hint">
            {t('items.import.pasteHint')}
          </p>
        </div>
        <div className="import-row">
          <Button disabled={paste.trim() === ''} onClick={() => void usePaste()}>
            {t('items.import.usePaste')}
          </Button>
        </div>
      </section>
      {sample && (
        <section className="import-section" aria-label={t('items.import.mapTitle')}>
          <h3>{t('items.import.mapTitle')}</h3>
          <p>
            {source?.kind === 'file' ? t('items.import.fileLine', { name: sample.fileName }) : t('items.import.pasteLine')}{' '}
            {t('items.import.sampleLine', { rows: sample.rows, columns: sample.columns })}
          </p>
          {sample.sheets.length > 1 && (
            <Select
              label={t('items.import.sheet')}
              value={String(o.sheet)}
              onValueChange={(v) => void changeSheet(Number(v))}
              options={sample.sheets.map((name, i) => ({ value: String(i), label: name }))}
            />
          )}
          {sample.sheets.length === 1 && <p>{t('items.import.sheetOnly', { name: sample.sheets[0] })}</p>}
          <div className="import-table-frame import-sample">
            <table className="import-table" aria-label={t('items.import.sampleTitle')}>
              <thead>
                <tr>
                  {Array.from({ length: sample.columns }, (_, i) => (
                    <th key={i} scope="col">
                      <Select
                        label={t('items.import.column', { letter: columnLetter(i) })}
                        value={roleValue(o.columns[i])}
                        onValueChange={(v) => change({ columns: o.columns.map((c, j) => (j === i ? roleOf(v) : c)) })}
                        options={roleOptions}
                      />
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {sample.head.map((row, r) => (
                  <tr key={r}>
                    {Array.from({ length: sample.columns }, (_, i) => (
                      <td key={i} dir="ltr">
                        {row[i] ?? ''}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </section>
      )}
      {sample && (
        <section className="import-section import-options" aria-label={t('items.import.optionsTitle')}>
          <h3>{t('items.import.optionsTitle')}</h3>
          <TextInput
            label={t('items.supplier')}
            autoComplete="off"
            value={o.supplier}
            onChange={(e) => change({ supplier: e.target.value })}
          />
          <TextInput
            label={t('items.import.firstRow')}
            type="number"
            min={1}
            dir="ltr"
            value={o.firstRow}
            onChange={(e) => change({ firstRow: e.target.value })}
          />
          <Select
            label={t('items.import.decimal')}
            value={o.decimal}
            onValueChange={(v) => change({ decimal: v as Decimal })}
            options={[
              { value: 'comma', label: isolateExample(t('items.import.decimalComma')) },
              { value: 'dot', label: isolateExample(t('items.import.decimalDot')) },
            ]}
          />
          <Select
            label={t('items.import.newCodes')}
            value={o.newCodes}
            onValueChange={(v) => change({ newCodes: v as 'skip' | 'create' })}
            options={[
              { value: 'skip', label: t('items.import.newSkip') },
              { value: 'create', label: t('items.import.newCreate') },
            ]}
          />
          {o.newCodes === 'create' && (
            <Select
              label={t('items.import.newKind')}
              value={o.newKind}
              onValueChange={(v) => change({ newKind: v })}
              options={NEW_KINDS.map((k) => ({ value: k, label: t('items.kinds.' + k) }))}
            />
          )}
          <Select
            label={t('items.import.defaultUnit')}
            value={o.defaultUnit}
            onValueChange={(v) => change({ defaultUnit: v })}
            options={UNITS.map((u) => ({ value: u, label: t('items.units.' + u) }))}
          />
          <Switch
            label={t('items.import.round')}
            hint={t('items.import.roundHint')}
            checked={o.roundHalfUp}
            onCheckedChange={(v) => change({ roundHalfUp: v })}
          />
        </section>
      )}
      {notice}
      {preview && (
        <section ref={previewRef} className="import-section" aria-label={t('items.import.previewTitle')}>
          <h3>{t('items.import.previewTitle')}</h3>
          <Counts counts={preview.counts} />
          {preview.counts.skipped > 0 && (
            <p className="import-skipped-why">
              {previewSupplier.trim() === ''
                ? t('items.import.skippedWhyNone')
                : t('items.import.skippedWhy', { supplier: isolate(previewSupplier.trim()) })}
            </p>
          )}
          {preview.changes.length > 0 && (
            <Table
              label={t('items.import.changesTitle')}
              head={[t('items.import.row'), t('items.code'), t('items.import.finish'), t('items.import.old'), t('items.import.new')]}
              rows={preview.changes.slice(0, SHOWN_CHANGES).map((c) => [
                <Num>{c.row}</Num>,
                <>
                  <Num>{c.code}</Num>
                  {c.newItem && <span className="import-tag">{t('items.import.newItem')}</span>}
                </>,
                finishLabel(c.finishId),
                c.old === null ? '—' : <Num>{c.old}</Num>,
                <>
                  <Num>{c.new}</Num>
                  {c.roundedFrom !== null && (
                    <span className="import-tag">{t('items.import.roundedFrom', { value: c.roundedFrom })}</span>
                  )}
                </>,
              ])}
            />
          )}
          {preview.changes.length > SHOWN_CHANGES && (
            <p>{t('items.import.shown', { shown: SHOWN_CHANGES, total: preview.changes.length })}</p>
          )}
          <Refusals refusals={preview.refusals} />
        </section>
      )}
    </>,
    <>
      <Button onClick={onClose}>{t('ui.cancel')}</Button>
      <Button disabled={!sample || sample.columns === 0} loading={busy && sample !== null} onClick={() => void runPreview()}>
        {t('items.import.preview')}
      </Button>
      <Button variant="primary" disabled={!canApply} loading={busy && preview !== null} onClick={() => void apply()}>
        {t('items.import.apply')}
      </Button>
    </>,
  );
}
