// Creates one article with its price for all finishes without leaving the
// screen: shown over any screen while a quick-add request is set.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { issueMessage } from '../client/errors';
import { useFresh } from '../client/fresh';
import { itemsQuickAdd } from '../client/pricing';
import { useT } from '../i18n';
import { uiStore } from '../client/uiStore';
import { Button, FailureLine, Select, TextInput } from '../widgets/controls';
import { Dialog } from '../widgets/dialogs';
import { useToasts } from '../widgets/Toasts';
import { closeQuickAdd, itemsChanged, useQuickAddRequest, type QuickAddRequest } from './itemsStore';

export const QUICK_KINDS = ['profile', 'accessory', 'gasket', 'glass', 'other'] as const;
export const UNITS = ['m', 'bar', 'kg', 'piece', 'm2', 'pack'] as const;
export const DEFAULT_UNITS: Record<string, string> = { profile: 'm', accessory: 'piece', gasket: 'm', glass: 'm2', other: 'piece' };
const SUPPLIER_KEY = 'quickAddSupplier';

// The bar lengths typed for a profile: the parts between ";", trimmed, the
// empty ones dropped.
export function splitBarLengths(text: string): string[] {
  return text
    .split(';')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

type Values = { kind: string; code: string; name: string; supplier: string; unit: string | null; price: string; bars: string };

function QuickAddForm({ request }: { request: QuickAddRequest }) {
  const { t, lang } = useT();
  const { show } = useToasts();
  const fresh = useFresh();
  const [v, setV] = useState<Values>(() => ({
    kind: request.kind && QUICK_KINDS.includes(request.kind as never) ? request.kind : 'profile',
    code: request.code ?? '',
    name: '',
    supplier: '',
    unit: null,
    price: '',
    bars: '',
  }));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const typedSupplier = useRef(false);
  const codeRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    fresh(uiStore.get(SUPPLIER_KEY)).then(
      (stored) => {
        if (stored && !typedSupplier.current) setV((old) => (old.supplier === '' ? { ...old, supplier: stored } : old));
      },
      () => undefined,
    );
  }, [fresh]);

  const change = (patch: Partial<Values>) => {
    setV((old) => ({ ...old, ...patch }));
    setError(null);
  };
  const ready = v.code.trim() !== '' && v.name.trim() !== '';

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!ready || sending.current) return;
    sending.current = true;
    setBusy(true);
    try {
      const id = await itemsQuickAdd({
        kind: v.kind,
        code: v.code,
        name: v.name,
        supplier: v.supplier,
        unit: v.unit,
        price: v.price.trim() === '' ? null : v.price.trim(),
        lang,
        barLengths: v.kind === 'profile' ? splitBarLengths(v.bars) : [],
      });
      const code = v.code.trim();
      uiStore.set(SUPPLIER_KEY, v.supplier.trim()).catch(() => undefined);
      itemsChanged();
      show({ kind: 'success', message: t('items.quick.created', { code }) });
      request.onCreated?.(id, code);
      closeQuickAdd();
    } catch (failure) {
      if (fresh.shown()) setError(issueMessage(failure));
    } finally {
      sending.current = false;
      if (fresh.shown()) setBusy(false);
    }
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && closeQuickAdd()}
      title={t('items.quick.title')}
      initialFocus={codeRef}
      footer={
        <>
          <Button onClick={() => closeQuickAdd()}>{t('ui.cancel')}</Button>
          <Button variant="primary" type="submit" form="quick-add" disabled={!ready} loading={busy}>
            {t('items.quick.save')}
          </Button>
        </>
      }
    >
    <form id="quick-add" className="form-dialog" onSubmit={submit} noValidate>
      <Select
        label={t('items.kind')}
        value={v.kind}
        onValueChange={(kind) => change({ kind, unit: null })}
        options={QUICK_KINDS.map((k) => ({ value: k, label: t('items.kinds.' + k) }))}
      />
      <TextInput
        label={t('items.code')}
        required
        dir="ltr"
        autoComplete="off"
        ref={codeRef}
        value={v.code}
        onChange={(e) => change({ code: e.target.value })}
      />
      <TextInput label={t('items.name')} required autoComplete="off" value={v.name} onChange={(e) => change({ name: e.target.value })} />
      <TextInput
        label={t('items.supplier')}
        autoComplete="off"
        value={v.supplier}
        onChange={(e) => {
          typedSupplier.current = true;
          change({ supplier: e.target.value });
        }}
      />
      <Select
        label={t('items.unit')}
        value={v.unit ?? DEFAULT_UNITS[v.kind]}
        onValueChange={(unit) => change({ unit })}
        options={UNITS.map((u) => ({ value: u, label: t('items.units.' + u) }))}
      />
      <TextInput
        label={t('items.quick.price')}
        hint={t('items.quick.priceHint')}
        dir="ltr"
        inputMode="decimal"
        autoComplete="off"
        value={v.price}
        onChange={(e) => change({ price: e.target.value })}
      />
      {v.kind === 'profile' && (
        <TextInput
          label={t('items.bars')}
          hint={t('items.quick.barsHint')}
          dir="ltr"
          autoComplete="off"
          value={v.bars}
          onChange={(e) => change({ bars: e.target.value })}
        />
      )}
      <FailureLine text={error} />
    </form>
    </Dialog>
  );
}

// A form of its own for every request, so each starts from its own values.
const serials = new WeakMap<QuickAddRequest, number>();
let nextSerial = 0;
function serialOf(request: QuickAddRequest): number {
  let n = serials.get(request);
  if (n === undefined) serials.set(request, (n = ++nextSerial));
  return n;
}

// Mounted once in the shell.
export function QuickAddDialog() {
  const request = useQuickAddRequest();
  return request ? <QuickAddForm key={serialOf(request)} request={request} /> : null;
}
