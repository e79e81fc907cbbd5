// The workshop's articles and their net prices per finish: filters, a grid
// edited in place with its own undo and redo, and the price families beside
// it (also a filter). Every list shown is the program's last answer.
import { Package, PackageSearch, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { FamilyView, FinishView, ItemView, Lang } from '../../client/articles';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { familiesList, finishesList } from '../../client/pricing';
import { useT } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { openQuickAdd, takeItemSearch, useItems } from '../../items/itemsStore';
import { isDesktopShell } from '../../client/internals';
import { ctrlOnly, dialogOpen, screenKeyApplies } from '../../shell/keys';
import { publishScreenActions } from '../../shell/screenActions';
import { Alert, Button, EmptyState, Kbd, Panel, Select, Switch, TextInput } from '../../widgets/controls';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { PaneLayout } from '../../widgets/panes/PaneLayout';
import { FamiliesPane } from './FamiliesPane';
import { ImportDialog } from './ImportDialog';
import {
  ALL_FINISHES_COLUMN,
  KIND_FILTERS,
  NO_FAMILY,
  NO_SUPPLIER,
  familyLabel,
  filterItems,
  priceOf,
  supplierKeys,
  planEdit,
  type GridEdit,
} from './itemsLogic';
import { runStep } from './runStep';
import './items.css';

type Entry = GridEdit & { lang: Lang };

export function ItemsView() {
  const { t, lang } = useT();
  const store = useItems();
  const fresh = useFresh();
  const [families, setFamilies] = useState<FamilyView[]>([]);
  const [finishes, setFinishes] = useState<FinishView[]>([]);
  const [search, setSearch] = useState(() => takeItemSearch() ?? '');
  const [kind, setKind] = useState('all');
  const [supplier, setSupplier] = useState('all');
  const [noPrice, setNoPrice] = useState(false);
  const [familyId, setFamilyId] = useState<number | null>(null);
  const [historyError, setHistoryError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const stacks = useRef<{ undo: Entry[]; redo: Entry[] }>({ undo: [], redo: [] });
  const [stackSizes, setStackSizes] = useState({ undo: 0, redo: 0 });
  const syncStacks = () => setStackSizes({ undo: stacks.current.undo.length, redo: stacks.current.redo.length });

  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh(familiesList(lang), 'families').then(
      (answer) => setFamilies(Array.isArray(answer) ? answer : []),
      () => setFamilies([]),
    );
  }, [lang, fresh]);
  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh(finishesList(), 'finishes').then(
      (answer) => setFinishes(Array.isArray(answer) ? answer : []),
      () => setFinishes([]),
    );
  }, [fresh]);

  const items = store.items;
  const reload = store.reload;
  const rows = useMemo(
    () => filterItems(items, { search, kind, supplier, familyId, noPrice }),
    [items, search, kind, supplier, familyId, noPrice],
  );
  const suppliers = useMemo(() => supplierKeys(items), [items]);

  // Undo runs the newest edit's undo step and moves it to the redo list;
  // redo is the mirror. A failed step drops the edit from both.
  const replay = useCallback(
    async (from: 'undo' | 'redo') => {
      const entry = stacks.current[from].pop();
      if (!entry) return;
      try {
        await runStep(from === 'undo' ? entry.undo : entry.do, entry.lang);
        stacks.current[from === 'undo' ? 'redo' : 'undo'].push(entry);
        setHistoryError(null);
      } catch (e) {
        setHistoryError(issueMessage(e));
      }
      syncStacks();
      void reload();
    },
    [reload],
  );
  const undo = useCallback(() => replay('undo'), [replay]);
  const redo = useCallback(() => replay('redo'), [replay]);

  useEffect(() => {
    const none = () => undefined;
    publishScreenActions({
      canUndo: stackSizes.undo > 0,
      canRedo: stackSizes.redo > 0,
      undoLabel: null,
      redoLabel: null,
      hasRow: false,
      summary: null,
      historyOnly: true,
      undo: () => void undo(),
      redo: () => void redo(),
      duplicate: none,
      remove: none,
    });
  }, [stackSizes, undo, redo]);
  useEffect(() => () => publishScreenActions(null), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && e.code === 'KeyN' && ctrlOnly(e) && !dialogOpen()) {
        e.preventDefault();
        openQuickAdd();
        return;
      }
      if (!e.ctrlKey || e.altKey || e.metaKey || !screenKeyApplies(e)) return;
      const z = e.code === 'KeyZ';
      if (z && !e.shiftKey) void undo();
      else if ((z && e.shiftKey) || (e.code === 'KeyY' && !e.shiftKey)) void redo();
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [undo, redo]);

  const onCommit = async (key: string, columnId: string, value: string): Promise<string | null> => {
    const item = items.find((i) => String(i.id) === key);
    if (!item) return null;
    const plan = planEdit(item, columnId, value, families);
    if (plan.kind === 'none') return null;
    if (plan.kind === 'refuse') return t('items.familyUnknown');
    const entry: Entry = { ...plan.edit, lang };
    try {
      await runStep(entry.do, entry.lang);
    } catch (e) {
      return issueMessage(e, { id: String(item.id) });
    }
    stacks.current.undo.push(entry);
    stacks.current.redo = [];
    syncStacks();
    setHistoryError(null);
    void reload();
    return null;
  };

  const familyOptions = useMemo(
    () => [{ id: NO_FAMILY, label: t('items.noFamily') }, ...families.map((f) => ({ id: String(f.id), label: familyLabel(f) }))],
    [families, t],
  );

  const columns = useMemo<GridColumn<ItemView>[]>(() => {
    const price = (finish: number | null) => (item: ItemView) => priceOf(item, finish)?.amount ?? '—';
    const editText = (finish: number | null) => (item: ItemView) => priceOf(item, finish)?.edit ?? '';
    return [
      { id: 'code', header: t('items.code'), width: 96, ltr: true, cell: (i) => i.code },
      { id: 'name', header: t('items.name'), width: 170, cell: (i) => i.name, edit: { kind: 'text' } },
      { id: 'unit', header: t('items.unit'), width: 72, cell: (i) => t('items.units.' + i.priceUnit) },
      {
        id: ALL_FINISHES_COLUMN,
        header: t('items.allFinishes'),
        width: 112,
        numeric: true,
        ltr: true,
        cell: price(null),
        edit: { kind: 'text', text: editText(null) },
      },
      { id: 'net', header: t('items.net'), width: 112, numeric: true, ltr: true, cell: (i) => priceOf(i, null)?.net ?? '—' },
      ...finishes.map(
        (f): GridColumn<ItemView> => ({
          id: 'p:' + f.id,
          header: f.name,
          width: 112,
          numeric: true,
          ltr: true,
          cell: price(f.id),
          edit: { kind: 'text', text: editText(f.id) },
        }),
      ),
      {
        id: 'family',
        header: t('items.family'),
        width: 150,
        cell: (i) => i.family ?? '—',
        edit: {
          kind: 'typology',
          options: familyOptions,
          text: (i) => i.family ?? '',
          current: (i) => (i.familyId === null ? NO_FAMILY : String(i.familyId)),
        },
      },
      { id: 'kind', header: t('items.kind'), width: 90, cell: (i) => t('items.kinds.' + i.kind) },
      { id: 'supplier', header: t('items.supplier'), width: 96, cell: (i) => (i.supplier === '' ? '—' : i.supplier) },
      {
        id: 'bars',
        header: t('items.bars'),
        width: 150,
        ltr: true,
        cell: (i) => (i.barLengths.length === 0 ? '—' : localNumber(i.barLengths.join(' · '), lang)),
      },
    ];
  }, [t, lang, finishes, familyOptions]);

  const notice = store.error !== null ? t('items.loadFailed', { error: store.error }) : historyError;
  const newItem = (
    <Button size="sm" onClick={() => openQuickAdd()}>
      <Plus size={16} aria-hidden />
      {t('items.new')}
      <Kbd>Ctrl+N</Kbd>
    </Button>
  );

  const itemsPane = (
    <Panel
      className="items-panel"
      title={t('items.title')}
      actions={
        <>
          <Button size="sm" onClick={() => setImporting(true)}>
            {t('items.import.open')}
          </Button>
          {newItem}
        </>
      }
    >
      {items.length === 0 ? (
        store.loaded && (
          <EmptyState
            compact
            icon={Package}
            title={t('items.emptyTitle')}
            body={t('items.emptyBody')}
            action={
              <Button size="sm" variant="primary" onClick={() => openQuickAdd()}>
                {t('items.new')}
              </Button>
            }
          />
        )
      ) : (
        <>
          <div className="items-filters" role="search">
            <TextInput
              type="search"
              label={t('items.search')}
              autoComplete="off"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <Select
              label={t('items.kind')}
              value={kind}
              onValueChange={setKind}
              options={KIND_FILTERS.map((k) => ({ value: k, label: k === 'all' ? t('items.allKinds') : t('items.kinds.' + k) }))}
            />
            <Select
              label={t('items.supplier')}
              value={supplier}
              onValueChange={setSupplier}
              options={[
                { value: 'all', label: t('items.allSuppliers') },
                ...suppliers.map((s) => ({ value: s, label: s === NO_SUPPLIER ? '—' : s })),
              ]}
            />
            <Switch label={t('items.noPrice')} checked={noPrice} onCheckedChange={setNoPrice} />
          </div>
          {rows.length > 0 ? (
            <DataGrid
              label={t('items.grid')}
              columns={columns}
              rows={rows}
              rowKey={(i) => String(i.id)}
              onCommit={onCommit}
              className="items-grid"
            />
          ) : (
            <EmptyState compact icon={PackageSearch} title={t('items.noMatchTitle')} body={t('items.noMatchBody')} />
          )}
        </>
      )}
    </Panel>
  );

  return (
    <div className="items-view">
      {notice !== null && <Alert kind="danger">{notice}</Alert>}
      <PaneLayout
        id="items"
        panes={[
          {
            id: 'families',
            label: t('items.families.title'),
            weight: 2.6,
            content: (
              <Panel className="items-panel" title={t('items.families.title')}>
                <FamiliesPane
                  families={families}
                  onFamilies={setFamilies}
                  selected={familyId}
                  onSelect={setFamilyId}
                  onChanged={() => void reload()}
                />
              </Panel>
            ),
          },
          { id: 'items', label: t('items.title'), weight: 7, content: itemsPane },
        ]}
      />
      <ImportDialog open={importing} onClose={() => setImporting(false)} onChanged={() => void reload()} />
    </div>
  );
}
