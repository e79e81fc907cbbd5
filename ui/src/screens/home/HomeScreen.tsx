// The start screen: the projects worked on last with what each needs next,
// what in the workshop needs attention, and the last backup.
import { AlertTriangle, FolderOpen, Plus, XCircle } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { latestRoutineBackup, useBackups } from '../../client/backups';
import { catalogueSystems, useList, wsGetCuttingSettings, wsProjects } from '../../client/client';
import { useFresh } from '../../client/fresh';
import { isolate, issueMessage } from '../../client/errors';
import { useT } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { useNewShortcut } from '../../shell/keys';
import { navigate, projectHash } from '../../shell/routes';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { Button, EmptyState, HashLink, Kbd, Panel, StatusPill } from '../../widgets/controls';
import { useToasts } from '../../widgets/Toasts';
import { NewCustomerDialog } from '../customers/NewCustomerDialog';
import type { ProjectListItem } from '../../client/customers';
import { homeNotices, nextStepKey, projectStatus, recentProjects, STATUS_PILL } from './homeLogic';
import '../screens.css';

function useMissingCutting(): string[] {
  const [missing, setMissing] = useState<string[]>([]);
  const fresh = useFresh();
  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh(wsGetCuttingSettings()).then(
      (v) => setMissing(v.missing),
      () => undefined,
    );
  }, [fresh]);
  return missing;
}

export function HomeScreen() {
  const { t, lang } = useT();
  const { show } = useToasts();
  const [newOpen, setNewOpen] = useState(false);
  const projects = useList(() => wsProjects(null), 'all');
  const systems = useList(catalogueSystems, 'catalogue');
  // The built-in example is no system of the workshop's own.
  const hasSystem = systems.items.some((s) => !s.bundled && s.published);
  const missingCutting = useMissingCutting();
  const backups = useBackups(() => show({ kind: 'success', message: t('settings.backupDone') }));
  useNewShortcut(() => setNewOpen(true));

  const recent = useMemo(() => recentProjects(projects.items), [projects.items]);
  const last = latestRoutineBackup(backups.list);
  const notices = homeNotices(
    {
      projectsError: projects.error,
      backupError: backups.lastError,
      backupListError: backups.loadError,
      backupListLoaded: backups.loaded,
      hasRoutineBackup: last !== undefined,
      restoreIssue: backups.restoreIssue == null ? null : issueMessage(backups.restoreIssue),
      recent,
      missingCutting,
    },
    t,
    lang,
  );

  const columns: GridColumn<ProjectListItem>[] = [
    { id: 'name', header: t('screens.home.name'), cell: (r) => r.name },
    { id: 'customer', header: t('screens.home.customer'), cell: (r) => r.customerName },
    {
      id: 'status',
      header: t('screens.home.status'),
      width: 150,
      cell: (r) => {
        const s = projectStatus(r);
        return s === null ? '' : <StatusPill status={STATUS_PILL[s]} label={t('screens.status.' + s)} />;
      },
    },
    {
      id: 'next',
      header: t('screens.home.next'),
      cell: (r) => {
        const key = nextStepKey(r);
        if (key === null) return '';
        const text = t(key);
        return (
          <span className="muted" title={text}>
            {text}
          </span>
        );
      },
    },
    { id: 'modified', header: t('screens.home.modified'), width: 160, ltr: true, cell: (r) => r.updatedDisplay },
  ];

  const open = (key: string) => (window.location.hash = projectHash(Number(key)));

  return (
    <div className="home-screen">
      <div className="home-main">
        <Panel
          title={t('screens.home.recent')}
          actions={
            <Button size="sm" onClick={() => setNewOpen(true)}>
              <Plus size={16} aria-hidden />
              {t('screens.customers.new')}
              <Kbd>Ctrl+N</Kbd>
            </Button>
          }
        >
          {recent.length > 0 ? (
            <DataGrid
              label={t('screens.home.recentGrid')}
              columns={columns}
              rows={recent}
              rowKey={(r) => String(r.id)}
              onActivate={open}
            />
          ) : (
            projects.loaded && (
            <EmptyState
              compact
              icon={FolderOpen}
              title={t('screens.noProjects')}
              body={t('screens.home.emptyBody')}
              action={<Button onClick={() => navigate('catalogue')}>{t('screens.home.openCatalogue')}</Button>}
            />
            )
          )}
        </Panel>
      </div>
      <aside className="home-side">
        <Panel title={t('screens.home.workshop')}>
          <div className="home-group">
            <h3 className="group-label">{t('screens.home.attention')}</h3>
            {notices.length > 0 ? (
              <ul className="notice-list">
                {notices.map((n, i) => {
                  const Icon = n.kind === 'danger' ? XCircle : AlertTriangle;
                  return (
                    <li key={i} className={`notice notice-${n.kind}`} role={n.kind === 'danger' && !n.link ? 'alert' : undefined}>
                      <Icon size={16} aria-hidden className="notice-icon" />
                      {n.link ? <HashLink to={n.link}>{n.text}</HashLink> : <span>{n.text}</span>}
                    </li>
                  );
                })}
              </ul>
            ) : (
              backups.loaded && <p className="muted">{t('screens.home.nothing')}</p>
            )}
          </div>
          <div className="home-group">
            <h3 className="group-label">{t('settings.backups')}</h3>
            {last && <p>{t('shell.lastBackup', { date: isolate(last.date) })}</p>}
            <Button variant="primary" loading={backups.busy} onClick={() => void backups.backup()}>
              {t('settings.backupNow')}
            </Button>
          </div>
          <div className="home-group">
            <h3 className="group-label">{t('nav.catalogue')}</h3>
            {hasSystem ? (
              <HashLink to="#/catalogue">{t('screens.home.openCatalogue')}</HashLink>
            ) : (
              systems.loaded && systems.error === null && <p>{t('screens.home.noSystem')}</p>
            )}
          </div>
        </Panel>
      </aside>
      <NewCustomerDialog open={newOpen} onOpenChange={setNewOpen} />
    </div>
  );
}
