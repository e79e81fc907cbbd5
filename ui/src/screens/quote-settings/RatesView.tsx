// The labour and selling rates per typology: the workshop default row first,
// the basis and the three amounts edited in place, a rate added for a
// typology of a catalogue system, and a typology's rate removed. Every list
// shown is the program's answer to the last change.
import { Plus, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { callRead, callWrite, catalogueSystems, useList, wsCatalogue } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { RateView } from '../../client/quotes';
import type { SystemRow, TypologyView } from '../../client/workspace';
import { useT, type Lang } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { inTextField } from '../../shell/keys';
import { Alert, Button, ICON_SIZES, Select } from '../../widgets/controls';
import { ConfirmDialog, Dialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { nameIn } from '../workspace/logic';
import {
  BASIS_OPTIONS,
  MONEY_COLUMNS,
  PLAIN_OF,
  commitFields,
  isDefaultRate,
  newRateFields,
  rateKey,
  systemsToFetch,
} from './rates';
import './quoteSettings.css';

type Typologies = ReadonlyMap<string, TypologyView[]>;
type Banner = { load: boolean; error: unknown } | null;

const typologyName = (typology: TypologyView, lang: Lang) => nameIn(typology.names, lang, typology.name, typology.id);

type AddProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  systems: SystemRow[];
  rates: RateView[];
  onExisting: (key: string) => void;
  onAdded: (rates: RateView[], key: string) => void;
};

function AddRateDialog({ open, onOpenChange, systems, rates, onExisting, onAdded }: AddProps) {
  const { t, lang } = useT();
  const fresh = useFresh();
  const [system, setSystem] = useState<string | null>(null);
  const [typologies, setTypologies] = useState<TypologyView[]>([]);
  const [typology, setTypology] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(undefined);
  const [busy, setBusy] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    setError(undefined);
    setSystem((s) => s ?? systems[0]?.id ?? null);
  }, [open, systems]);

  useEffect(() => {
    if (!open || system === null) return;
    setTypology(null);
    setTypologies([]);
    fresh.renew('typologies');
    fresh(wsCatalogue(system), 'typologies').then(
      (view) => {
        const list = Array.isArray(view?.typologies) ? view.typologies : [];
        setTypologies(list);
        setTypology(list[0]?.id ?? null);
      },
      (e) => {
        setTypologies([]);
        setError(e);
      },
    );
  }, [open, system, fresh]);

  const submit = async () => {
    if (busy || system === null || typology === null) return;
    const key = rateKey({ systemId: system, typologyId: typology });
    if (rates.some((r) => rateKey(r) === key)) {
      onExisting(key);
      onOpenChange(false);
      return;
    }
    setBusy(true);
    try {
      onAdded(await fresh(callWrite('ws_rate_save', { fields: newRateFields(system, typology), lang })), key);
      onOpenChange(false);
    } catch (e) {
      setError(e);
    }
    setBusy(false);
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('screens.catalogue.rates.addTitle')}
      initialFocus={cancel}
      footer={
        <>
          <Button ref={cancel} onClick={() => onOpenChange(false)}>
            {t('ui.cancel')}
          </Button>
          <Button
            variant="primary"
            disabled={system === null || typology === null}
            loading={busy}
            onClick={() => void submit()}
          >
            {t('screens.catalogue.rates.add')}
          </Button>
        </>
      }
    >
      <div className="form-dialog rates-add">
        <Select
          label={t('screens.catalogue.rates.system')}
          value={system ?? ''}
          options={systems.map((s) => ({ value: s.id, label: s.name }))}
          onValueChange={(v) => {
            setError(undefined);
            setSystem(v);
          }}
        />
        <Select
          label={t('screens.catalogue.rates.typology')}
          value={typology ?? ''}
          disabled={typologies.length === 0}
          options={typologies.map((ty) => ({ value: ty.id, label: typologyName(ty, lang) }))}
          onValueChange={(v) => {
            setError(undefined);
            setTypology(v);
          }}
        />
        {error !== undefined && <Alert kind="danger">{issueMessage(error)}</Alert>}
      </div>
    </Dialog>
  );
}

