// Adds an offcut by hand: a profile article chosen among the workshop's
// articles, a colour and a length as typed (the program reads and trims them).
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { wsStockAdd } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useT } from '../../i18n';
import { Alert, Button, TextInput } from '../../widgets/controls';
import { Dialog } from '../../widgets/dialogs';
import { useSubmission } from '../../widgets/useSubmission';
import { ArticlePicker, type Article } from '../../items/ArticlePicker';
import type { OffcutView } from '../../client/stock';

export type AddOffcutDialogProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onAdded: (offcut: OffcutView) => void;
};

export function AddOffcutDialog({ open, onOpenChange, onAdded }: AddOffcutDialogProps) {
  const { t } = useT();
  const [article, setArticle] = useState<Article | null>(null);
  const [colour, setColour] = useState('');
  const [length, setLength] = useState('');
  const first = useRef<HTMLInputElement>(null);
  const { busy, failure, clearFailure, submit: send } = useSubmission(async () => {
    const added = await wsStockAdd(Number(article!.id), colour, length);
    onOpenChange(false);
    onAdded(added);
  });

  useEffect(() => {
    if (!open) return;
    setArticle(null);
    setColour('');
    setLength('');
    clearFailure();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const ready = article !== null && length.trim() !== '';

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (ready) await send();
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('screens.stock.newTitle')}
      initialFocus={first}
      footer={
        <>
          <Button onClick={() => onOpenChange(false)}>{t('ui.cancel')}</Button>
          <Button variant="primary" type="submit" form="add-offcut" disabled={!ready} loading={busy}>
            {t('screens.stock.add')}
          </Button>
        </>
      }
    >
      <form id="add-offcut" className="form-dialog" onSubmit={submit} noValidate>
        <ArticlePicker
          label={t('screens.stock.article')}
          kind="profile"
          inputRef={first}
          value={article}
          onChange={async (a) => {
            setArticle(a);
            return null;
          }}
        />
        <TextInput
          label={t('screens.stock.colour')}
          hint={t('screens.stock.colourHint')}
          autoComplete="off"
          value={colour}
          onChange={(e) => setColour(e.target.value)}
        />
        <TextInput
          label={t('screens.stock.length')}
          hint={t('screens.stock.lengthHint')}
          required
          dir="ltr"
          autoComplete="off"
          value={length}
          onChange={(e) => setLength(e.target.value)}
        />
        {failure !== null && <Alert kind="danger">{t('screens.failed', { error: issueMessage(failure, article ? { id: article.id } : undefined) })}</Alert>}
      </form>
    </Dialog>
  );
}
