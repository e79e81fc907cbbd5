// The edit form of one customer or one project: four texts, Enter in a field
// submits, a failure shows under the fields and keeps what was typed.
import { useRef, useState, type FormEvent } from 'react';
import { issueMessage } from '../../client/errors';
import { useT } from '../../i18n';
import { Alert, Button, TextInput } from '../../widgets/controls';
import { useToasts } from '../../widgets/Toasts';
import { named, type Texts } from '../records';

export type RecordField = { key: string; label: string; required?: boolean; ltr?: boolean; hint?: string };

type Props = {
  label?: string;
  fields: RecordField[];
  initial: Texts;
  saveLabel: string;
  savedMessage: string;
  save: (texts: Texts) => Promise<unknown>;
  onSaved: () => void;
};

export function RecordForm({ label, fields, initial, saveLabel, savedMessage, save, onSaved }: Props) {
  const { t } = useT();
  const { show } = useToasts();
  const [texts, setTexts] = useState<Texts>(initial);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!named(texts) || running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await save(texts);
      setFailure(null);
      show({ kind: 'success', message: savedMessage });
      onSaved();
    } catch (error) {
      setFailure(issueMessage(error));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <form className="record-form" aria-label={label} onSubmit={submit} noValidate>
      {fields.map((f) => (
        <TextInput
          key={f.key}
          label={f.label}
          hint={f.hint}
          required={f.required}
          autoComplete="off"
          dir={f.ltr ? 'ltr' : undefined}
          value={texts[f.key] ?? ''}
          onChange={(e) => {
            const text = e.target.value;
            setTexts((v) => ({ ...v, [f.key]: text }));
          }}
        />
      ))}
      {failure !== null && <Alert kind="danger">{t('screens.failed', { error: failure })}</Alert>}
      <div className="form-actions">
        <Button variant="primary" type="submit" disabled={!named(texts)} loading={busy}>
          {saveLabel}
        </Button>
      </div>
    </form>
  );
}
