// The page of one customer: its projects in a list, and an inspector that
// edits the customer and the selected project.
import { ArrowLeft, FolderOpen, PanelRight, Plus } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { useList, wsCustomers, wsDeleteProject, wsProjects } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useT } from '../../i18n';
import { useNewShortcut } from '../../shell/keys';
import { navigate, projectHash, useRoute } from '../../shell/routes';
import { Alert, Button, EmptyState, Inspector, Kbd, Ltr, Num, Panel } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { rowForDeleteKey } from '../../widgets/rowForDeleteKey';
import type { CustomerListItem, ProjectListItem } from '../../client/customers';
import { CustomerForm } from './CustomerForm';
import { NewProjectDialog, ProjectDetailsForm } from './ProjectForms';
import '../screens.css';

export function CustomerScreen() {
  const { t } = useT();
  const [, , parsed] = useRoute();
  const id = parsed.id ?? -1;
  const customers = useList<CustomerListItem>(wsCustomers, 'customers');
  const customer = customers.items.find((c) => c.id === id) ?? null;
  const found = customer !== null;
  const projects = useList<ProjectListItem>(() => wsProjects(id), id, found);
  const [selected, setSelected] = useState<number | null>(null);
  const [newOpen, setNewOpen] = useState(false);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  useNewShortcut(() => found && setNewOpen(true));

  const rows = found ? projects.items : [];
  const current = rows.find((p) => p.id === selected) ?? null;
  const doomed = rows.find((p) => p.id === deleting) ?? null;
  const open = (pid: number) => (window.location.hash = projectHash(pid));
  const notFound = customers.loaded && customers.error === null && !found;

  const remove = async (pid: number) => {
    try {
      await wsDeleteProject(pid);
      setSelected(null);
      setDeleteError(null);
    } catch (e) {
      setDeleteError(issueMessage(e));
    }
    await Promise.all([projects.reload(), customers.reload()]);
  };

  const onListKey = (e: KeyboardEvent) => {
    const row = rowForDeleteKey(e.nativeEvent, rows, current);
    if (!row) return;
    e.preventDefault();
    setDeleting(row.id);
  };

  const columns: GridColumn<ProjectListItem>[] = [
    { id: 'name', header: t('screens.projects.name'), cell: (r) => r.name },
    { id: 'reference', header: t('screens.projects.reference'), width: 130, ltr: true, cell: (r) => r.reference ?? '' },
    {
      id: 'constructions',
      header: t('screens.projects.constructions'),
      width: 120,
      numeric: true,
      ltr: true,
      cell: (r) => r.constructionCount,
    },
    { id: 'modified', header: t('screens.projects.modified'), width: 150, ltr: true, cell: (r) => r.updatedDisplay },
  ];

  const failure = customers.error ?? projects.error ?? deleteError;
  const list = (
    <Panel
      role="group"
      className="screen-pane"
      title={t('screens.projects.list')}
      onKeyDown={onListKey}
      actions={
        found && (
          <Button size="sm" onClick={() => setNewOpen(true)}>
            <Plus size={16} aria-hidden />
            {t('screens.projects.new')}
            <Kbd>Ctrl+N</Kbd>
          </Button>
        )
      }
    >
      {rows.length > 0 ? (
        <DataGrid
          label={t('screens.projects.grid')}
          columns={columns}
          rows={rows}
          rowKey={(r) => String(r.id)}
          selectedKey={current ? String(current.id) : null}
          onSelect={(k) => setSelected(Number(k))}
          onActivate={(k) => open(Number(k))}
        />
      ) : (
        projects.loaded && <EmptyState compact icon={FolderOpen} title={t('screens.noProjects')} body={t('screens.projects.listBody')} />
      )}
    </Panel>
  );

  const inspector = (
    <Panel role="group" className="screen-pane" title={t('screens.customers.inspector')}>
      {customer ? (
        <div className="inspector-body">
          <CustomerForm key={customer.id} customer={customer} onSaved={() => void customers.reload()} />
          {current ? (
            <>
              <Inspector
                sections={[
                  {
                    id: 'project',
                    title: current.name,
                    rows: [
                      { label: t('screens.projects.constructions'), value: <Num>{current.constructionCount}</Num> },
                      {
                        label: t('screens.projects.modified'),
                        value: <Num>{current.updatedDisplay || t('screens.none')}</Num>,
                      },
                    ],
                  },
                ]}
              />
              <div className="button-row">
                <Button variant="primary" onClick={() => open(current.id)}>
                  {t('screens.open')}
                </Button>
                <Button variant="danger" onClick={() => setDeleting(current.id)}>
                  {t('screens.delete')}
                </Button>
              </div>
              <ProjectDetailsForm
                key={`${current.id}@${current.updatedAt ?? ''}`}
                project={current}
                onSaved={() => void projects.reload()}
              />
            </>
          ) : (
            <EmptyState compact icon={PanelRight} title={t('screens.nothingSelected')} body={t('screens.projects.inspectorBody')} />
          )}
        </div>
      ) : (
        <EmptyState compact icon={PanelRight} title={t('screens.nothingSelected')} body={t('screens.customer.notFound')} />
      )}
    </Panel>
  );

  return (
    <div className="pane-screen customer-screen">
      <header className="screen-header">
        <Button size="sm" variant="ghost" onClick={() => navigate('customers')}>
          <ArrowLeft size={16} aria-hidden className="mirror-rtl" />
          {t('screens.customer.back')}
        </Button>
        {customer && (
          <>
            <h2 className="screen-title">{customer.name}</h2>
            {customer.phone && (
              <span className="muted">
                <Ltr>{customer.phone}</Ltr>
              </span>
            )}
          </>
        )}
        {notFound && <span className="muted">{t('screens.customer.notFound')}</span>}
      </header>
      {failure !== null && (
        <div className="screen-alert">
          <Alert kind="danger">{t('screens.failed', { error: failure })}</Alert>
        </div>
      )}
      <div className="screen-body">
        <PaneLayout
          id="customer"
          panes={[
            { id: 'list', label: t('screens.projects.list'), content: list },
            { id: 'inspector', label: t('screens.customers.inspector'), content: inspector },
          ]}
        />
      </div>
      {found && <NewProjectDialog customer={id} open={newOpen} onOpenChange={setNewOpen} />}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={t('screens.projects.deleteTitle')}
        body={
          t('screens.projects.deleteBody', { name: doomed?.name ?? '' }) +
          ((doomed?.devisCount ?? 0) > 0 ? ' ' + t('screens.projects.deleteDevis', { n: doomed?.devisCount }) : '')
        }
        confirmLabel={t('screens.delete')}
        danger
        onConfirm={() => {
          if (deleting !== null) void remove(deleting);
        }}
      />
    </div>
  );
}
