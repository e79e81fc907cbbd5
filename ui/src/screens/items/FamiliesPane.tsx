// The price families beside the articles: a filter (the selected row), edited
// in place, created in a small dialog and deleted after a confirmation.
import { FolderTree } from 'lucide-react';
import { useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import type { FamilyInput, FamilyView } from '../../client/articles';
import { issueMessage } from '../../client/errors';
import { familiesCreate, familiesDelete, familiesUpdate } from '../../client/pricing';
import { useT } from '../../i18n';
import { inTextField } from '../../shell/keys';
import { Alert, Button, EmptyState, FailureLine, Num, TextInput } from '../../widgets/controls';
import { ConfirmDialog, Dialog } from '../../widgets/dialogs';
import { DataGrid, type GridColumn } from '../../widgets/grid/DataGrid';
import { useSubmission } from '../../widgets/useSubmission';

export type FamiliesPaneProps = {
  families: FamilyView[];
  onFamilies: (families: FamilyView[]) => void;
  selected: number | null;
  onSelect: (id: number | null) => void;
  // The articles show family names: read them again after every change.
  onChanged: () => void;
};

type NewFamily = { name: string; supplier: string; discount: string; surcharge: string };
const EMPTY: NewFamily = { name: '', supplier: '', discount: '', surcharge: '' };

function NewFamilyDialog({
  open,
  onOpenChange,
  onCreated,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onCreated: (families: FamilyView[]) => void;
}) {
  const { t, lang } = useT();
  // Kept when the dialog is closed without creating.
  const [values, setValues] = useState<NewFamily>(EMPTY);
  const first = useRef<HTMLInputElement>(null);
  const { busy, failure, clearFailure, submit: send } = useSubmission(async () => {
    const answer = await familiesCreate({ ...values, lang });
    setValues(EMPTY);
    onCreated(answer);
    onOpenChange(false);
  });
  const named = values.name.trim() !== '';
  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (named) await send();
  };
  const field = (key: keyof NewFamily, label: string, extra: { hint?: string; ltr?: boolean; required?: boolean } = {}) => (
    <TextInput
      ref={key === 'name' ? first : undefined}
      label={label}
      hint={extra.hint}
      required={extra.required}
      dir={extra.ltr ? 'ltr' : undefined}
      autoComplete="off"
      value={values[key]}
      onChange={(e) => {
        const text = e.target.value;
        setValues((v) => ({ ...v, [key]: text }));
        clearFailure();
      }}
    />
  );
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('items.families.newTitle')}
      initialFocus={first}
      footer={
        <>
          <Button onClick={() => onOpenChange(false)}>{t('ui.cancel')}</Button>
          <Button variant="primary" type="submit" form="new-family" disabled={!named} loading={busy}>
            {t('items.families.create')}
          </Button>
        </>
      }
    >
      <form id="new-family" className="form-dialog" onSubmit={submit} noValidate>
        {field('name', t('items.name'), { required: true })}
        {field('supplier', t('items.supplier'))}
        {field('discount', t('items.families.discount'), { hint: t('items.families.percentHint'), ltr: true })}
        {field('surcharge', t('items.families.surcharge'), { ltr: true })}
        <FailureLine text={failure === null ? null : issueMessage(failure)} />
      </form>
    </Dialog>
  );
}

export function FamiliesPane({ families, onFamilies, selected, onSelect, onChanged }: FamiliesPaneProps) {
  const { t, lang } = useT();
  const [creating, setCreating] = useState(false);
  const [confirming, setConfirming] = useState<FamilyView | null>(null);
  const [error, setError] = useState<string | null>(null);
  const current = families.find((f) => f.id === selected) ?? null;

  const commit = async (key: string, columnId: string, value: string): Promise<string | null> => {
    const family = families.find((f) => String(f.id) === key);
    if (!family) return null;
    const input: FamilyInput = {
      supplier: family.supplier,
      name: family.name,
      discount: family.discount,
      surcharge: family.surcharge,
      lang,
      [columnId]: value.trim(),
    };
    try {
      onFamilies(await familiesUpdate(family.id, input));
    } catch (e) {
      return issueMessage(e, { id: String(family.id) });
    }
    setError(null);
    onChanged();
    return null;
  };

  const remove = async (family: FamilyView) => {
    try {
      onFamilies(await familiesDelete(family.id, lang));
    } catch (e) {
      setError(issueMessage(e, { id: String(family.id) }));
      return;
    }
    if (selected === family.id) onSelect(null);
    setError(null);
    onChanged();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Delete' || e.ctrlKey || e.altKey || e.metaKey || inTextField(e.target) || !current) return;
    e.preventDefault();
    setConfirming(current);
  };

  const columns: GridColumn<FamilyView>[] = [
    { id: 'name', header: t('items.name'), cell: (f) => f.name, edit: { kind: 'text' } },
    {
      id: 'supplier',
      header: t('items.supplier'),
      width: 72,
      cell: (f) => (f.supplier === '' ? '—' : f.supplier),
      edit: { kind: 'text', text: (f) => f.supplier },
    },
    ...(['discount', 'surcharge'] as const).map(
      (key): GridColumn<FamilyView> => ({
        id: key,
        header: t('items.families.' + key),
        width: key === 'discount' ? 62 : 76,
        numeric: true,
        ltr: true,
        // Isolated, so that "10 %" keeps its order in a right-to-left page.
        cell: (f) => <Num>{f[key]}</Num>,
        edit: { kind: 'text', text: (f) => f[key] },
      }),
    ),
  ];

  return (
    <div className="families-pane" onKeyDown={onKeyDown}>
      <div className="families-bar">
        <Button size="sm" onClick={() => setCreating(true)}>
          {t('items.families.new')}
        </Button>
        <Button size="sm" variant="ghost" disabled={selected === null} onClick={() => onSelect(null)}>
          {t('items.families.all')}
        </Button>
        <Button size="sm" variant="ghost" disabled={!current} onClick={() => current && setConfirming(current)}>
          {t('items.families.delete')}
        </Button>
      </div>
      {error !== null && <Alert kind="danger">{error}</Alert>}
      {families.length > 0 ? (
        <DataGrid
          label={t('items.families.grid')}
          columns={columns}
          rows={families}
          rowKey={(f) => String(f.id)}
          selectedKey={selected === null ? null : String(selected)}
          onSelect={(k) => onSelect(Number(k))}
          onCommit={commit}
          className="families-grid"
        />
      ) : (
        <EmptyState compact icon={FolderTree} title={t('items.families.emptyTitle')} body={t('items.families.emptyBody')} />
      )}
      <NewFamilyDialog
        open={creating}
        onOpenChange={setCreating}
        onCreated={(answer) => {
          onFamilies(answer);
          setError(null);
          onChanged();
        }}
      />
      <ConfirmDialog
        open={confirming !== null}
        onOpenChange={(o) => !o && setConfirming(null)}
        title={t('items.families.deleteTitle')}
        body={t('items.families.deleteBody', { name: confirming?.name ?? '' })}
        confirmLabel={t('items.families.delete')}
        danger
        onConfirm={() => {
          if (confirming) void remove(confirming);
        }}
      />
    </div>
  );
}
