// The finishes (a price is set per finish) and the colours (each may belong
// to a finish), edited in place. Every list shown is the program's answer to
// the last change; a deletion is confirmed first.
import { useEffect, useState, type FormEvent, type KeyboardEvent } from 'react';
import type { ColourView, FinishView } from '../../client/articles';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import {
  coloursCreate,
  coloursDelete,
  coloursList,
  coloursUpdate,
  finishesCreate,
  finishesDelete,
  finishesList,
  finishesRename,
} from '../../client/pricing';
import { useT } from '../../i18n';
import { inTextField } from '../../shell/keys';
import { Alert, Button, Select, TextInput } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';

const NONE = 'none';
const finishOfKey = (key: string): number | null => (key === NONE ? null : Number(key));

type Target = { what: 'finish'; row: FinishView } | { what: 'colour'; row: ColourView };

// Delete in a block (not in a text field, without Ctrl) asks to delete its
// selected row.
const deleteKey = (e: KeyboardEvent) =>
  e.key === 'Delete' && !e.ctrlKey && !e.altKey && !e.metaKey && !inTextField(e.target);

export function FinishesColoursSection() {
  const { t } = useT();
  const fresh = useFresh();
  const [finishes, setFinishes] = useState<FinishView[]>([]);
  const [colours, setColours] = useState<ColourView[]>([]);
  const [finishId, setFinishId] = useState<number | null>(null);
  const [colourId, setColourId] = useState<number | null>(null);
  const [newFinish, setNewFinish] = useState('');
  const [newColour, setNewColour] = useState('');
  const [newColourFinish, setNewColourFinish] = useState(NONE);
  const [error, setError] = useState<string | null>(null);
  // A refused new name, shown under its field until that field changes.
  const [addError, setAddError] = useState<{ finish: string | null; colour: string | null }>({ finish: null, colour: null });
  const [confirming, setConfirming] = useState<Target | null>(null);

  useEffect(() => {
    fresh(Promise.all([finishesList(), coloursList()])).then(
      ([f, c]) => {
        setFinishes(Array.isArray(f) ? f : []);
        setColours(Array.isArray(c) ? c : []);
      },
      (e) => setError(t('prices.loadFailed', { error: issueMessage(e) })),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fresh]);

  // One routine for every change: the answer replaces its list. The id of
  // the row acted on names it when the program no longer has it. A refusal
  // is shown in the section's notice unless `inPlace`: the grid cell or the
  // field that asked shows it itself.
  async function run<T>(
    call: Promise<T>,
    apply: (answer: T) => void,
    { id, inPlace = false }: { id?: number; inPlace?: boolean } = {},
  ): Promise<string | null> {
    try {
      const answer = await fresh(call);
      apply(answer);
      setError(null);
      return null;
    } catch (e) {
      const message = issueMessage(e, id === undefined ? undefined : { id: String(id) });
      if (!inPlace) setError(message);
      return message;
    }
  }

  const finishOptions = [{ value: NONE, label: t('prices.noFinish') }, ...finishes.map((f) => ({ value: String(f.id), label: f.name }))];
  const finishName = (id: number | null) => finishes.find((f) => f.id === id)?.name ?? t('prices.noFinish');
  const selectedFinish = finishes.find((f) => f.id === finishId) ?? null;
  const selectedColour = colours.find((c) => c.id === colourId) ?? null;

  const addFinish = async (e: FormEvent) => {
    e.preventDefault();
    if (newFinish.trim() === '') return;
    const refused = await run(finishesCreate(newFinish), setFinishes, { inPlace: true });
    setAddError((a) => ({ ...a, finish: refused }));
    if (refused === null) setNewFinish('');
  };
  const addColour = async (e: FormEvent) => {
    e.preventDefault();
    if (newColour.trim() === '') return;
    const refused = await run(coloursCreate(newColour, finishOfKey(newColourFinish)), setColours, { inPlace: true });
    setAddError((a) => ({ ...a, colour: refused }));
    if (refused === null) setNewColour('');
  };
  const remove = async (target: Target) => {
    if (target.what === 'finish') {
      if ((await run(finishesDelete(target.row.id), setFinishes, { id: target.row.id })) === null && finishId === target.row.id) setFinishId(null);
    } else if ((await run(coloursDelete(target.row.id), setColours, { id: target.row.id })) === null && colourId === target.row.id) {
      setColourId(null);
    }
  };

  const finishColumns: GridColumn<FinishView>[] = [{ id: 'name', header: t('prices.name'), cell: (f) => f.name, edit: { kind: 'text' } }];
  const colourColumns: GridColumn<ColourView>[] = [
    { id: 'name', header: t('prices.name'), cell: (c) => c.name, edit: { kind: 'text' } },
    {
      id: 'finish',
      header: t('prices.finish'),
      cell: (c) => finishName(c.finishId),
      edit: { kind: 'typology', options: finishOptions.map((o) => ({ id: o.value, label: o.label })) },
    },
  ];

  const commitColour = (key: string, columnId: string, value: string) => {
    const colour = colours.find((c) => String(c.id) === key);
    if (!colour) return Promise.resolve(null);
    if (columnId === 'name') return run(coloursUpdate(colour.id, value, colour.finishId), setColours, { id: colour.id, inPlace: true });
    if (value !== NONE && !finishes.some((f) => String(f.id) === value)) return Promise.resolve(t('prices.finishUnknown'));
    return run(coloursUpdate(colour.id, colour.name, finishOfKey(value)), setColours, { id: colour.id, inPlace: true });
  };

  return (
    <section className="settings-section finishes-colours" aria-labelledby="set-prices">
      <h2 id="set-prices">{t('prices.title')}</h2>
      <p className="settings-note">{t('prices.hint')}</p>
      {error !== null && <Alert kind="danger">{error}</Alert>}
      <div
        className="prices-block"
        role="group"
        aria-label={t('prices.finishes')}
        onKeyDown={(e) => {
          if (!deleteKey(e) || !selectedFinish) return;
          e.preventDefault();
          setConfirming({ what: 'finish', row: selectedFinish });
        }}
      >
        <h3>{t('prices.finishes')}</h3>
        <form className="prices-add" onSubmit={addFinish}>
          <TextInput
            label={t('prices.newFinish')}
            autoComplete="off"
            value={newFinish}
            onChange={(e) => {
              setNewFinish(e.target.value);
              setAddError((a) => ({ ...a, finish: null }));
            }}
          />
          <Button type="submit" disabled={newFinish.trim() === ''}>
            {t('prices.addFinish')}
          </Button>
          <Button variant="danger" disabled={!selectedFinish} onClick={() => selectedFinish && setConfirming({ what: 'finish', row: selectedFinish })}>
            {t('prices.delete')}
          </Button>
        </form>
        {addError.finish !== null && (
          <p className="field-error" role="alert">
            {addError.finish}
          </p>
        )}
        {finishes.length > 0 && (
          <DataGrid
            label={t('prices.finishesGrid')}
            columns={finishColumns}
            rows={finishes}
            rowKey={(f) => String(f.id)}
            selectedKey={finishId === null ? null : String(finishId)}
            onSelect={(k) => setFinishId(Number(k))}
            onCommit={(key, _column, value) => run(finishesRename(Number(key), value), setFinishes, { id: Number(key), inPlace: true })}
            className="prices-grid"
          />
        )}
      </div>
      <div
        className="prices-block"
        role="group"
        aria-label={t('prices.colours')}
        onKeyDown={(e) => {
          if (!deleteKey(e) || !selectedColour) return;
          e.preventDefault();
          setConfirming({ what: 'colour', row: selectedColour });
        }}
      >
        <h3>{t('prices.colours')}</h3>
        <form className="prices-add" onSubmit={addColour}>
          <TextInput
            label={t('prices.newColour')}
            autoComplete="off"
            value={newColour}
            onChange={(e) => {
              setNewColour(e.target.value);
              setAddError((a) => ({ ...a, colour: null }));
            }}
          />
          <Select label={t('prices.finish')} value={newColourFinish} onValueChange={setNewColourFinish} options={finishOptions} />
          <Button type="submit" disabled={newColour.trim() === ''}>
            {t('prices.addColour')}
          </Button>
          <Button variant="danger" disabled={!selectedColour} onClick={() => selectedColour && setConfirming({ what: 'colour', row: selectedColour })}>
            {t('prices.delete')}
          </Button>
        </form>
        {addError.colour !== null && (
          <p className="field-error" role="alert">
            {addError.colour}
          </p>
        )}
        {colours.length > 0 && (
          <DataGrid
            label={t('prices.coloursGrid')}
            columns={colourColumns}
            rows={colours}
            rowKey={(c) => String(c.id)}
            selectedKey={colourId === null ? null : String(colourId)}
            onSelect={(k) => setColourId(Number(k))}
            onCommit={commitColour}
            className="prices-grid"
          />
        )}
      </div>
      <ConfirmDialog
        open={confirming !== null}
        onOpenChange={(o) => !o && setConfirming(null)}
        title={confirming?.what === 'colour' ? t('prices.deleteColourTitle') : t('prices.deleteFinishTitle')}
        body={
          confirming?.what === 'colour'
            ? t('prices.deleteColourBody', { name: confirming.row.name })
            : t('prices.deleteFinishBody', { name: confirming?.row.name ?? '' })
        }
        confirmLabel={t('prices.delete')}
        danger
        onConfirm={() => {
          if (confirming) void remove(confirming);
        }}
      />
    </section>
  );
}
