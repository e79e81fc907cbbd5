// Where a project is built: its constructions in an editable grid, the
// drawing of the active row (or its typed-in lines), an inspector and the
// results with their rule trace. Every change is one edit of the program,
// whose answer alone updates the screen.
import { ArrowLeft, ChevronRight } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { catalogueSystems, wsCatalogue, wsCutView, wsEdit, wsOpenProject, wsRedo, wsUndo } from '../../client/client';
import { codeOf, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { Drawing } from '../../drawing/Drawing';
import { useT } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { completeMeasuredInput } from '../../shell/instrumentation';
import { isDesktopShell } from '../../client/internals';
import { screenKeyApplies } from '../../shell/keys';
import { customerHash, navigate, projectHash, useRoute } from '../../shell/routes';
import { publishScreenActions } from '../../shell/screenActions';
import { Alert, Button, HashLink } from '../../widgets/controls';
import { DataGrid, type FocusRequest, type GridColumn } from '../../widgets/grid/DataGrid';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { useToasts } from '../../widgets/Toasts';
import {
  MANUAL_OPTION,
  catalogueNote,
  commitOp,
  firstIssueLine,
  historyOf,
  mergeReply,
  nameIn,
  neighbourAfterDelete,
  rowSystems,
  sizeInputs,
  sortRows,
  systemCell,
  systemOptions,
  typologyOf,
  type Catalogues,
} from './logic';
import { ManualLinesPanel, type GoToLine, type SendOp } from './ManualLinesPanel';
import { Results } from './Results';
import { RowInspector } from './RowInspector';
import type { ConstructionView, EditReply, History, OpenReply, Summary, SystemRow } from '../../client/workspace';
import './workspace.css';

export function WorkspaceScreen() {
  const [, , parsed] = useRoute();
  if (parsed.id === null) return null;
  return <Workspace key={parsed.id} projectId={parsed.id} />;
}

type Phase = { kind: 'loading' } | { kind: 'notFound' } | { kind: 'failed'; error: string } | { kind: 'loaded' };

const UNKNOWN_HISTORY: History = { canUndo: null, canRedo: null, undoLabel: null, redoLabel: null };

// The grid column that shows a field the program names in a focus.
const FOCUS_COLUMNS: Record<string, string> = {
  positionCode: 'positionCode',
  quantity: 'quantity',
  systemId: 'system',
  typologyId: 'typology',
  colour: 'colour',
};

type EditOptions = { focusColumn?: string; typed?: () => string; after?: (reply: EditReply) => void };

function Workspace({ projectId }: { projectId: number }) {
  const { t, lang } = useT();
  const { show } = useToasts();
  const [phase, setPhase] = useState<Phase>({ kind: 'loading' });
  const [opened, setOpened] = useState<OpenReply | null>(null);
  const [rows, setRowsState] = useState<ConstructionView[]>([]);
  const [history, setHistory] = useState<History>(UNKNOWN_HISTORY);
  const [summary, setSummary] = useState<Summary | null>(null);
  const [outOfDate, setOutOfDate] = useState(false);
  const [warning, setWarning] = useState<string | null>(null);
  const [catalogues, setCatalogues] = useState<Catalogues>(new Map());
  const [systems, setSystems] = useState<SystemRow[] | null>(null);
  const [active, setActive] = useState<number | null>(null);
  const [gridFocus, setGridFocus] = useState<FocusRequest | null>(null);
  const [goTo, setGoTo] = useState<GoToLine | null>(null);

  const rowsRef = useRef<ConstructionView[]>([]);
  const setRows = (next: ConstructionView[]) => {
    rowsRef.current = next;
    setRowsState(next);
  };
  const activeRef = useRef<number | null>(null);
  activeRef.current = active;
  const cataloguesRef = useRef(catalogues);
  cataloguesRef.current = catalogues;
  // Answers of the project as opened: stale once it is opened again.
  const fresh = useFresh();
  const planState = useRef('none');
  const focusN = useRef(0);
  const handing = useRef(false);
  const fetched = useRef(new Set<string>());

  const requestFocus = (key: number, columnId: string, text?: string) =>
    setGridFocus({ key: String(key), columnId, text: text || undefined, n: ++focusN.current });

  const readCutView = useCallback(() => {
    fresh(wsCutView(projectId), 'project').then(
      (view) => setOutOfDate(view.released?.state === 'out_of_date'),
      () => undefined,
    );
  }, [projectId, fresh]);

  // Opening: every state cleared, then the project read afresh.
  const load = useCallback(async () => {
    fresh.renew('project');
    setPhase({ kind: 'loading' });
    setOpened(null);
    setRows([]);
    setHistory(UNKNOWN_HISTORY);
    setSummary(null);
    setOutOfDate(false);
    setWarning(null);
    // The active row is the grid's to tell: it reports a change of row.
    planState.current = 'none';
    if (!isDesktopShell()) {
      setPhase({ kind: 'notFound' });
      return;
    }
    try {
      const reply = await fresh(wsOpenProject(projectId), 'project');
      if (!reply) {
        setPhase({ kind: 'notFound' });
        return;
      }
      setOpened(reply);
      setRows(sortRows(reply.constructions ?? []));
      setHistory(historyOf(reply));
      setSummary(reply.summary);
      planState.current = reply.planState;
      setPhase({ kind: 'loaded' });
      if (reply.planState !== 'none') readCutView();
    } catch (e) {
      if (codeOf(e) === 'E_NOT_FOUND') setPhase({ kind: 'notFound' });
      else setPhase({ kind: 'failed', error: issueMessage(e) });
    }
  }, [projectId, readCutView, fresh]);

  useEffect(() => {
    void load();
  }, [load]);

  // The default system's view once per screen, and the list of systems.
  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh(wsCatalogue()).then(
      (view) => setCatalogues((m) => new Map(m).set('', view).set(view.system.id, view)),
      () => undefined,
    );
    fresh(catalogueSystems()).then(setSystems, () => setSystems([]));
  }, [fresh]);

  // The view of every system the rows use, once per system and revision; a
  // failed read is forgotten so that the next change tries again.
  useEffect(() => {
    if (systems === null || !isDesktopShell()) return;
    for (const id of rowSystems(rows)) {
      const revision = systems.find((s) => s.id === id)?.latestRevision ?? '';
      const key = `${id}\u0000${revision}`;
      if (fetched.current.has(key)) continue;
      fetched.current.add(key);
      fresh(wsCatalogue(id)).then(
        (view) => setCatalogues((m) => new Map(m).set(id, view)),
        () => fetched.current.delete(key),
      );
    }
  }, [rows, systems, fresh]);

  // One edit, undo or redo: the answer merged, or the failure's text.
  const runEdit = useCallback(
    async (call: () => Promise<EditReply>, options: EditOptions = {}): Promise<string | null> => {
      const answer = call();
      // A refusal that comes once the screen is gone still reaches the user.
      answer.catch((e) => fresh.shown() || show({ kind: 'warning', message: issueMessage(e) }));
      // Its caller waits, so a stale answer still ends the call.
      const outcome = await fresh.outcome(answer, 'project');
      if (outcome.kind === 'stale') return null;
      if (outcome.kind === 'error') {
        if (codeOf(outcome.error) === 'E_UNDO_CONFLICT') void load();
        return issueMessage(outcome.error);
      }
      const reply = outcome.value;
      setRows(mergeReply(rowsRef.current, reply));
      setHistory(historyOf(reply));
      setSummary(reply.summary);
      setWarning(null);
      if (reply.project) setOpened((o) => (o ? { ...o, project: reply.project! } : o));
      if (reply.planState !== planState.current) {
        planState.current = reply.planState;
        readCutView();
      }
      completeMeasuredInput();
      if (reply.focus) {
        const column = options.focusColumn ?? FOCUS_COLUMNS[reply.focus.field] ?? 'positionCode';
        requestFocus(reply.focus.id, column, options.typed?.());
      }
      options.after?.(reply);
      return null;
    },
    [load, readCutView, show, fresh],
  );

  const edit = useCallback((op: unknown, options?: EditOptions) => runEdit(() => wsEdit(projectId, op), options), [projectId, runEdit]);

  // Toolbar, palette and shortcut actions show a refusal at the top.
  const act = useCallback((p: Promise<string | null>) => void fresh(p).then((f) => f !== null && setWarning(f)), [fresh]);

  const actions = useMemo(() => {
    const undo = () => act(runEdit(() => wsUndo(projectId)));
    const redo = () => act(runEdit(() => wsRedo(projectId)));
    const duplicate = () => {
      const id = activeRef.current;
      if (id !== null) act(edit({ Duplicate: { id } }));
    };
    const remove = () => {
      const id = activeRef.current;
      if (id === null) return;
      const next = neighbourAfterDelete(rowsRef.current, id);
      act(edit({ Delete: { id } }, { after: () => next && requestFocus(next.id, 'positionCode') }));
    };
    const newManual = () => act(edit({ InsertManual: { after: null } }, { focusColumn: 'positionCode' }));
    const flipHanding = () => {
      const row = rowsRef.current.find((r) => r.id === activeRef.current);
      if (!row || handing.current) return;
      handing.current = true;
      act(
        edit({ UpdateFields: { id: row.id, fields: { handing: row.handing === 'left' ? 'right' : 'left' } } }).finally(() => {
          handing.current = false;
        }),
      );
    };
    return { undo, redo, duplicate, remove, newManual, flipHanding };
    // requestFocus only touches refs and a state setter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [act, edit, projectId, runEdit]);

  useEffect(() => {
    publishScreenActions({
      canUndo: history.canUndo !== false,
      canRedo: history.canRedo !== false,
      undoLabel: history.undoLabel,
      redoLabel: history.redoLabel,
      hasRow: active !== null,
      summary,
      historyOnly: false,
      undo: actions.undo,
      redo: actions.redo,
      duplicate: actions.duplicate,
      remove: actions.remove,
      newManual: actions.newManual,
    });
  }, [history, active, summary, actions]);
  useEffect(() => () => publishScreenActions(null), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.altKey || e.metaKey || !screenKeyApplies(e)) return;
      if (e.ctrlKey) {
        const z = e.code === 'KeyZ';
        if (z && !e.shiftKey) actions.undo();
        else if ((z && e.shiftKey) || (e.code === 'KeyY' && !e.shiftKey)) actions.redo();
        else if (e.code === 'KeyD' && !e.shiftKey) actions.duplicate();
        else if (e.code === 'Delete' && !e.shiftKey) actions.remove();
        else return;
        e.preventDefault();
        return;
      }
      if (e.code !== 'KeyH' || e.shiftKey) return;
      const designer = document.querySelector('[data-designer]')?.closest('[data-pane]');
      if (!designer || !designer.contains(document.activeElement)) return;
      e.preventDefault();
      if (!e.repeat) actions.flipHanding();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [actions]);

  const onCommit = useCallback(
    (key: string, columnId: string, text: string) => {
      const row = rowsRef.current.find((r) => String(r.id) === key);
      if (!row) return Promise.resolve(null);
      return edit(commitOp(row, columnId, text, { catalogues: cataloguesRef.current }));
    },
    [edit],
  );

  const onNewRow = useCallback(
    (takeTyped: () => string) => edit({ InsertAfter: { after: null } }, { focusColumn: 'width', typed: takeTyped }),
    [edit],
  );

  const onActiveChange = useCallback((key: string | null) => setActive(key === null ? null : Number(key)), []);

  const columns = useMemo<GridColumn<ConstructionView>[]>(() => {
    const w = (key: string) => t('screens.workspace.' + key);
    const typologyName = (row: ConstructionView) => {
      if (row.kind === 'manual') return w('manual.name');
      if (row.typologyId === null) return t('screens.none');
      const typology = typologyOf(row, catalogues);
      return typology ? nameIn(typology.names, lang, typology.name, typology.id) : row.typologyId;
    };
    const sizeCell = (which: 'width' | 'height') => (row: ConstructionView) =>
      localNumber(row.inputs[sizeInputs(row, catalogues)[which]]?.display ?? '', lang);
    const sizeText = (which: 'width' | 'height') => (row: ConstructionView) =>
      row.inputs[sizeInputs(row, catalogues)[which]]?.authored ?? '';
    return [
      { id: 'positionCode', header: w('pos'), width: 64, cell: (r) => r.positionCode, edit: {} },
      { id: 'quantity', header: w('qty'), width: 48, numeric: true, cell: (r) => r.quantity, edit: {} },
      {
        id: 'system',
        header: w('system'),
        width: 124,
        cell: (r) => systemCell(r, systems ?? []),
        edit: { kind: 'typology', options: systemOptions(systems ?? []), locked: (r) => r.kind === 'manual' },
      },
      {
        id: 'typology',
        header: w('typology'),
        width: 112,
        cell: typologyName,
        edit: {
          kind: 'typology',
          options: (r) => [
            ...(catalogues.get(r.systemId)?.typologies ?? []).map((ty) => ({ id: ty.id, label: nameIn(ty.names, lang, ty.name, ty.id) })),
            { id: MANUAL_OPTION, label: w('manual.name') },
          ],
        },
      },
      { id: 'width', header: w('width'), width: 84, numeric: true, cell: sizeCell('width'), edit: { text: sizeText('width') } },
      { id: 'height', header: w('height'), width: 84, numeric: true, cell: sizeCell('height'), edit: { text: sizeText('height') } },
      { id: 'colour', header: w('colour'), width: 88, cell: (r) => r.colour ?? '', edit: { text: (r) => r.colour ?? '' } },
      {
        id: 'status',
        header: w('status'),
        cell: (r, refusal) => (
          <StatusCell
            row={r}
            refusal={refusal}
            goTo={(line) => {
              setGoTo({ row: r.id, line, n: ++focusN.current });
              if (activeRef.current !== r.id) requestFocus(r.id, 'status');
            }}
          />
        ),
      },
    ];
    // requestFocus only touches refs and a state setter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t, lang, catalogues, systems]);

  const send: SendOp = useCallback((op) => edit(op), [edit]);

  const activeRow = rows.find((r) => r.id === active) ?? null;
  const head = (
    <div className="ws-head">
      {opened ? (
        <nav className="ws-breadcrumb" aria-label={t('screens.workspace.breadcrumb')}>
          <HashLink to={customerHash(opened.project.customerId)}>{opened.customer?.name ?? ''}</HashLink>
          <ChevronRight size={14} aria-hidden className="mirror-rtl ws-crumb-sep" />
          <span aria-current="page" className="ws-project-name">
            {opened.project.name}
          </span>
          <span className="ws-head-links">
            <HashLink to={projectHash(projectId, 'cutting')}>{t('nav.cutting')}</HashLink>
            <HashLink to={projectHash(projectId, 'devis')}>{t('screens.devis.title')}</HashLink>
          </span>
        </nav>
      ) : (
        <Button variant="ghost" size="sm" onClick={() => navigate('customers')}>
          <ArrowLeft size={16} aria-hidden className="mirror-rtl" />
          {t('screens.workspace.back')}
        </Button>
      )}
    </div>
  );

  if (phase.kind !== 'loaded') {
    return (
      <div className="workspace">
        {head}
        {phase.kind === 'loading' && (
          <div className="ws-body" aria-busy="true">
            <p className="ws-loading">{t('screens.workspace.loading')}</p>
          </div>
        )}
        {phase.kind === 'notFound' && <Alert kind="danger">{t('screens.workspace.notFound')}</Alert>}
        {phase.kind === 'failed' && <Alert kind="danger">{t('screens.workspace.loadFailed', { error: phase.error })}</Alert>}
      </div>
    );
  }

  const manual = activeRow?.kind === 'manual';
  const noteSystem = activeRow ? activeRow.systemId : '';
  const note = catalogueNote(catalogues.get(noteSystem));
  const typology = activeRow ? typologyOf(activeRow, catalogues) : null;
  const typologyName = typology ? nameIn(typology.names, lang, typology.name, typology.id) : t('screens.none');

  return (
    <div className="workspace">
      {head}
      {warning && <Alert kind="warning">{warning}</Alert>}
      {outOfDate && <Alert kind="warning">{t('screens.cutting.releasedOutOfDate')}</Alert>}
      <div className="ws-body">
        <PaneLayout
          id="workspace"
          variant={manual ? 'manual' : undefined}
          bottomLabel={t('screens.workspace.results')}
          panes={[
            {
              id: 'constructions',
              label: t('screens.workspace.grid'),
              weight: manual ? 3 : 7,
              content: (
                <DataGrid
                  columns={columns}
                  rows={rows}
                  rowKey={(r) => String(r.id)}
                  label={t('screens.workspace.grid')}
                  onCommit={onCommit}
                  onNewRow={onNewRow}
                  newRowLabel={t('screens.workspace.newRow')}
                  focusRequest={gridFocus}
                  onActiveChange={onActiveChange}
                  selectedKey={active === null ? null : String(active)}
                  className="ws-grid"
                />
              ),
            },
            {
              id: 'designer',
              label: manual ? t('screens.workspace.manual.lines') : t('screens.workspace.designer'),
              weight: manual ? 6.2 : 1.4,
              content: (
                <div className="ws-designer" data-designer>
                  {activeRow && manual ? (
                    <ManualLinesPanel key={activeRow.id} row={activeRow} send={send} goTo={goTo} />
                  ) : (
                    <Drawing view={activeRow?.drawing ?? null} typology={typologyName} />
                  )}
                </div>
              ),
            },
            {
              id: 'inspector',
              label: t('screens.workspace.inspector'),
              weight: manual ? 1.7 : 1.9,
              content: activeRow ? (
                <RowInspector
                  key={activeRow.id}
                  row={activeRow}
                  catalogues={catalogues}
                  save={(fields) => edit({ UpdateFields: { id: activeRow.id, fields } })}
                />
              ) : (
                <p className="ws-empty-note">{t('screens.workspace.inspectorEmpty')}</p>
              ),
            },
          ]}
          bottom={
            <div className="ws-results">
              <div className="ws-results-head">
                <h2 className="ws-results-title">{t('screens.workspace.results')}</h2>
                {note && <span className="ws-results-note">{t('screens.workspace.' + note)}</span>}
              </div>
              <Results row={activeRow} catalogues={catalogues} />
            </div>
          }
        />
      </div>
    </div>
  );
}

const DOT: Record<string, string> = { ready: 'validated', incomplete: 'warning', errors: 'error' };

function StatusCell({ row, refusal, goTo }: { row: ConstructionView; refusal: string | null; goTo: (line: number) => void }) {
  const { t } = useT();
  if (refusal) return <span className="ws-refusal">{refusal}</span>;
  const first = row.issues[0];
  const line = firstIssueLine(row);
  return (
    <span className="ws-status">
      <span className={`status-dot status-${DOT[row.status] ?? 'warning'}`} aria-hidden />
      <span>{t('screens.status.' + row.status)}</span>
      {first &&
        (line !== null ? (
          <button type="button" tabIndex={-1} className="ws-issue-link" title={t('screens.workspace.manual.goToLine')} onClick={() => goTo(line)}>
            {issueMessage(first, { id: String(row.id) })}
          </button>
        ) : (
          <span className="ws-issue">{issueMessage(first, { id: String(row.id) })}</span>
        ))}
    </span>
  );
}
