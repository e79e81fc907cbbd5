// The workshop's address book: every customer in one list, and an inspector
// that edits, opens or deletes the selected one.
import { PanelRight, Plus, Users } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { useList, wsCustomers, wsDeleteCustomer } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useT } from '../../i18n';
import { useNewShortcut } from '../../shell/keys';
import { customerHash } from '../../shell/routes';
import { Alert, Button, EmptyState, Kbd, Panel } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { rowForDeleteKey } from '../../widgets/rowForDeleteKey';
import type { CustomerListItem } from '../../client/customers';
import { CustomerForm } from './CustomerForm';
import { NewCustomerDialog } from './NewCustomerDialog';
import '../screens.css';

export function CustomersScreen() {
  const { t } = useT();
  const customers = useList<CustomerListItem>(wsCustomers, 'customers');
  const [selected, setSelected] = useState<number | null>(null);
  const [newOpen, setNewOpen] = useState(false);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  useNewShortcut(() => setNewOpen(true));

  const rows = customers.items;
  const current = rows.find((c) => c.id === selected) ?? null;
  const doomed = rows.find((c) => c.id === deleting) ?? null;
  const open = (id: number) => (window.location.hash = customerHash(id));

  const remove = async (id: number) => {
    try {
      await wsDeleteCustomer(id);
      setSelected(null);
      setDeleteError(null);
    } catch (e) {
      setDeleteError(issueMessage(e));
    }
    await customers.reload();
  };

  const onListKey = (e: KeyboardEvent) => {
    const row = rowForDeleteKey(e.nativeEvent, rows, current);
    if (!row) return;
    e.preventDefault();
    setDeleting(row.id);
  };

  const columns: GridColumn<CustomerListItem>[] = [
    { id: 'name', header: t('screens.customers.name'), cell: (r) => r.name },
    { id: 'phone', header: t('screens.customers.phone'), width: 150, ltr: true, cell: (r) => r.phone ?? '' },
    { id: 'projects', header: t('screens.customers.projects'), width: 90, numeric: true, ltr: true, cell: (r) => r.projectCount },
    { id: 'modified', header: t('screens.customers.modified'), width: 150, ltr: true, cell: (r) => r.updatedDisplay },
  ];

  const failure = customers.error ?? deleteError;
  const list = (
    <Panel
      role="group"
      className="screen-pane"
      title={t('screens.customers.list')}
      onKeyDown={onListKey}
      actions={
        <Button size="sm" onClick={() => setNewOpen(true)}>
          <Plus size={16} aria-hidden />
          {t('screens.customers.new')}
          <Kbd>Ctrl+N</Kbd>
        </Button>
      }
    >
      {failure !== null && <Alert kind="danger">{t('screens.failed', { error: failure })}</Alert>}
      {rows.length > 0 ? (
        <DataGrid
          label={t('screens.customers.grid')}
          columns={columns}
          rows={rows}
          rowKey={(r) => String(r.id)}
          selectedKey={current ? String(current.id) : null}
          onSelect={(k) => setSelected(Number(k))}
          onActivate={(k) => open(Number(k))}
        />
      ) : (
        customers.loaded && <EmptyState compact icon={Users} title={t('screens.noCustomers')} body={t('screens.customers.listBody')} />
      )}
    </Panel>
  );

  const inspector = (
    <Panel role="group" className="screen-pane" title={t('screens.customers.inspector')}>
      {current ? (
        <div className="inspector-body">
          <CustomerForm key={current.id} customer={current} onSaved={() => void customers.reload()} />
          <div className="button-row">
            <Button onClick={() => open(current.id)}>{t('screens.open')}</Button>
            <Button variant="danger" onClick={() => setDeleting(current.id)}>
              {t('screens.delete')}
            </Button>
          </div>
          <p className="muted">
            {t('screens.customers.counts', { projects: current.projectCount, constructions: current.constructionCount })}
          </p>
        </div>
      ) : (
        <EmptyState compact icon={PanelRight} title={t('screens.nothingSelected')} body={t('screens.customers.inspectorBody')} />
      )}
    </Panel>
  );

  return (
    <div className="pane-screen">
      <PaneLayout
        id="customers"
        panes={[
          { id: 'list', label: t('screens.customers.list'), content: list },
          { id: 'inspector', label: t('screens.customers.inspector'), content: inspector },
        ]}
      />
      <NewCustomerDialog open={newOpen} onOpenChange={setNewOpen} />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={t('screens.customers.deleteTitle')}
        body={
          <>
            <span className="para">{t('screens.customers.deleteBody', { name: doomed?.name ?? '' })}</span>
            <span className="para">
              {t('screens.customers.counts', {
                projects: doomed?.projectCount ?? 0,
                constructions: doomed?.constructionCount ?? 0,
              })}
            </span>
            <span className="para">{t('screens.backupFirst')}</span>
          </>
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
