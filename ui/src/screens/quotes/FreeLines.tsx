// The project's free lines under the construction grid: extra work,
// materials or costs typed by hand, each added, edited, marked internal or
// deleted through the screen's line operations (which record each change in
// the screen's history), and the dialog that edits one line.
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { issueMessage } from '../../client/errors';
import type { LineView, Preview } from '../../client/quotes';
import { useT } from '../../i18n';
import { ArticlePicker, type Article } from '../../items/ArticlePicker';
import { useItems } from '../../items/itemsStore';
import { Alert, Button, FailureLine, ICON_SIZES, IconButton, Num, Switch, TextInput } from '../../widgets/controls';
import { Dialog } from '../../widgets/dialogs';
import { formOfLine, newLineForm, type LineForm } from './logic';

// Each resolves once the program took the change, or rejects with its error.
export type LineOps = {
  add: (form: LineForm) => Promise<void>;
  edit: (line: LineView, form: LineForm) => Promise<void>;
  remove: (line: LineView) => Promise<void>;
};

type Editing = { line: LineView | null } | null;

export function FreeLines({ lines, preview, ops }: { lines: LineView[]; preview: Preview | null; ops: LineOps }) {
  const { t } = useT();
  const [failure, setFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing>(null);

  const run = async (op: () => Promise<void>) => {
    try {
      await op();
      setFailure(null);
    } catch (e) {
      setFailure(issueMessage(e));
    }
  };

  const none = t('screens.none');
  const workshopLine = (id: number) => preview?.workshop.lines.find((w) => w.kind === 'free' && w.id === id);
  const total = (id: number) => preview?.lines.find((l) => l.kind === 'free' && l.id === id)?.total?.text ?? none;

  return (
    <section className="qs-free" aria-labelledby="qs-free-title">
      <div className="qs-free-head">
        <h3 id="qs-free-title">{t('screens.devis.free')}</h3>
        <Button size="sm" onClick={() => setEditing({ line: null })}>
          <Plus size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
          {t('screens.devis.lineAdd')}
        </Button>
      </div>
      {lines.length === 0 ? (
        <p className="muted">{t('screens.devis.freeEmpty')}</p>
      ) : (
        <table className="qs-table qs-free-table">
          <thead>
            <tr>
              <th scope="col">{t('screens.devis.lineLabel')}</th>
              <th scope="col" className="num">
                {t('screens.devis.lineQty')}
              </th>
              <th scope="col" className="num">
                {t('screens.devis.linePrice')}
              </th>
              <th scope="col" className="num">
                {t('screens.devis.lineCost')}
              </th>
              <th scope="col" className="num">
                {t('screens.devis.total')}
              </th>
              <th scope="col">{t('screens.devis.lineInternal')}</th>
              <th scope="col">
                <span className="visually-hidden">{t('screens.devis.rowActions')}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {lines.map((line) => {
              const basis = workshopLine(line.id)?.costBasis ?? null;
              return (
                <tr key={line.id}>
                  <th scope="row">{line.label}</th>
                  <td className="num">
                    <Num>{line.quantity}</Num> {line.unit}
                  </td>
                  <td className="num">
                    <Num>{line.unitPrice?.text ?? none}</Num>
                  </td>
                  <td className="num">
                    {line.unitCost ? (
                      <Num>{line.unitCost.text}</Num>
                    ) : basis !== null ? (
                      <span className="muted">
                        {t('screens.devis.costBasis', { basis: '' })}
                        <Num>{basis}</Num>
                      </span>
                    ) : (
                      none
                    )}
                  </td>
                  <td className="num">
                    <Num>{line.internal ? none : total(line.id)}</Num>
                  </td>
                  <td>
                    <input
                      type="checkbox"
                      checked={line.internal}
                      aria-label={t('screens.devis.lineInternal') + ': ' + line.label}
                      onChange={() => void run(() => ops.edit(line, { ...formOfLine(line), internal: !line.internal }))}
                    />
                  </td>
                  <td>
                    <div className="qs-row-actions">
                      <IconButton
                        size="sm"
                        icon={Pencil}
                        label={t('screens.devis.lineEdit') + ': ' + line.label}
                        onClick={() => setEditing({ line })}
                      />
                      <IconButton
                        size="sm"
                        icon={Trash2}
                        label={t('screens.delete') + ': ' + line.label}
                        onClick={() => void run(() => ops.remove(line))}
                      />
                    </div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {editing && (
        <LineDialog
          line={editing.line}
          onClose={() => setEditing(null)}
          onSave={async (form) => {
            await (editing.line ? ops.edit(editing.line, form) : ops.add(form));
            setFailure(null);
            setEditing(null);
          }}
        />
      )}
      {/* Under the lines, so that a refusal never moves the row under the
          pointer. */}
      {failure !== null && <Alert kind="danger">{failure}</Alert>}
    </section>
  );
}

function LineDialog({
  line,
  onClose,
  onSave,
}: {
  line: LineView | null;
  onClose: () => void;
  onSave: (form: LineForm) => Promise<void>;
}) {
  const { t } = useT();
  const [form, setForm] = useState<LineForm>(() => (line ? formOfLine(line) : newLineForm(t('screens.devis.unitDefault'))));
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const saving = useRef(false);
  const first = useRef<HTMLInputElement>(null);
  const { items } = useItems();
  const [chosen, setChosen] = useState<Article | null>(null);

  // The linked article as the picker shows it: the one just chosen, else the
  // line's own from the list.
  const known = items.find((i) => i.id === form.itemId);
  const article =
    form.itemId === null
      ? null
      : chosen && Number(chosen.id) === form.itemId
        ? chosen
        : { id: String(form.itemId), code: known?.code ?? '', name: known?.name ?? '' };

  const change = (patch: Partial<LineForm>) => {
    setForm((f) => ({ ...f, ...patch }));
    setFailure(null);
  };

  useEffect(() => first.current?.focus(), []);

  const save = async () => {
    if (saving.current || form.label.trim() === '') return;
    saving.current = true;
    setBusy(true);
    try {
      await onSave(form);
    } catch (e) {
      setFailure(issueMessage(e));
    }
    saving.current = false;
    setBusy(false);
  };

  const text = (key: keyof LineForm, label: string, extra: { hint?: string; ltr?: boolean } = {}) => (
    <TextInput
      label={label}
      hint={extra.hint}
      dir={extra.ltr ? 'ltr' : undefined}
      inputMode={extra.ltr ? 'decimal' : undefined}
      value={String(form[key])}
      onChange={(e) => change({ [key]: e.target.value })}
    />
  );

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={t(line ? 'screens.devis.lineEdit' : 'screens.devis.lineAdd')}
      initialFocus={first}
      className="qs-line-dialog"
      footer={
        <>
          <Button onClick={onClose}>{t('ui.cancel')}</Button>
          <Button variant="primary" loading={busy} disabled={form.label.trim() === ''} onClick={() => void save()}>
            {t('screens.devis.lineSave')}
          </Button>
        </>
      }
    >
      <form
        className="qs-line-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <TextInput
          ref={first}
          label={t('screens.devis.lineLabel')}
          required
          value={form.label}
          onChange={(e) => change({ label: e.target.value })}
        />
        <ArticlePicker
          label={t('screens.devis.lineArticle')}
          value={article}
          onChange={async (picked) => {
            setChosen(picked);
            setForm((f) => ({
              ...f,
              itemId: picked ? Number(picked.id) : null,
              label: picked && f.label.trim() === '' ? picked.name : f.label,
            }));
            setFailure(null);
            return null;
          }}
        />
        <div className="qs-line-pair">
          {text('quantity', t('screens.devis.lineQty'), { ltr: true })}
          {text('unit', t('screens.devis.lineUnit'))}
        </div>
        <div className="qs-line-pair">
          {text('unitPrice', t('screens.devis.linePrice'), { hint: t('screens.devis.linePriceHint'), ltr: true })}
          {text('unitCost', t('screens.devis.lineCost'), { hint: t('screens.devis.lineCostHint'), ltr: true })}
        </div>
        <Switch
          label={t('screens.devis.lineInternal')}
          hint={t('screens.devis.lineInternalHint')}
          checked={form.internal}
          onCheckedChange={(internal) => change({ internal })}
        />
        <FailureLine text={failure} />
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}