export function RatesView() {
  const { t, lang } = useT();
  const fresh = useFresh();
  const desktop = isDesktopShell();
  const systems = useList<SystemRow>(catalogueSystems, 'rates-systems');
  const [rates, setRates] = useState<RateView[]>([]);
  const [typologies, setTypologies] = useState<Typologies>(new Map());
  const asked = useRef(new Set<string>());
  const [selected, setSelected] = useState<string | null>(null);
  const [banner, setBanner] = useState<Banner>(null);
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<RateView | null>(null);

  const take = useCallback((answer: RateView[]) => setRates(Array.isArray(answer) ? answer : []), []);

  useEffect(() => {
    if (!desktop) return;
    fresh.renew('rates');
    fresh(callRead('ws_rates_list', { lang }), 'rates').then(
      (answer) => {
        take(answer);
        setBanner((b) => (b?.load ? null : b));
      },
      (error) => setBanner({ load: true, error }),
    );
  }, [desktop, lang, fresh, take]);

  // Each system's typologies once, for their names; a failure leaves none.
  useEffect(() => {
    for (const system of systemsToFetch(rates, asked.current)) {
      asked.current.add(system);
      const keep = (list: TypologyView[]) => setTypologies((m) => new Map(m).set(system, list));
      fresh(wsCatalogue(system), 'typologies:' + system).then(
        (view) => keep(Array.isArray(view?.typologies) ? view.typologies : []),
        () => keep([]),
      );
    }
  }, [rates, fresh]);

  const systemName = (id: string) => systems.items.find((s) => s.id === id)?.name ?? id;
  const rateTypologyName = useCallback(
    (rate: RateView) => {
      const id = rate.typologyId ?? '';
      const typology = typologies.get(rate.systemId ?? '')?.find((ty) => ty.id === id);
      return typology ? typologyName(typology, lang) : id;
    },
    [typologies, lang],
  );

  const commit = async (key: string, columnId: string, value: string): Promise<string | null> => {
    const rate = rates.find((r) => rateKey(r) === key);
    if (!rate) return null;
    const fields = commitFields(rate, columnId, value);
    if (fields === null) return null;
    try {
      take(await fresh(callWrite('ws_rate_save', { fields, lang })));
    } catch (e) {
      return issueMessage(e);
    }
    setBanner(null);
    return null;
  };

  const remove = async (rate: RateView) => {
    try {
      take(
        await fresh(
          callWrite('ws_rate_delete', { system: rate.systemId ?? '', typology: rate.typologyId ?? '', lang }),
        ),
      );
    } catch (e) {
      setBanner({ load: false, error: e });
      return;
    }
    setSelected(null);
    setBanner(null);
  };

  const current = rates.find((r) => rateKey(r) === selected) ?? null;
  const removable = current !== null && !isDefaultRate(current);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Delete' || e.ctrlKey || e.altKey || e.metaKey || inTextField(e.target) || !removable) return;
    e.preventDefault();
    setRemoving(current);
  };

  const none = t('screens.none');
  const basisLabel = (basis: string | null) =>
    basis === 'unit' ? t('screens.catalogue.rates.basisUnit') : basis === 'm2' ? t('screens.catalogue.rates.basisM2') : none;
  const columns = useMemo<GridColumn<RateView>[]>(
    () => [
      {
        id: 'system',
        header: t('screens.catalogue.rates.system'),
        cell: (r) => (isDefaultRate(r) ? t('screens.catalogue.rates.default') : systemName(r.systemId ?? '')),
      },
      {
        id: 'typology',
        header: t('screens.catalogue.rates.typology'),
        cell: (r) => (isDefaultRate(r) ? t('screens.catalogue.rates.allTypologies') : rateTypologyName(r)),
      },
      {
        id: 'basis',
        header: t('screens.catalogue.rates.basis'),
        width: 150,
        cell: (r) => basisLabel(r.labourBasis),
        edit: {
          kind: 'typology',
          options: BASIS_OPTIONS.map((id) => ({ id, label: id === 'none' ? none : basisLabel(id) })),
        },
      },
      ...MONEY_COLUMNS.map(
        (id): GridColumn<RateView> => ({
          id,
          header: t('screens.catalogue.rates.' + id),
          width: 140,
          numeric: true,
          ltr: true,
          cell: (r) => r[id]?.text ?? none,
          edit: { kind: 'text', text: (r) => r[PLAIN_OF[id]] ?? '' },
        }),
      ),
    ],
    // The names follow the lists they come from.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t, none, systems.items, rateTypologyName],
  );

  return (
    <div className="rates" data-testid="rates" onKeyDown={onKeyDown}>
      <div className="rates__bar">
        <p className="screen-note rates__hint">{t('screens.catalogue.rates.hint')}</p>
        <Button size="sm" disabled={!desktop} onClick={() => setAdding(true)}>
          <Plus size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
          {t('screens.catalogue.rates.add')}
        </Button>
        <Button size="sm" disabled={!removable} onClick={() => removable && setRemoving(current)}>
          <Trash2 size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
          {t('screens.catalogue.rates.remove')}
        </Button>
      </div>
      {banner !== null && (
        <Alert kind="danger">
          {banner.load
            ? t('screens.catalogue.rates.loadFailed', { error: issueMessage(banner.error) })
            : issueMessage(banner.error)}
        </Alert>
      )}
      <DataGrid
        label={t('screens.catalogue.rates.grid')}
        columns={columns}
        rows={rates}
        rowKey={rateKey}
        selectedKey={selected}
        onSelect={setSelected}
        onCommit={commit}
        className="rates__grid"
      />
      <AddRateDialog
        open={adding}
        onOpenChange={setAdding}
        systems={systems.items}
        rates={rates}
        onExisting={setSelected}
        onAdded={(answer, key) => {
          take(answer);
          setSelected(key);
          setBanner(null);
        }}
      />
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(o) => !o && setRemoving(null)}
        title={t('screens.catalogue.rates.removeTitle')}
        body={t('screens.catalogue.rates.removeBody', { name: removing ? rateTypologyName(removing) : '' })}
        confirmLabel={t('screens.catalogue.rates.remove')}
        danger
        onConfirm={() => {
          if (removing) void remove(removing);
        }}
      />
    </div>
  );
}
