// Where a planned project becomes a quote: the state of the plan it is
// priced from, its constructions with hand-set unit prices, its free lines,
// the totals and options, the issue of a numbered quote, the supplier order
// list and the copy of the project as a variant. Every figure is the
// program's; after each change the screen reads everything again.
import { ChevronDown, ChevronRight, Pencil } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  docExportDevis,
  docExportOrder,
  wsCostView,
  wsDevisIssue,
  wsDevisList,
  wsDevisPreview,
  wsEdit,
  wsProjectDuplicateVariant,
  wsProjectLineDelete,
  wsProjectLineSave,
  wsProjectLines,
  wsRedo,
  wsUndo,
} from '../../client/client';
import { issueMessage, isolate } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { ExportRow } from '../../client/documents';
import type { DevisItem, LineView, PreviewLine } from '../../client/quotes';
import { LANGUAGES, useT, type Lang } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { screenKeyApplies } from '../../shell/keys';
import { projectHash, useRoute } from '../../shell/routes';
import { publishScreenActions } from '../../shell/screenActions';
import { Alert, Button, FailureLine, HashLink, Kbd, Menu, Num, Segmented, StatusPill } from '../../widgets/controls';
import { Dialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { useToasts } from '../../widgets/Toasts';
import { quoteLineName } from '../../documents/quote/lineName';
import { LANGUAGE_KEYS, fileName } from '../documents/logic';
import { FreeLines, type LineOps } from './FreeLines';
import {
  EMPTY_LOAD,
  ORDER_CHOICES,
  PLAN_PILLS,
  addedLineId,
  formOfLine,
  historyOffer,
  issueBlockers,
  lineFields,
  newestReadable,
  planStateOf,
  priceOverrideText,
  settleLoad,
  wholeQuantity,
  type Entry,
  type LineForm,
  type Loaded,
  type WorkspaceHistory,
} from './logic';
import { Summary, type Basis } from './Summary';
import '../screens.css';
import './quotes.css';

export function QuoteScreen() {
  const [, , parsed] = useRoute();
  if (parsed.id === null) return null;
  return <Quote key={parsed.id} projectId={parsed.id} />;
}

const UNKNOWN_HISTORY: WorkspaceHistory = { canUndo: null, canRedo: null, undoLabel: null, redoLabel: null };

// A free line as the history knows it: its id changes when an undo or redo
// adds it again, and every entry about it follows.
type LineRef = { id: number };

function Quote({ projectId }: { projectId: number }) {
  const { t, lang } = useT();
  const { show } = useToasts();
  const desktop = isDesktopShell();
  const fresh = useFresh();
  const [load, setLoad] = useState<Loaded>(EMPTY_LOAD);
  const [loaded, setLoaded] = useState(false);
  const [basis, setBasis] = useState<Basis>('consumed');
  const [issueOpen, setIssueOpen] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [workspace, setWorkspace] = useState<WorkspaceHistory>(UNKNOWN_HISTORY);
  const stacks = useRef<{ undo: Entry[]; redo: Entry[] }>({ undo: [], redo: [] });
  const [, setStackVersion] = useState(0);
  const syncStacks = () => setStackVersion((v) => v + 1);
  const lineRefs = useRef(new Map<number, LineRef>());
  const linesRef = useRef<LineView[]>([]);
  linesRef.current = load.lines;

  const reload = useCallback(async () => {
    if (!desktop) return;
    fresh.renew('load');
    const results = await fresh(
      Promise.allSettled([
        wsCostView(projectId, lang),
        wsDevisPreview(projectId, lang),
        wsProjectLines(projectId, lang),
        wsDevisList(projectId, lang),
      ]),
      'load',
    );
    setLoad(settleLoad(results));
    setLoaded(true);
  }, [desktop, projectId, lang, fresh]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const fail = useCallback((e: unknown) => setActionError(issueMessage(e)), []);
  // A failure is told until the next action starts or something succeeds.
  const succeeded = useCallback(() => setActionError(null), []);

  const record = useCallback((entry: Entry) => {
    stacks.current.undo.push(entry);
    stacks.current.redo = [];
    syncStacks();
  }, []);

  // Undo takes the newest change recorded here, redo its mirror. A failed
  // free-line step stays where it was; a failed price step is dropped, as the
  // project's own history has moved on.
  const step = useCallback(
    async (from: 'undo' | 'redo') => {
      const entry = stacks.current[from].pop();
      if (!entry) return;
      syncStacks();
      succeeded();
      try {
        if (entry.kind === 'workspace') {
          const reply = await fresh((from === 'undo' ? wsUndo : wsRedo)(projectId));
          setWorkspace({ canUndo: reply.canUndo, canRedo: reply.canRedo, undoLabel: reply.undoLabel, redoLabel: reply.redoLabel });
        } else {
          await fresh(entry[from]());
        }
        stacks.current[from === 'undo' ? 'redo' : 'undo'].push(entry);
        syncStacks();
        succeeded();
        void reload();
      } catch (e) {
        if (entry.kind === 'local') stacks.current[from].push(entry);
        syncStacks();
        fail(e);
      }
    },
    [projectId, reload, fail, succeeded, fresh],
  );

  const undoOffer = historyOffer(stacks.current.undo, workspace, 'undo');
  const redoOffer = historyOffer(stacks.current.redo, workspace, 'redo');

  useEffect(() => {
    const none = () => undefined;
    publishScreenActions({
      canUndo: undoOffer.can,
      canRedo: redoOffer.can,
      undoLabel: undoOffer.label,
      redoLabel: redoOffer.label,
      hasRow: false,
      summary: null,
      historyOnly: true,
      undo: () => void step('undo'),
      redo: () => void step('redo'),
      duplicate: none,
      remove: none,
    });
  }, [undoOffer.can, undoOffer.label, redoOffer.can, redoOffer.label, step]);
  useEffect(() => () => publishScreenActions(null), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.altKey || e.metaKey || !screenKeyApplies(e)) return;
      const z = e.code === 'KeyZ';
      if (z && !e.shiftKey) void step('undo');
      else if ((z && e.shiftKey) || (e.code === 'KeyY' && !e.shiftKey)) void step('redo');
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [step]);

  // --- free lines --------------------------------------------------------------

  const refFor = (id: number): LineRef => {
    let ref = lineRefs.current.get(id);
    if (!ref) {
      ref = { id };
      lineRefs.current.set(id, ref);
    }
    return ref;
  };

  const lineOps = useMemo<LineOps>(() => {
    const save = async (id: number | null, form: LineForm, formLang: Lang) => {
      const list = await fresh(wsProjectLineSave({ project: projectId, id, fields: lineFields(form), lang: formLang }));
      setLoad((l) => ({ ...l, lines: list }));
      return list;
    };
    const insert = async (ref: LineRef | null, form: LineForm, formLang: Lang) => {
      const before = linesRef.current;
      const list = await save(null, form, formLang);
      const id = addedLineId(before, list);
      const target = ref ?? { id };
      target.id = id;
      lineRefs.current.set(id, target);
      return target;
    };
    const remove = async (ref: LineRef, formLang: Lang) => {
      const list = await fresh(wsProjectLineDelete(projectId, ref.id, formLang));
      setLoad((l) => ({ ...l, lines: list }));
    };
    const done = () => {
      succeeded();
      void reload();
    };
    return {
      add: async (form) => {
        const formLang = lang;
        const ref = await insert(null, form, formLang);
        done();
        record({ kind: 'local', undo: () => remove(ref, formLang), redo: () => insert(ref, form, formLang) });
      },
      edit: async (line, form) => {
        const formLang = lang;
        const ref = refFor(line.id);
        const old = formOfLine(line);
        await save(ref.id, form, formLang);
        done();
        record({ kind: 'local', undo: () => save(ref.id, old, formLang), redo: () => save(ref.id, form, formLang) });
      },
      remove: async (line) => {
        const formLang = lang;
        const ref = refFor(line.id);
        const old = formOfLine(line);
        await remove(ref, formLang);
        done();
        record({ kind: 'local', undo: () => insert(ref, old, formLang), redo: () => remove(ref, formLang) });
      },
    };
    // refFor only touches a ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, lang, reload, record, succeeded, fresh]);

  // --- hand-set prices -----------------------------------------------------------

  const onCommit = useCallback(
    async (key: string, columnId: string, typed: string): Promise<string | null> => {
      if (columnId !== 'unitPrice') return null;
      succeeded();
      const text = priceOverrideText(typed, lang);
      const op = { UpdateFields: { id: Number(key), fields: { price_override: text === '' ? null : text } } };
      const outcome = await fresh.outcome(wsEdit(projectId, op));
      if (outcome.kind === 'stale') return null;
      if (outcome.kind === 'error') return issueMessage(outcome.error);
      const reply = outcome.value;
      setWorkspace({ canUndo: reply.canUndo, canRedo: reply.canRedo, undoLabel: reply.undoLabel, redoLabel: reply.redoLabel });
      record({ kind: 'workspace' });
      succeeded();
      void reload();
      return null;
    },
    [projectId, lang, record, succeeded, reload, fresh],
  );

  // --- exports and the variant --------------------------------------------------

  const runExport = async (call: Promise<ExportRow>) => {
    succeeded();
    try {
      const row = await fresh(call);
      succeeded();
      show({ kind: 'success', message: t('screens.documents.exported', { name: isolate(fileName(row.path)) }) });
    } catch (e) {
      fail(e);
    }
  };
  const exportOrder = (withPrices: boolean, language: Lang) =>
    void runExport(docExportOrder({ project: projectId, language, withPrices }));
  const exportIssued = (item: DevisItem, language: Lang) => void runExport(docExportDevis(item.id, language));

  const [copying, setCopying] = useState(false);
  const makeVariant = async () => {
    setCopying(true);
    succeeded();
    try {
      const project = await fresh(wsProjectDuplicateVariant(projectId));
      show({ kind: 'success', message: t('screens.devis.variantCreated', { name: project.name }) });
      window.location.hash = projectHash(project.id);
    } catch (e) {
      fail(e);
      setCopying(false);
    }
  };

  const onIssued = (number: string) => {
    setIssueOpen(false);
    succeeded();
    show({ kind: 'success', message: t('screens.devis.issued', { number: isolate(number) }) });
    void reload();
  };

  const head = (
    <nav className="qs-head" aria-label={t('screens.workspace.breadcrumb')}>
      <HashLink to={projectHash(projectId)}>{t('screens.cutting.back')}</HashLink>
      <ChevronRight size={14} aria-hidden className="mirror-rtl qs-crumb-sep" />
      <HashLink to={projectHash(projectId, 'cutting')}>{t('nav.cutting')}</HashLink>
      <ChevronRight size={14} aria-hidden className="mirror-rtl qs-crumb-sep" />
      <HashLink to={projectHash(projectId, 'documents')}>{t('nav.documents')}</HashLink>
      <ChevronRight size={14} aria-hidden className="mirror-rtl qs-crumb-sep" />
      <span aria-current="page">{t('screens.devis.title')}</span>
    </nav>
  );

  if (!desktop) {
    return (
      <div className="qs-screen" data-testid="screen-devis">
        {head}
        <Alert kind="info">{t('screens.devis.desktopOnly')}</Alert>
      </div>
    );
  }
  if (!loaded) {
    return (
      <div className="qs-screen" data-testid="screen-devis">
        {head}
        <p className="qs-loading muted" aria-busy="true">
          {t('screens.devis.loading')}
        </p>
      </div>
    );
  }

  const { preview, planIssue } = load;
  const state = planStateOf(load);
  const newest = newestReadable(load.issued);

  return (
    <div className="qs-screen" data-testid="screen-devis">
      {head}
      <div className="qs-toolbar" role="toolbar" aria-label={t('screens.devis.actions')}>
        <span className="qs-state">
          <StatusPill status={PLAN_PILLS[state]} label={t('screens.cutting.state.' + state)} />
          {preview && (
            <span className="muted">{t(preview.released ? 'screens.cutting.kind.released' : 'screens.cutting.kind.draft')}</span>
          )}
          {/* Kept in place while the plan is current, so that the toolbar
              never wraps anew when the plan goes out of date. */}
          <span className={state === 'current' ? 'qs-unseen' : undefined}>
            <HashLink to={projectHash(projectId, 'cutting')}>{t('screens.cutting.optimize')}</HashLink>
          </span>
        </span>
        <Segmented
          label={t('screens.devis.basis')}
          value={basis}
          onValueChange={(v) => setBasis(v as Basis)}
          options={[
            { value: 'consumed', label: t('screens.devis.consumed') },
            { value: 'purchase', label: t('screens.devis.purchase') },
          ]}
        />
        <Button
          variant="primary"
          onClick={() => {
            succeeded();
            setIssueOpen(true);
          }}
        >
          {t('screens.devis.issue')}
        </Button>
        <Menu
          trigger={
            <Button disabled={newest === null}>
              {t('screens.devis.export')}
              <ChevronDown size={14} aria-hidden />
            </Button>
          }
          items={LANGUAGES.map((language) => ({
            label: t('screens.documents.' + LANGUAGE_KEYS[language]),
            onSelect: () => newest && exportIssued(newest, language),
          }))}
        />
        <Menu
          trigger={
            <Button disabled={planIssue !== null}>
              {t('screens.devis.order')}
              <ChevronDown size={14} aria-hidden />
            </Button>
          }
          items={ORDER_CHOICES.map((c) => ({
            label:
              t(c.withPrices ? 'screens.devis.orderWithPrices' : 'screens.devis.orderWithoutPrices') +
              ' · ' +
              t('screens.documents.' + LANGUAGE_KEYS[c.language]),
            onSelect: () => exportOrder(c.withPrices, c.language),
          }))}
        />
        <Button loading={copying} onClick={() => void makeVariant()}>
          {t('screens.devis.variant')}
        </Button>
      </div>
      {/* Sized for two notices from the first load on: a failure or a plan
          gone out of date never pushes the lines down under the pointer;
          more than two scroll here. */}
      <div className="qs-notices">
        {actionError !== null && <Alert kind="danger">{t('screens.cutting.actionFailed', { error: actionError })}</Alert>}
        {load.error !== null && <Alert kind="danger">{t('screens.devis.loadFailed', { error: load.error })}</Alert>}
        {planIssue && (
          <Alert kind={planIssue.code === 'E_NO_PLAN' ? 'info' : 'warning'}>
            {issueMessage(planIssue)} <HashLink to={projectHash(projectId, 'cutting')}>{t('screens.documents.openCutting')}</HashLink>
          </Alert>
        )}
        {preview && !preview.pricingSaved && <Alert kind="info">{t('screens.devis.pricingNotSet')}</Alert>}
        {preview?.outOfDate && <Alert kind="warning">{t('screens.cutting.releasedOutOfDate')}</Alert>}
      </div>
      <div className="qs-body">
        <PaneLayout
          id="devis"
          panes={[
            {
              id: 'lines',
              label: t('screens.devis.lines'),
              weight: 3.3,
              content: (
                <div className="qs-pane">
                  <Constructions load={load} onCommit={onCommit} />
                  <FreeLines lines={load.lines} preview={preview} ops={lineOps} />
                </div>
              ),
            },
            {
              id: 'summary',
              label: t('screens.devis.summary'),
              weight: 1,
              content: (
                <div className="qs-pane">
                  <Summary
                    projectId={projectId}
                    load={load}
                    basis={basis}
                    reload={reload}
                    succeeded={succeeded}
                    exportIssued={exportIssued}
                  />
                </div>
              ),
            },
          ]}
        />
      </div>
      {issueOpen && <IssueDialog projectId={projectId} load={load} onClose={() => setIssueOpen(false)} onIssued={onIssued} />}
    </div>
  );
}

type CommitPrice = (key: string, columnId: string, typed: string) => Promise<string | null>;

function Constructions({ load, onCommit }: { load: Loaded; onCommit: CommitPrice }) {
  const { t } = useT();
  const [selected, setSelected] = useState<string | null>(null);
  const { cost, preview } = load;
  const rows = useMemo(() => (preview?.lines ?? []).filter((l) => l.kind === 'construction'), [preview]);
  const columns = useMemo<GridColumn<PreviewLine>[]>(() => {
    const none = t('screens.none');
    const unitCost = (id: number) => cost?.constructions.find((c) => c.id === id)?.unit.text ?? none;
    const margin = (id: number) => preview?.workshop.lines.find((w) => w.kind === 'construction' && w.id === id)?.margin ?? null;
    return [
      { id: 'position', header: t('screens.workspace.pos'), width: 56, ltr: true, cell: (r) => r.label },
      { id: 'qty', header: t('screens.workspace.qty'), width: 48, numeric: true, ltr: true, cell: (r) => wholeQuantity(r.quantityMilli) },
      { id: 'typology', header: t('screens.workspace.typology'), cell: (r) => quoteLineName(r, t) ?? none },
      { id: 'size', header: t('screens.devis.size'), width: 144, cell: (r) => (r.size === null ? none : <Num>{r.size}</Num>) },
      { id: 'unitCost', header: t('screens.devis.unitCost'), width: 112, numeric: true, ltr: true, cell: (r) => unitCost(r.id) },
      {
        id: 'unitPrice',
        header: t('screens.devis.unitPrice'),
        width: 112,
        numeric: true,
        ltr: true,
        cell: (r) =>
          r.unitPrice ? (
            <span className="qs-price">
              {r.source === 'override' && (
                <span className="qs-override" role="img" aria-label={t('screens.devis.overridden')} title={t('screens.devis.overridden')}>
                  <Pencil size={12} strokeWidth={1.5} aria-hidden />
                </span>
              )}
              {r.unitPrice.text}
            </span>
          ) : (
            <span className="muted">{t('screens.devis.noPrice')}</span>
          ),
        edit: { text: (r) => r.unitPricePlain ?? '' },
      },
      { id: 'total', header: t('screens.devis.total'), width: 112, numeric: true, ltr: true, cell: (r) => r.total?.text ?? none },
      {
        id: 'margin',
        header: t('screens.devis.margin'),
        width: 108,
        numeric: true,
        ltr: true,
        cell: (r) => {
          const m = margin(r.id);
          return m ? <span className={m.centimes < 0 ? 'qs-negative' : undefined}>{m.text}</span> : none;
        },
      },
    ];
  }, [t, cost, preview]);

  if (rows.length === 0) {
    return <p className="qs-empty muted">{t(load.planIssue ? 'screens.devis.noLinesPlan' : 'screens.devis.noLines')}</p>;
  }
  return (
    <div className="qs-constructions">
      <DataGrid
        columns={columns}
        rows={rows}
        rowKey={(r) => String(r.id)}
        label={t('screens.devis.lines')}
        selectedKey={selected}
        onSelect={setSelected}
        onCommit={onCommit}
        className="qs-grid"
      />
      <p className="qs-hint muted">
        {t('screens.devis.overrideHint')} <Kbd>F2</Kbd>
      </p>
    </div>
  );
}

function IssueDialog({
  projectId,
  load,
  onClose,
  onIssued,
}: {
  projectId: number;
  load: Loaded;
  onClose: () => void;
  onIssued: (number: string) => void;
}) {
  const { t, lang } = useT();
  const fresh = useFresh();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const blockers = issueBlockers(load);
  const { preview } = load;
  const blocked = blockers.length > 0 || !preview;

  const confirm = async () => {
    setBusy(true);
    setFailure(null);
    try {
      const item = await fresh(wsDevisIssue(projectId, lang));
      onIssued(item.number);
    } catch (e) {
      setFailure(issueMessage(e));
      setBusy(false);
    }
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={t('screens.devis.issueTitle')}
      description={t(blockers.length > 0 ? 'screens.devis.issueBlocked' : 'screens.devis.issueBody')}
      className="qs-issue-dialog"
      footer={
        <>
          <Button onClick={onClose}>{t('ui.cancel')}</Button>
          <Button variant="primary" loading={busy} disabled={blocked} onClick={() => void confirm()}>
            {t('screens.devis.issueConfirm')}
          </Button>
        </>
      }
    >
      {blockers.length > 0 && (
        <ul className="qs-blockers">
          {/* The code stays beside the words: it is what a workshop quotes
              when it asks for help. */}
          {blockers.map((b, i) => (
            <li key={i}>
              <code dir="ltr" className="qs-code muted">
                {b.code}
              </code>
              <span>{issueMessage(b)}</span>
            </li>
          ))}
        </ul>
      )}
      {preview && !preview.pricingSaved && <Alert kind="info">{t('screens.devis.pricingNotSet')}</Alert>}
      {blockers.length === 0 && preview && (
        <p className="qs-issue-ttc">
          {t('printDoc.ttc')} <Num>{preview.totals.ttc.text}</Num>
        </p>
      )}
      <FailureLine text={failure} />
    </Dialog>
  );
}
