// Where a project's cutting plan is made and followed: the settings it uses,
// optimise (Ctrl+Enter, Esc cancels), whether the plan is still current, its
// indicators, the bar diagrams of each group, and sending it to the workshop
// or taking that back.
import { ChevronDown, Scissors } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { BarDiagram } from '../../bars/BarDiagram';
import { cancelOptimize, startOptimize, wsCutBars, wsCutCancelRelease, wsCutRelease, wsCutView } from '../../client/client';
import { issueMessage, optIssueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { Rich } from '../../i18n/Rich';
import { isDesktopShell } from '../../client/internals';
import { dialogOpen } from '../../shell/keys';
import { projectHash, useRoute } from '../../shell/routes';
import { uiStore } from '../../client/uiStore';
import { Alert, Button, EmptyState, HashLink, Kbd, Ltr, Num, StatusPill, Switch } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { CUTTING_ROWS } from '../settings/cuttingSettings';
import {
  STATE_PILLS,
  allProven,
  barsKey,
  excludedOf,
  groupQuality,
  initialExpanded,
  isCancelled,
  missingLabels,
  offcutCodes,
  releaseAllowed,
  shownPlan,
} from './logic';
import type { CutView, GroupSummary, Kpi, OffcutCap, PlanMeta } from '../../client/cutting';
import type { BarView } from '../../client/bars';
import './cutting.css';

const MARKERS = { c: Num, f: Ltr };

export function CuttingScreen() {
  const [, , parsed] = useRoute();
  if (parsed.id === null) return <NoProject />;
  return <Cutting key={parsed.id} projectId={parsed.id} />;
}

// "Cutting" from the rail: the last project opened, else a way to one.
function NoProject() {
  const { t } = useT();
  const [asked, setAsked] = useState(false);
  const fresh = useFresh();
  useEffect(() => {
    fresh(uiStore.get('lastProject')).then(
      (id) => {
        if (id !== null && /^\d+$/.test(id)) window.location.replace(projectHash(Number(id), 'cutting'));
        else setAsked(true);
      },
      () => setAsked(true),
    );
  }, [fresh]);
  if (!asked) return null;
  return (
    <div className="cutting-screen" data-testid="screen-cutting">
      <EmptyState
        icon={Scissors}
        title={t('screens.cutting.noProjectTitle')}
        body={t('screens.cutting.noProjectBody')}
        action={
          <Button variant="primary" onClick={() => (window.location.hash = '#/customers')}>
            {t('screens.cutting.openProjects')}
          </Button>
        }
      />
    </div>
  );
}

type Load = { kind: 'loading' } | { kind: 'failed'; error: unknown } | { kind: 'loaded' };
type BarsEntry = { bars: BarView[] } | { error: unknown };
type Dialog = 'release' | 'cancelRelease' | null;

function Cutting({ projectId }: { projectId: number }) {
  const { t, lang } = useT();
  const desktop = isDesktopShell();
  const [load, setLoad] = useState<Load>({ kind: 'loading' });
  const [view, setView] = useState<CutView | null>(null);
  const [actionError, setActionError] = useState<unknown>(null);
  const [optimising, setOptimising] = useState(false);
  const [busy, setBusy] = useState(false);
  const [useOffcuts, setUseOffcuts] = useState(true);
  const [caps, setCaps] = useState<OffcutCap[]>([]);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const [bars, setBars] = useState<Map<string, BarsEntry>>(new Map());

  // Bars answers are stale once a newer view is applied.
  const fresh = useFresh();
  const fetching = useRef(new Set<string>());
  const shownId = useRef<number | null>(null);
  const cancelAsked = useRef(false);
  const optimisingRef = useRef(false);

  const apply = useCallback((next: CutView) => {
    fresh.renew('bars');
    fetching.current.clear();
    setBars(new Map());
    const plan = shownPlan(next);
    const id = plan?.id ?? null;
    if (id !== shownId.current) {
      shownId.current = id;
      setExpanded(initialExpanded(plan));
    }
    setView(next);
  }, [fresh]);

  useEffect(() => {
    if (!desktop) return;
    fresh(wsCutView(projectId)).then(
      (next) => {
        setUseOffcuts(shownPlan(next)?.useOffcuts ?? true);
        apply(next);
        setLoad({ kind: 'loaded' });
      },
      (e) => setLoad({ kind: 'failed', error: e }),
    );
  }, [desktop, projectId, apply, fresh]);

  const plan = shownPlan(view);

  // Fetch the bars of every open group not yet in the cache.
  useEffect(() => {
    if (!plan) return;
    for (const index of expanded) {
      const group = plan.groups[index];
      const key = barsKey(plan.id, index);
      if (!group || group.refused || bars.has(key) || fetching.current.has(key)) continue;
      fetching.current.add(key);
      fresh(wsCutBars(projectId, index), 'bars').then(
        (answer) => {
          fetching.current.delete(key);
          const found = answer.groups.find((g) => g.group === index);
          setBars((m) => new Map(m).set(key, { bars: found?.bars ?? [] }));
        },
        (e) => {
          fetching.current.delete(key);
          setBars((m) => new Map(m).set(key, { error: e }));
        },
      );
    }
  }, [plan, expanded, bars, projectId, fresh]);

  const ready = view?.settings.ready === true;

  const optimise = useCallback(async () => {
    if (optimisingRef.current || busy || !ready) return;
    optimisingRef.current = true;
    setOptimising(true);
    setActionError(null);
    cancelAsked.current = false;
    try {
      const answer = await fresh(startOptimize(projectId, useOffcuts).finally(() => (optimisingRef.current = false)));
      apply(answer);
      setCaps(answer.offcutCaps);
    } catch (e) {
      if (!(isCancelled(e) && cancelAsked.current)) setActionError(e);
    }
    // Reached only while the screen is shown.
    setOptimising(false);
  }, [busy, ready, projectId, useOffcuts, apply, fresh]);

  const cancel = useCallback(() => {
    if (!optimisingRef.current) return;
    cancelAsked.current = true;
    cancelOptimize(projectId).catch(() => undefined);
  }, [projectId]);

  const act = async (which: 'release' | 'cancelRelease') => {
    setBusy(true);
    setActionError(null);
    try {
      apply(await fresh(which === 'release' ? wsCutRelease(projectId) : wsCutCancelRelease(projectId)));
      setCaps([]);
    } catch (e) {
      setActionError(e);
    }
    // Reached only while the screen is shown.
    setBusy(false);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || dialogOpen() !== null) return;
      const enter = e.code === 'Enter' || e.code === 'NumpadEnter' || e.key === 'Enter';
      if (enter && e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey) {
        e.preventDefault();
        void optimise();
      } else if (e.key === 'Escape' && optimisingRef.current) {
        e.preventDefault();
        cancel();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [optimise, cancel]);

  const toggle = (index: number) => {
    const closing = expanded.has(index);
    setExpanded((s) => {
      const next = new Set(s);
      if (closing) next.delete(index);
      else next.add(index);
      return next;
    });
    if (closing && plan) {
      const key = barsKey(plan.id, index);
      const entry = bars.get(key);
      if (entry && 'error' in entry)
        setBars((m) => {
          const next = new Map(m);
          next.delete(key);
          return next;
        });
    }
  };

  const head = (
    <nav className="cutting-head" aria-label={t('screens.workspace.breadcrumb')}>
      <HashLink to={projectHash(projectId)}>{t('screens.cutting.back')}</HashLink>
      <HashLink to={projectHash(projectId, 'documents')}>{t('nav.documents')}</HashLink>
    </nav>
  );

  if (!desktop) {
    return (
      <div className="cutting-screen" data-testid="screen-cutting">
        <Alert kind="info">{t('screens.cutting.desktopOnly')}</Alert>
      </div>
    );
  }
  if (load.kind !== 'loaded' || !view) {
    return (
      <div className="cutting-screen" data-testid="screen-cutting">
        {head}
        {load.kind === 'failed' ? (
          <Alert kind="danger">{t('screens.cutting.loadFailed', { error: issueMessage(load.error) })}</Alert>
        ) : (
          <p className="cutting-loading" aria-busy="true">
            {t('screens.cutting.loading')}
          </p>
        )}
      </div>
    );
  }

  const settings = view.settings;
  const missing = missingLabels(settings.missing ?? []);
  const canRelease = releaseAllowed(view);
  const released = view.released;

  return (
    <div className="cutting-screen" data-testid="screen-cutting">
      {head}
      <section className="cutting-settings-strip" aria-label={t('screens.cutting.settings')}>
        <dl>
          {CUTTING_ROWS.map((row) => {
            const value = settings[row.member];
            return (
              <div key={row.key} className="cutting-setting-value" title={t(row.hint)}>
                <dt>{t(row.label)}</dt>
                <dd>{value === null ? <span className="muted">{t('screens.cutting.notSet')}</span> : <Num>{localNumber(value, lang)}</Num>}</dd>
              </div>
            );
          })}
        </dl>
        <HashLink to="#/settings">{t('screens.cutting.changeSettings')}</HashLink>
      </section>
      {missing.length > 0 && (
        <Alert kind="warning">
          {t('screens.cutting.settingsMissing', { fields: missing.map((k) => t(k)).join(', ') })}{' '}
          <HashLink to="#/settings">{t('screens.cutting.changeSettings')}</HashLink>
        </Alert>
      )}
      <div className="cutting-actions" role="group" aria-label={t('screens.cutting.planState')}>
        <div className="cutting-switch">
          <Switch
            label={t('screens.cutting.useOffcuts')}
            hint={t('screens.cutting.useOffcutsHint')}
            checked={useOffcuts}
            onCheckedChange={setUseOffcuts}
            disabled={optimising}
          />
        </div>
        <Button variant="primary" loading={optimising} disabled={!ready || busy} onClick={() => void optimise()}>
          {t('screens.cutting.optimize')}
          <Kbd>Ctrl+Enter</Kbd>
        </Button>
        {optimising && (
          <Button onClick={cancel}>
            {t('screens.cutting.cancelOptimize')}
            <Kbd>Esc</Kbd>
          </Button>
        )}
        <Button disabled={!canRelease || optimising || busy} onClick={() => setDialog('release')}>
          {t('screens.cutting.release')}
        </Button>
        {released && (
          <Button variant="danger" disabled={optimising || busy} onClick={() => setDialog('cancelRelease')}>
            {t('screens.cutting.cancelRelease')}
          </Button>
        )}
        <span className="cutting-state">
          <StatusPill status={STATE_PILLS[view.state] ?? 'warning'} label={t('screens.cutting.state.' + view.state)} />
          {plan && (
            <span className="muted">{t(plan.releasedAt ? 'screens.cutting.kind.released' : 'screens.cutting.kind.draft')}</span>
          )}
        </span>
      </div>
      <Alerts view={view} plan={plan} actionError={actionError} />
      <div className="cutting-body">
        <PaneLayout
          id="cutting"
          panes={[
            {
              id: 'diagrams',
              label: t('screens.cutting.diagrams'),
              weight: 1.1,
              content: (
                <div className="cutting-pane">
                  <Diagrams plan={plan} expanded={expanded} bars={bars} toggle={toggle} />
                </div>
              ),
            },
            {
              id: 'results',
              label: t('shell.results'),
              weight: 1,
              content: (
                <div className="cutting-pane">
                  <Results plan={plan} caps={caps} />
                </div>
              ),
            },
          ]}
        />
      </div>
      <ConfirmDialog
        open={dialog === 'release'}
        onOpenChange={(o) => !o && setDialog(null)}
        title={t('screens.cutting.releaseTitle')}
        body={t('screens.cutting.releaseBody')}
        confirmLabel={t('screens.cutting.release')}
        onConfirm={() => void act('release')}
      />
      <ConfirmDialog
        open={dialog === 'cancelRelease'}
        onOpenChange={(o) => !o && setDialog(null)}
        title={t('screens.cutting.cancelReleaseTitle')}
        body={
          view.draft === null
            ? t('screens.cutting.cancelReleaseBody')
            : t('screens.cutting.cancelReleaseBody') + ' ' + t('screens.cutting.cancelReleaseDraft')
        }
        confirmLabel={t('screens.cutting.cancelRelease')}
        danger
        onConfirm={() => void act('cancelRelease')}
      />
    </div>
  );
}

function Alerts({ view, plan, actionError }: { view: CutView; plan: PlanMeta | null; actionError: unknown }) {
  const { t } = useT();
  return (
    <div className="cutting-alerts">
      {actionError !== null && (
        <Alert kind="danger">{t('screens.cutting.actionFailed', { error: optIssueMessage(actionError) })}</Alert>
      )}
      {view.released?.state === 'out_of_date' && <Alert kind="warning">{t('screens.cutting.releasedOutOfDate')}</Alert>}
      {view.draft?.state === 'out_of_date' && <Alert kind="warning">{issueMessage({ code: 'E_PLAN_OUT_OF_DATE' })}</Alert>}
      {plan?.state === 'stale_version' && <Alert kind="warning">{t('screens.cutting.stale')}</Alert>}
      {plan?.state === 'corrupt' && (
        <Alert kind="danger">{issueMessage({ code: 'E_PLAN_CORRUPT', params: { plan: String(plan.id) } })}</Alert>
      )}
      {plan && plan.duplicateCodes.length > 0 && (
        <Alert kind="warning">
          <Rich k="screens.cutting.duplicateCodes" values={{ codes: plan.duplicateCodes.join(', ') }} markers={MARKERS} />
        </Alert>
      )}
      {plan && plan.complete === false && <Alert kind="warning">{t('screens.cutting.incomplete')}</Alert>}
    </div>
  );
}

function GroupName({ group }: { group: GroupSummary }) {
  const { t } = useT();
  return (
    <>
      <bdi dir="ltr" className="cutting-group-code">
        {group.profile}
      </bdi>
      {group.profileName ? ' ' + group.profileName : ''}
      <span className="cutting-group-colour">{group.colour === '' ? t('screens.cutting.colourNone') : group.colour}</span>
    </>
  );
}

function Diagrams({
  plan,
  expanded,
  bars,
  toggle,
}: {
  plan: PlanMeta | null;
  expanded: Set<number>;
  bars: Map<string, BarsEntry>;
  toggle: (index: number) => void;
}) {
  const { t, lang } = useT();
  if (!plan) {
    return <EmptyState compact icon={Scissors} title={t('screens.cutting.state.none')} body={t('screens.cutting.optimizeFirst')} />;
  }
  if (plan.groups.length === 0) return <p className="muted">{t('screens.cutting.groupsNone')}</p>;
  return (
    <div className="cutting-groups">
      {plan.groups.map((group, index) => {
        const open = expanded.has(index);
        const regionId = 'cutting-g' + index;
        const entry = bars.get(barsKey(plan.id, index));
        return (
          <div key={index} className="cutting-group" data-group={index}>
            <button
              type="button"
              className="cutting-group-toggle"
              aria-expanded={open}
              aria-controls={regionId}
              onClick={() => toggle(index)}
            >
              <ChevronDown size={16} aria-hidden className={open ? 'chevron open' : 'chevron'} />
              <span className="cutting-group-name">
                <GroupName group={group} />
              </span>
              {group.refused ? (
                <StatusPill status="error" label={t('screens.cutting.qualityRefused')} />
              ) : (
                <span className="cutting-group-summary">
                  <Rich k="screens.cutting.groupBars" values={{ count: group.kpi.newBarCount }} markers={MARKERS} />
                  {' · '}
                  <Rich k="screens.cutting.groupYield" values={{ pct: localNumber(group.kpi.yieldPct, lang) }} markers={MARKERS} />
                </span>
              )}
            </button>
            {open && (
              <div id={regionId} className="cutting-group-body" role="region" aria-label={group.profile}>
                {group.refused ? (
                  <Alert kind="danger">
                    {t('screens.cutting.groupRefused')}
                    <ul>
                      {group.errors.map((issue, i) => (
                        <li key={i}>{optIssueMessage(issue)}</li>
                      ))}
                    </ul>
                  </Alert>
                ) : entry === undefined ? (
                  <p className="muted">{t('screens.cutting.barsLoading')}</p>
                ) : 'error' in entry ? (
                  <Alert kind="danger">{t('screens.cutting.barsFailed', { error: issueMessage(entry.error) })}</Alert>
                ) : (
                  <BarDiagram bars={entry.bars} />
                )}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}

function KpiList({ kpi, quality }: { kpi: Kpi; quality: string }) {
  const { t, lang } = useT();
  const n = (text: string) => localNumber(text, lang);
  return (
    <dl className="kpi-list">
      <div>
        <dt>{t('screens.cutting.barsToBuy')}</dt>
        <dd>
          <Num>{kpi.newBarCount}</Num>
          {kpi.newBars.map((b, i) => (
            <span key={i} className="kpi-bar-line">
              <Rich k="screens.cutting.barLine" values={{ length: n(b.lengthMm), count: b.count }} markers={MARKERS} />
            </span>
          ))}
        </dd>
      </div>
      <div>
        <dt>{t('screens.cutting.yield')}</dt>
        <dd>
          <Num>{n(kpi.yieldPct) + ' %'}</Num>
        </dd>
      </div>
      <div>
        <dt>{t('screens.cutting.scrap')}</dt>
        <dd>
          <Num>{n(kpi.scrapMm) + ' ' + t('units.mm')}</Num>
        </dd>
      </div>
      <div>
        <dt>{t('screens.cutting.lowerBound')}</dt>
        <dd>
          <Rich
            k="screens.cutting.lowerBoundValue"
            values={{ bars: kpi.lowerBoundBars, length: n(kpi.lowerBoundMm) }}
            markers={MARKERS}
          />
        </dd>
      </div>
      <div>
        <dt>{t('screens.cutting.quality')}</dt>
        <dd>{quality}</dd>
      </div>
    </dl>
  );
}

function GroupQualityText({ group }: { group: GroupSummary }) {
  const { t, lang } = useT();
  const q = groupQuality(group);
  if (q.key === 'proven') return <>{t('screens.cutting.qualityProven')}</>;
  if (q.key === 'refused') return <>{t('screens.cutting.qualityRefused')}</>;
  return <Rich k="screens.cutting.qualityGap" values={{ bars: q.bars, length: localNumber(q.length, lang) }} markers={MARKERS} />;
}

function Results({ plan, caps }: { plan: PlanMeta | null; caps: OffcutCap[] }) {
  const { t, lang } = useT();
  const n = (text: string) => localNumber(text, lang);
  if (!plan || !plan.kpi) {
    return <EmptyState compact icon={Scissors} title={t('screens.cutting.state.none')} body={t('screens.cutting.optimizeFirst')} />;
  }
  const used = offcutCodes(plan, 'consumed');
  const produced = offcutCodes(plan, 'produced');
  const excluded = excludedOf(plan);
  const codes = (list: string[]) => (list.length === 0 ? t('screens.cutting.none') : <Ltr>{list.join(', ')}</Ltr>);
  return (
    <div className="cutting-results">
      <section>
        <h3>{t('screens.cutting.overall')}</h3>
        <KpiList
          kpi={plan.kpi}
          quality={t(allProven(plan) ? 'screens.cutting.qualityProven' : 'screens.cutting.qualityMixed')}
        />
        {plan.kpi.angled && <p className="muted">{t('screens.cutting.geometry')}</p>}
      </section>
      {plan.groups.length > 0 && (
        <section>
          <h3>{t('screens.cutting.groupsTitle')}</h3>
          <table className="cutting-groups-table">
            <thead>
              <tr>
                <th scope="col">{t('screens.cutting.group')}</th>
                <th scope="col">{t('screens.cutting.barsToBuy')}</th>
                <th scope="col">{t('screens.cutting.yield')}</th>
                <th scope="col">{t('screens.cutting.scrap')}</th>
                <th scope="col">{t('screens.cutting.lowerBound')}</th>
                <th scope="col">{t('screens.cutting.quality')}</th>
              </tr>
            </thead>
            <tbody>
              {plan.groups.map((g, i) => (
                <tr key={i}>
                  <th scope="row">
                    <GroupName group={g} />
                  </th>
                  <td>
                    <Num>{g.kpi.newBarCount}</Num>
                  </td>
                  <td>
                    <Num>{n(g.kpi.yieldPct) + ' %'}</Num>
                  </td>
                  <td>
                    <Num>{n(g.kpi.scrapMm) + ' ' + t('units.mm')}</Num>
                  </td>
                  <td>
                    <Rich
                      k="screens.cutting.lowerBoundValue"
                      values={{ bars: g.kpi.lowerBoundBars, length: n(g.kpi.lowerBoundMm) }}
                      markers={MARKERS}
                    />
                  </td>
                  <td>
                    <GroupQualityText group={g} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      <section>
        <h3>{t('screens.cutting.offcutsUsed')}</h3>
        <p className="cutting-codes">{codes(used)}</p>
        <h3>{t('screens.cutting.offcutsProduced')}</h3>
        <p className="cutting-codes">{codes(produced)}</p>
        {!plan.releasedAt && <p className="muted">{t('screens.cutting.offcutsProducedHint')}</p>}
        {caps.map((cap, i) => (
          <p key={i} className="muted">
            <Rich
              k="screens.cutting.caps"
              values={{ considered: cap.considered, total: cap.total, profile: cap.profile, colour: cap.colour }}
              markers={MARKERS}
            />
          </p>
        ))}
      </section>
      {excluded.length > 0 && (
        <section>
          <h3>{t('screens.cutting.excluded')}</h3>
          <ul className="cutting-excluded">
            {excluded.map((e, i) => (
              <li key={i}>
                {t('screens.cutting.excludedItem', {
                  code: '\u2066' + (e.code ?? '') + '\u2069',
                  status: t('screens.status.' + (e.status ?? '')),
                })}
                {e.firstIssue != null && <span className="muted"> {issueMessage(e.firstIssue)}</span>}
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
