// The material the cutting plans draw on: the bar lengths of every profile
// article, and the offcut stock, where an offcut is added by hand or
// discarded (Delete on its row).
import { Boxes, Plus, Ruler } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { useList, wsStockDiscard, wsStockList, wsStockProfiles } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useT } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { useNewShortcut } from '../../shell/keys';
import { Alert, Button, EmptyState, Kbd, Num, Panel, Select, StatusPill } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { rowForDeleteKey } from '../../widgets/rowForDeleteKey';
import { AddOffcutDialog } from './AddOffcutDialog';
import {
  FILTERS,
  FILTER_KEYS,
  STATUS_PILLS,
  emptyKeys,
  originOf,
  type StockFilter,
} from './stockLogic';
import type { OffcutView, StockProfile } from '../../client/stock';
import '../screens.css';
import './stock.css';

export function StockScreen() {
  const { t, lang } = useT();
  const [filter, setFilter] = useState<StockFilter>('available');
  const offcuts = useList<OffcutView>(() => wsStockList(filter === 'all' ? null : filter), filter);
  const profiles = useList<StockProfile>(wsStockProfiles, 'stock-profiles');
  const [selected, setSelected] = useState<number | null>(null);
  const [adding, setAdding] = useState(false);
  const [discardTarget, setDiscardTarget] = useState<number | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  useNewShortcut(() => setAdding(true));

  const rows = offcuts.items;
  const target = rows.find((o) => o.id === discardTarget) ?? null;

  const discard = async (id: number) => {
    try {
      await wsStockDiscard(id);
      setSelected(null);
      setActionError(null);
    } catch (e) {
      setActionError(issueMessage(e));
    }
    await offcuts.reload();
  };

  const onListKey = (e: KeyboardEvent) => {
    const row = rowForDeleteKey(e.nativeEvent, rows);
    if (!row) return;
    e.preventDefault();
    if (row.status === 'available') setDiscardTarget(row.id);
  };

  const columns: GridColumn<OffcutView>[] = [
    { id: 'code', header: t('screens.stock.code'), width: 90, ltr: true, cell: (o) => o.code },
    {
      id: 'article',
      header: t('screens.stock.article'),
      cell: (o) => (o.articleCode === null ? <i>{t('screens.stock.unknownArticle')}</i> : <Num>{o.articleCode}</Num>),
    },
    { id: 'colour', header: t('screens.stock.colour'), cell: (o) => (o.colour === '' ? t('screens.stock.colourNone') : o.colour) },
    {
      id: 'length',
      header: t('screens.stock.length'),
      width: 130,
      numeric: true,
      ltr: true,
      cell: (o) => <Num>{localNumber(o.lengthMm, lang) + ' ' + t('units.mm')}</Num>,
    },
    {
      id: 'status',
      header: t('screens.stock.status'),
      width: 130,
      cell: (o) => <StatusPill status={STATUS_PILLS[o.status] ?? 'draft'} label={t('screens.stock.state.' + o.status)} />,
    },
    {
      id: 'fromPlan',
      header: t('screens.stock.fromPlan'),
      width: 100,
      ltr: true,
      cell: (o) => {
        const origin = originOf(o);
        if (origin === 'manual') return t('screens.stock.manual');
        if (origin === 'deleted') return t('screens.stock.deletedProject');
        return origin.plan;
      },
    },
  ];

  const empty = emptyKeys(filter);
  const listFailure = offcuts.error ?? actionError;
  const listFailureKey = offcuts.error !== null ? 'screens.stock.loadFailed' : 'screens.stock.actionFailed';

  return (
    <div className="stock-screen" data-testid="screen-stock">
      <Panel className="stock-pane stock-bars" title={t('screens.stock.bars')}>
        {profiles.error !== null && <Alert kind="danger">{t('screens.stock.loadFailed', { error: profiles.error })}</Alert>}
        {profiles.items.length > 0 ? (
          <table className="stock-bars-table">
            <thead>
              <tr>
                <th scope="col">{t('screens.stock.profile')}</th>
                <th scope="col">{t('screens.stock.bars')}</th>
              </tr>
            </thead>
            <tbody>
              {profiles.items.map((p) => (
                <tr key={p.id}>
                  <th scope="row">
                    <Num>{p.code}</Num>
                  </th>
                  <td>
                    <span className="stock-lengths">
                      {p.barLengthsMm.map((l, i) => (
                        <Num key={i}>{localNumber(l, lang) + ' ' + t('units.mm')}</Num>
                      ))}
                    </span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : (
          profiles.loaded &&
          profiles.error === null && (
            <EmptyState compact icon={Ruler} title={t('screens.stock.barsTitle')} body={t('screens.stock.barsBody')} />
          )
        )}
      </Panel>
      <Panel
        className="stock-pane stock-offcuts"
        title={t('screens.stock.offcuts')}
        onKeyDown={onListKey}
        actions={
          <Button size="sm" onClick={() => setAdding(true)}>
            <Plus size={16} aria-hidden />
            {t('screens.stock.new')}
            <Kbd>Ctrl+N</Kbd>
          </Button>
        }
      >
        <div className="stock-filter">
          <Select
            label={t('screens.stock.filter')}
            value={filter}
            options={FILTERS.map((f) => ({ value: f, label: t(FILTER_KEYS[f]) }))}
            onValueChange={(v) => {
              setFilter(v as StockFilter);
              setSelected(null);
            }}
          />
        </div>
        {listFailure !== null && <Alert kind="danger">{t(listFailureKey, { error: listFailure })}</Alert>}
        {rows.length > 0 ? (
          <DataGrid
            label={t('screens.stock.grid')}
            columns={columns}
            rows={rows}
            rowKey={(o) => String(o.id)}
            selectedKey={selected === null ? null : String(selected)}
            onSelect={(k) => setSelected(Number(k))}
          />
        ) : (
          offcuts.loaded && <EmptyState compact icon={Boxes} title={t(empty.title)} body={t(empty.body)} />
        )}
      </Panel>
      <AddOffcutDialog
        open={adding}
        onOpenChange={setAdding}
        onAdded={(added) => {
          setSelected(added.id);
          if (filter === 'available') void offcuts.reload();
          else setFilter('available');
        }}
      />
      <ConfirmDialog
        open={discardTarget !== null}
        onOpenChange={(o) => !o && setDiscardTarget(null)}
        title={t('screens.stock.discardTitle')}
        body={t('screens.stock.discardBody', { code: target?.code ?? '' })}
        confirmLabel={t('screens.stock.discard')}
        danger
        onConfirm={() => {
          if (discardTarget !== null) void discard(discardTarget);
        }}
      />
    </div>
  );
}
