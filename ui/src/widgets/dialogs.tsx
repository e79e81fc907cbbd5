// Modal dialogs: the plain dialog, the confirmation before a destructive
// action, and the small form that creates a named record.
import * as RadixDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent, type ReactNode, type RefObject } from 'react';
import { issueMessage } from '../client/errors';
import { useT } from '../i18n';
import { Alert, Button, ICON_SIZES, TextInput } from './controls';
import { useSubmission } from './useSubmission';
import './widgets.css';

export type DialogProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  role?: 'dialog' | 'alertdialog';
  initialFocus?: RefObject<HTMLElement | null>;
  className?: string;
};

export function Dialog({
  open,
  onOpenChange,
  title,
  description,
  children,
  footer,
  role = 'dialog',
  initialFocus,
  className,
}: DialogProps) {
  const { t } = useT();
  // The element that had the focus before the dialog opened.
  const remembered = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (open) remembered.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  }, [open]);

  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="overlay" />
        <RadixDialog.Content
          role={role}
          className={`dialog widget-dialog ${className ?? ''}`}
          {...(description === undefined ? { 'aria-describedby': undefined } : {})}
          onOpenAutoFocus={(e) => {
            if (!initialFocus?.current) return;
            e.preventDefault();
            initialFocus.current.focus();
          }}
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            const active = document.activeElement;
            if (active && active !== document.body) return;
            const back = remembered.current;
            if (back?.isConnected) back.focus();
          }}
        >
          <RadixDialog.Title className="dialog-title">{title}</RadixDialog.Title>
          {description !== undefined && (
            <RadixDialog.Description className="dialog-description">{description}</RadixDialog.Description>
          )}
          {children !== undefined && <div className="dialog-body">{children}</div>}
          {footer !== undefined && <div className="dialog-footer">{footer}</div>}
          <RadixDialog.Close className="dialog-close" aria-label={t('ui.close')}>
            <X size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
          </RadixDialog.Close>
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

export type ConfirmDialogProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  body: ReactNode;
  confirmLabel: string;
  danger?: boolean;
  onConfirm: () => void;
  // What the choice rests on, under the body (facts, a warning).
  children?: ReactNode;
};

export function ConfirmDialog({ open, onOpenChange, title, body, confirmLabel, danger, onConfirm, children }: ConfirmDialogProps) {
  const { t } = useT();
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      role="alertdialog"
      title={title}
      description={body}
      initialFocus={cancel}
      children={children}
      footer={
        <>
          <Button ref={cancel} onClick={() => onOpenChange(false)}>
            {t('ui.cancel')}
          </Button>
          <Button
            variant={danger ? 'danger-fill' : 'primary'}
            onClick={() => {
              onConfirm();
              onOpenChange(false);
            }}
          >
            {confirmLabel}
          </Button>
        </>
      }
    />
  );
}

export type FormField = { key: string; label: string; hint?: string; ltr?: boolean };

export type FormDialogProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  fields: FormField[];
  // Resolves when done (the caller closes the dialog); rejects with the failure.
  onSubmit: (values: Record<string, string>) => Promise<unknown>;
};

export function FormDialog({ open, onOpenChange, title, fields, onSubmit }: FormDialogProps) {
  const { t } = useT();
  const [values, setValues] = useState<Record<string, string>>({});
  const { busy, failure, clearFailure, submit: send } = useSubmission(() => onSubmit({ ...values }));
  const first = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setValues({});
    clearFailure();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const named = (values.name ?? '').trim() !== '';

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (named) await send();
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      initialFocus={first}
      footer={
        <>
          <Button onClick={() => onOpenChange(false)}>{t('ui.cancel')}</Button>
          <Button variant="primary" type="submit" form="form-dialog" disabled={!named} loading={busy}>
            {t('screens.create')}
          </Button>
        </>
      }
    >
      <form id="form-dialog" className="form-dialog" onSubmit={submit} noValidate>
        {fields.map((field, i) => (
          <TextInput
            key={field.key}
            ref={i === 0 ? first : undefined}
            label={field.label}
            hint={i === 0 ? t('screens.required') : field.hint}
            required={i === 0}
            autoComplete="off"
            dir={field.ltr ? 'ltr' : undefined}
            value={values[field.key] ?? ''}
            onChange={(e) => {
              const text = e.target.value;
              setValues((v) => ({ ...v, [field.key]: text }));
            }}
          />
        ))}
        {failure !== null && <Alert kind="danger">{t('screens.failed', { error: issueMessage(failure) })}</Alert>}
      </form>
    </Dialog>
  );
}
