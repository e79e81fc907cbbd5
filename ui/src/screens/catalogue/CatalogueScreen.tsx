// The workshop's profile systems: the list, the selected system's draft in
// the editor (or the panel of the example or of a published system), the
// test bench and the validation report below, and the actions that create,
// check, publish and validate a system.
import { BadgeCheck, CheckCheck, Copy, FileStack, Layers, Plus, Send, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { callRead, callWrite, catalogueSystems, useList } from '../../client/client';
import type { DraftOp, DraftView, Location, TestCaseView, ValidationReport, ValidationStatus } from '../../client/catalogue';
import { codeOf, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { SystemRow } from '../../client/workspace';
import { useT } from '../../i18n';
import { ctrlOnly, dialogOpen, inTextField } from '../../shell/keys';
import { publishScreenActions, useScreenActionsShown } from '../../shell/screenActions';
import { Alert, Button, EmptyState, Kbd, Num, StatusPill, TextInput, Tooltip } from '../../widgets/controls';
import { ConfirmDialog, Dialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { useToasts } from '../../widgets/Toasts';
import { MarkValidatedDialog, PublishDialog, ValidationReportView } from './Checks';
import { DraftEditor, type Goto } from './DraftEditor';
import { publishGate, statusPills, supplierSuggestions, validateGate } from './logic';
import { TestBench } from './TestBench';
import { superseded, validateSystem } from './validation';
import '../screens.css';
import './catalogue.css';

// keysActive: false while the articles tab, which has keys and a history of
// its own, is in front.
export function CatalogueScreen({ keysActive = true }: { keysActive?: boolean }) {
  const { t } = useT();
  const { show } = useToasts();
  const fresh = useFresh();
  const systems = useList<SystemRow>(catalogueSystems, 'catalogue-systems');
  const rows = systems.items;
  const [statuses, setStatuses] = useState<Map<string, ValidationStatus>>(new Map());
  const [statusRefresh, setStatusRefresh] = useState(0);
  const [selected, setSelected] = useState<string | null>(null);
  const [draft, setDraft] = useState<DraftView | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [duplicateSource, setDuplicateSource] = useState<string | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<string | null>(null);
  const [report, setReport] = useState<ValidationReport | null>(null);
  const [goto, setGoto] = useState<Goto | null>(null);
  const [editorTypology, setEditorTypology] = useState<string | null>(null);
  const [newCase, setNewCase] = useState(0);
  const [publishTarget, setPublishTarget] = useState<string | null>(null);
  const [validateTarget, setValidateTarget] = useState<string | null>(null);
  const [reportFocus, setReportFocus] = useState(0);
  const reportRef = useRef<HTMLElement>(null);
  const gotoN = useRef(0);
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const reloadRef = useRef(systems.reload);
  reloadRef.current = systems.reload;
  const row = rows.find((r) => r.id === selected);
  const example = rows.find((r) => r.bundled);
  const status = selected === null ? undefined : statuses.get(selected);
  const benchShown = row !== undefined && !row.bundled;
  const cases = useList<TestCaseView>(
    () => callRead('catalogue_test_list', { system: selectedRef.current ?? '' }),
    selected,
    benchShown,
  );

  useEffect(() => {
    fresh.renew('statuses');
    const ids = rows.map((r) => r.id);
    void Promise.all(
      ids.map((system) =>
        callRead('catalogue_validation_status', { system }).then(
          (s) => [system, s] as const,
          () => null,
        ),
      ),
    ).then((pairs) => {
      fresh(Promise.resolve(pairs), 'statuses')
        .then((list) => setStatuses(new Map(list.filter((p) => p !== null))))
        .catch(() => undefined);
    });
  }, [rows, statusRefresh, fresh]);

  useEffect(() => {
    if (reportFocus > 0 && reportRef.current) showTop(reportRef.current);
  }, [reportFocus]);

  // A newly selected system starts with nothing of the last one.
  const selectSystem = (id: string, view: DraftView | null) => {
    setSelected(id);
    setDraft(view);
    setError(null);
    setReport(null);
    setGoto(null);
    setEditorTypology(null);
    setNewCase(0);
    fresh.renew('draft');
  };

  const select = (id: string) => {
    if (id === selectedRef.current) return;
    selectSystem(id, null);
    const r = rows.find((x) => x.id === id);
    if (r && !r.bundled && r.hasDraft) {
      fresh(callRead('catalogue_draft_get', { system: id }), 'draft').then(setDraft, (e) => setError(issueMessage(e)));
    }
  };

  // The answered draft replaces the shown one only for the system still selected.
  const showDraft = useCallback((view: DraftView, system: string) => {
    if (selectedRef.current === system) setDraft(view);
  }, []);

  const run = useCallback(
    async (op: DraftOp): Promise<string | null> => {
      const system = selectedRef.current;
      if (system === null) return null;
      const outcome = await fresh.outcome(callWrite('catalogue_draft_op', { system, op }));
      if (outcome.kind === 'stale') return null;
      if (outcome.kind === 'answer') {
        showDraft(outcome.value, system);
        // The list shows the name and supplier: read it again when they change.
        const listed = rowsRef.current.find((r) => r.id === system);
        const json = outcome.value.json;
        if (listed && (json.name !== listed.name || json.supplier_name !== listed.supplier)) void reloadRef.current();
        return null;
      }
      if (codeOf(outcome.error) === 'E_UNDO_CONFLICT') {
        await fresh(callRead('catalogue_draft_get', { system })).then((v) => showDraft(v, system), () => undefined);
      }
      return issueMessage(outcome.error);
    },
    [fresh, showDraft],
  );

  const history = useCallback(
    async (which: 'catalogue_undo' | 'catalogue_redo') => {
      const system = selectedRef.current;
      if (system === null || !draftRef.current) return;
      const outcome = await fresh.outcome(callWrite(which, { system }));
      if (outcome.kind === 'answer') {
        showDraft(outcome.value, system);
        setError(null);
      } else if (outcome.kind === 'error') {
        if (codeOf(outcome.error) === 'E_UNDO_CONFLICT') {
          await fresh(callRead('catalogue_draft_get', { system })).then((v) => showDraft(v, system), () => undefined);
        }
        setError(issueMessage(outcome.error));
      }
    },
    [fresh, showDraft],
  );
  const draftRef = useRef(draft);
  draftRef.current = draft;

  const check = useCallback(async () => {
    const system = selectedRef.current;
    if (system === null) return;
    const outcome = await fresh.outcome(validateSystem(system), 'check');
    if (outcome.kind === 'stale' || selectedRef.current !== system) return;
    if (outcome.kind === 'answer') {
      setReport(outcome.value);
      setReportFocus((n) => n + 1);
    } else if (!superseded(outcome.error)) setError(issueMessage(outcome.error));
  }, [fresh]);

  // The articles tab takes its own history off the toolbar as it closes, and
  // that can come after this screen put the draft's back on coming in front:
  // put it back whenever the toolbar is left empty while in front.
  const withdrawn = !useScreenActionsShown();
  useEffect(() => {
    if (!keysActive) return;
    publishScreenActions({
      canUndo: draft?.canUndo ?? false,
      canRedo: draft?.canRedo ?? false,
      undoLabel: draft?.undoLabel ?? null,
      redoLabel: draft?.redoLabel ?? null,
      hasRow: false,
      summary: null,
      historyOnly: true,
      undo: () => void history('catalogue_undo'),
      redo: () => void history('catalogue_redo'),
      duplicate: () => undefined,
      remove: () => undefined,
    });
  }, [draft, history, keysActive, withdrawn]);
  useEffect(() => () => publishScreenActions(null), []);

  useEffect(() => {
    if (!keysActive) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (!e.ctrlKey || e.altKey || e.metaKey || e.defaultPrevented || dialogOpen()) return;
      if (e.key === 'Enter' && !e.shiftKey) {
        e.preventDefault();
        void check();
        return;
      }
      if (inTextField(e.target)) return;
      if (ctrlOnly(e) && e.code === 'KeyZ') {
        e.preventDefault();
        void history('catalogue_undo');
      } else if ((ctrlOnly(e) && e.code === 'KeyY') || (ctrlOnly(e, true) && e.code === 'KeyZ')) {
        e.preventDefault();
        void history('catalogue_redo');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [check, history, keysActive]);

  const deletable = row !== undefined && !row.bundled && !row.published;
  const onListKey = (e: KeyboardEvent) => {
    if (e.key !== 'Delete' || e.ctrlKey || e.altKey || e.metaKey || inTextField(e.target)) return;
    if (!deletable) return;
    e.preventDefault();
    setDeleteTarget(row.id);
  };

  const editNewRevision = async () => {
    if (!row) return;
    const system = row.id;
    try {
      const view = await fresh(callWrite('catalogue_draft_open', { system }));
      showDraft(view, system);
      setError(null);
      await systems.reload();
    } catch (e) {
      setError(issueMessage(e));
    }
  };

  const deleteSystem = async (system: string) => {
    try {
      await fresh(callWrite('catalogue_delete', { system }));
      if (selectedRef.current === system) {
        setSelected(null);
        setDraft(null);
      }
      await systems.reload();
    } catch (e) {
      setError(issueMessage(e));
    }
  };

  const jump = useCallback((location: Location) => {
    gotoN.current += 1;
    setGoto({ ...location, n: gotoN.current });
  }, []);

  const columns: GridColumn<SystemRow>[] = useMemo(
    () => [
      { id: 'name', header: t('screens.catalogue.name'), cell: (r) => r.name },
      { id: 'supplier', header: t('screens.catalogue.supplier'), width: 84, cell: (r) => r.supplier },
      {
        id: 'revision',
        header: t('screens.catalogue.revision'),
        width: 72,
        numeric: true,
        ltr: true,
        cell: (r) => (r.latestRevision === null ? '' : <Num>{r.latestRevision}</Num>),
      },
      {
        id: 'status',
        header: t('screens.catalogue.status'),
        width: 150,
        cell: (r) => (
          <span className="catalogue-pills">
            {statusPills(r, statuses.get(r.id)).map((p) => (
              <StatusPill key={p.key} status={p.status} label={t(p.key, p.values)} />
            ))}
          </span>
        ),
      },
    ],
    [t, statuses],
  );

  const publishReason = publishGate(row, draft !== null);
  const validateReason = validateGate(row, status);
  const gated = (reason: string | null, button: React.ReactElement) =>
    reason === null ? button : (
      <Tooltip label={t(reason)}>
        <span className="gate" tabIndex={0} aria-label={t(reason)}>
          {button}
        </span>
      </Tooltip>
    );

  const list = (
    <div className="catalogue-list" onKeyDown={onListKey}>
      <div className="catalogue-pane-actions">
        <Button size="sm" disabled={!row} onClick={() => row && setDuplicateSource(row.id)}>
          <Copy size={16} aria-hidden />
          {t('screens.catalogue.duplicate')}
        </Button>
        {deletable || !row ? (
          <Button size="sm" variant="danger" disabled={!deletable} onClick={() => row && setDeleteTarget(row.id)}>
            <Trash2 size={16} aria-hidden />
            {t('screens.catalogue.delete')}
          </Button>
        ) : (
          <Tooltip label={t(row.bundled ? 'screens.catalogue.deleteExample' : 'screens.catalogue.deletePublished')}>
            <span className="gate" tabIndex={0}>
              <Button size="sm" variant="danger" disabled>
                <Trash2 size={16} aria-hidden />
                {t('screens.catalogue.delete')}
              </Button>
            </span>
          </Tooltip>
        )}
      </div>
      {rows.length > 0 ? (
        <DataGrid
          label={t('screens.catalogue.systemsGrid')}
          columns={columns}
          rows={rows}
          rowKey={(r) => r.id}
          selectedKey={selected}
          onSelect={select}
        />
      ) : (
        systems.loaded && (
          <EmptyState compact icon={Layers} title={t('screens.catalogue.systemsTitle')} body={t('screens.catalogue.systemsBody')} />
        )
      )}
    </div>
  );

  let detail;
  if (!row) {
    detail = <EmptyState compact icon={Layers} title={t('screens.nothingSelected')} body={t('screens.catalogue.detailBody')} />;
  } else if (draft !== null && draft.system === row.id) {
    detail = (
      <DraftEditor
        key={draft.system}
        draft={draft}
        run={run}
        suppliers={supplierSuggestions(rows)}
        goto={goto}
        onGotoDone={(n) => setGoto((g) => (g && g.n === n ? null : g))}
        onTypology={setEditorTypology}
      />
    );
  } else if (row.bundled) {
    detail = (
      <EmptyState
        compact
        icon={FileStack}
        title={t('screens.catalogue.exampleTitle')}
        body={t('screens.catalogue.exampleBody')}
        action={<Button onClick={() => setDuplicateSource(row.id)}>{t('screens.catalogue.duplicate')}</Button>}
      />
    );
  } else if (!row.hasDraft) {
    detail = (
      <EmptyState
        compact
        icon={FileStack}
        title={t('screens.catalogue.publishedTitle', { name: row.name })}
        body={t('screens.catalogue.publishedBody')}
        action={
          <Button variant="primary" onClick={editNewRevision}>
            {t('screens.catalogue.edit')}
          </Button>
        }
      />
    );
  } else {
    detail = null;
  }

  // The example has no bench, but its report shows here like any other.
  const benchOpen = row !== undefined && ((benchShown && (cases.items.length > 0 || newCase > 0)) || report !== null);
  const bottom = row ? (
    <div className="catalogue-bottom">
      {benchShown && (
        <>
          <div className="catalogue-pane-actions">
            <Button size="sm" disabled={draft === null} onClick={() => setNewCase((n) => n + 1)}>
              <Plus size={16} aria-hidden />
              {t('screens.catalogue.bench.newCase')}
            </Button>
          </div>
          <TestBench
            system={row.id}
            row={row}
            status={status}
            doc={draft?.json ?? null}
            typology={editorTypology}
            cases={cases}
            newCase={newCase}
          />
        </>
      )}
      {report !== null && (
        <section className="catalogue-report-box">
          <div className="catalogue-report-head">
            <h3>{t('screens.catalogue.report.title')}</h3>
            <Button size="sm" variant="ghost" onClick={() => setReport(null)}>
              {t('ui.close')}
            </Button>
          </div>
          <ValidationReportView ref={reportRef} report={report} doc={draft?.json ?? null} onJump={draft ? jump : undefined} />
        </section>
      )}
    </div>
  ) : undefined;

  const publishRow = rows.find((r) => r.id === publishTarget) ?? null;
  const validateRow = rows.find((r) => r.id === validateTarget) ?? null;
  const deleteRow = rows.find((r) => r.id === deleteTarget);

  return (
    <div className="catalogue-screen" data-testid="screen-catalogue">
      <div className="catalogue-actions" role="toolbar" aria-label={t('screens.catalogue.systems')}>
        <Button disabled={rows.length === 0} onClick={() => setDuplicateSource(row?.id ?? example?.id ?? null)}>
          <Plus size={16} aria-hidden />
          {t('screens.catalogue.new')}
        </Button>
        <Button disabled={!row} onClick={check}>
          <CheckCheck size={16} aria-hidden />
          {t('screens.catalogue.check')}
          <Kbd>Ctrl+Enter</Kbd>
        </Button>
        {gated(
          publishReason,
          <Button disabled={publishReason !== null} onClick={() => row && setPublishTarget(row.id)}>
            <Send size={16} aria-hidden className="mirror-rtl" />
            {t('screens.catalogue.publish')}
          </Button>,
        )}
        {gated(
          validateReason,
          <Button disabled={validateReason !== null} onClick={() => row && setValidateTarget(row.id)}>
            <BadgeCheck size={16} aria-hidden />
            {t('screens.catalogue.markValidated')}
          </Button>,
        )}
      </div>
      {systems.error !== null ? (
        <Alert kind="danger">{t('screens.catalogue.loadFailed', { error: systems.error })}</Alert>
      ) : (
        error !== null && <Alert kind="danger">{error}</Alert>
      )}
      <div className="catalogue-body">
        <PaneLayout
          id="catalogue"
          panes={[
            { id: 'systems', label: t('screens.catalogue.systems'), weight: 2, content: list },
            { id: 'detail', label: t('screens.catalogue.detail'), weight: 3, content: detail },
          ]}
          bottom={bottom}
          bottomLabel={t('screens.catalogue.testBench')}
          bottomResizable
          bottomCollapsed={!benchOpen}
        />
      </div>
      <NewSystemDialog
        source={duplicateSource}
        onClose={() => setDuplicateSource(null)}
        onCreated={async (view) => {
          setDuplicateSource(null);
          await systems.reload();
          selectSystem(view.system, view);
        }}
      />
      <ConfirmDialog
        open={deleteTarget !== null}
        onOpenChange={(o) => !o && setDeleteTarget(null)}
        title={t('screens.catalogue.deleteTitle')}
        body={t('screens.catalogue.deleteBody', { name: deleteRow?.name ?? deleteTarget ?? '' })}
        confirmLabel={t('screens.catalogue.delete')}
        danger
        onConfirm={() => deleteTarget !== null && void deleteSystem(deleteTarget)}
      />
      <PublishDialog
        row={publishRow}
        doc={draft !== null && draft.system === publishTarget ? draft.json : null}
        onClose={() => setPublishTarget(null)}
        onPublished={(reply) => {
          show({ kind: 'success', message: t('screens.catalogue.publishDlg.done', { revision: reply.revision }) });
          setDraft(null);
          setReport(null);
          void systems.reload();
          setStatusRefresh((n) => n + 1);
        }}
        onShowReport={(r) => {
          setPublishTarget(null);
          setReport(r);
          setReportFocus((n) => n + 1);
        }}
      />
      <MarkValidatedDialog
        row={validateRow}
        cases={cases.items}
        onClose={() => setValidateTarget(null)}
        onValidated={(s) => {
          setStatusRefresh((n) => n + 1);
          const name = rows.find((r) => r.id === s.system)?.name ?? s.system;
          show({ kind: 'success', message: t('screens.catalogue.validateDlg.done', { name }) });
        }}
      />
    </div>
  );
}

// Focuses a report with its top in view in the pane that scrolls it, where
// focusing a long list would show wherever the browser likes.
function showTop(element: HTMLElement) {
  element.focus({ preventScroll: true });
  for (let box = element.parentElement; box; box = box.parentElement) {
    const overflow = getComputedStyle(box).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && box.scrollHeight > box.clientHeight) {
      // With its heading and close button.
      const top = (element.closest('.catalogue-report-box') ?? element).getBoundingClientRect().top;
      box.scrollTop += top - box.getBoundingClientRect().top;
      return;
    }
  }
}

function NewSystemDialog({
  source,
  onClose,
  onCreated,
}: {
  source: string | null;
  onClose: () => void;
  onCreated: (view: DraftView) => void;
}) {
  const { t } = useT();
  const [id, setId] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (source === null) return;
    setId(source + '_copy');
    setFailure(null);
    setBusy(false);
  }, [source]);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    const newId = id.trim();
    if (source === null || newId === '' || busy) return;
    setBusy(true);
    try {
      const view = await callWrite('catalogue_duplicate', { source, newId });
      onCreated(view);
    } catch (error) {
      setFailure(t('screens.failed', { error: issueMessage(error) }));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={source !== null}
      onOpenChange={(open) => !open && onClose()}
      title={t('screens.catalogue.newTitle')}
      initialFocus={field}
      footer={
        <>
          <Button onClick={onClose}>{t('ui.cancel')}</Button>
          <Button variant="primary" type="submit" form="new-system" disabled={id.trim() === ''} loading={busy}>
            {t('screens.catalogue.create')}
          </Button>
        </>
      }
    >
      <form id="new-system" className="catalogue-form" onSubmit={submit} noValidate>
        <TextInput
          ref={field}
          label={t('screens.catalogue.newId')}
          hint={t('screens.catalogue.newIdHint')}
          required
          dir="ltr"
          autoComplete="off"
          value={id}
          onChange={(e) => {
            setId(e.target.value);
            setFailure(null);
          }}
        />
        {failure !== null && <Alert kind="danger">{failure}</Alert>}
      </form>
    </Dialog>
  );
}
