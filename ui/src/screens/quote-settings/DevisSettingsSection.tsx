// The quote settings: VAT, pricing method, number prefix, the texts printed
// on every quote and what each line prints, saved by one button; the logo
// beside them acts at once. A load never replaces what the user is typing.
import { ImagePlus, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { callRead, callWrite } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import type { DevisSettings } from '../../client/quotes';
import { useT } from '../../i18n';
import { Alert, Button, Field, ICON_SIZES, Select, Switch, TextInput } from '../../widgets/controls';
import { useToasts } from '../../widgets/Toasts';
import {
  DEVIS_FIELDS,
  FIELD_OF_MEMBER,
  MEMBER_LABELS,
  METHOD_KINDS,
  TEXT_LIMIT,
  buildDevisSettings,
  storedDamaged,
  devisFieldOfError,
  emptyDevisForm,
  fillDevisForm,
  mergeDevisForm,
  salvageDevisSettings,
  valueHintKey,
  type DevisField,
  type DevisForm,
  type DevisMember,
  type MethodKind,
} from './devisForm';
import './quoteSettings.css';

const PREFIX_LIMIT = 6;

type Notice =
  | { key: 'settings.devis.loadFailed' | 'settings.devis.failed'; error: unknown }
  // The stored settings were refused and the form holds what of them reads.
  | { key: 'settings.devis.damaged'; reset: DevisMember[] }
  | null;

// The row the program keeps the settings in, which the page may read.
const SETTINGS_KEY = 'devis:settings';

// Under a field and its help: a line kept for its refusal, so that a
// message coming or going never moves the fields below or the save button.
function FieldError({ error }: { error: unknown }) {
  return (
    <div className="quote-settings__message">
      {error !== undefined && (
        <p className="field-error" role="alert">
          {issueMessage(error)}
        </p>
      )}
    </div>
  );
}

function TextArea(props: { setting: DevisField; label: string; help: string; error: unknown; value: string; onChange: (v: string) => void }) {
  const { setting, label, help, error, value, onChange } = props;
  return (
    <div className="quote-settings__field quote-settings__wide" data-setting={setting}>
      <Field label={label} hint={help}>
        {(names) => (
          <textarea
            {...names}
            className="input quote-settings__text"
            rows={3}
            dir="auto"
            maxLength={TEXT_LIMIT}
            value={value}
            onChange={(e) => onChange(e.target.value)}
          />
        )}
      </Field>
      <FieldError error={error} />
    </div>
  );
}

export function DevisSettingsSection() {
  const { t, lang } = useT();
  const { show } = useToasts();
  const fresh = useFresh();
  const [loaded, setLoaded] = useState(false);
  const [form, setForm] = useState<DevisForm>(emptyDevisForm);
  const [logo, setLogo] = useState<string | null>(null);
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<DevisField, unknown>>>({});
  const [notice, setNotice] = useState<Notice>(null);
  const [logoError, setLogoError] = useState<unknown>(undefined);
  const [saving, setSaving] = useState(false);
  const [logoBusy, setLogoBusy] = useState(false);
  // The fields edited since the form was last filled from the program.
  const edited = useRef(new Set<keyof DevisForm>());
  const logoLabel = useId();
  const formId = useId();
  const sectionRef = useRef<HTMLElement>(null);
  // Set by a save that met refusals: the first refused field is brought
  // into view once they are shown.
  const reveal = useRef(false);

  // Filled from the program: the fields being typed into are kept.
  const fill = useCallback(
    (settings: DevisSettings, keepEdits: boolean) => {
      const loadedForm = fillDevisForm(settings, lang);
      if (!keepEdits) edited.current.clear();
      const kept = new Set(edited.current);
      setForm((typed) => (kept.size ? mergeDevisForm(loadedForm, typed, kept) : loadedForm));
      setLoaded(true);
    },
    [lang],
  );

  // Again on a language change, so that the numbers take its decimal mark.
  useEffect(() => {
    fresh.renew('settings');
    const load = async () => {
      try {
        fill(await fresh(callRead('ws_devis_settings_get'), 'settings'), true);
        setNotice((n) => (n?.key === 'settings.devis.failed' ? n : null));
      } catch (error) {
        // Any failure but a bad stored row (the database busy or failing)
        // leaves saving off, so that defaults are never saved over settings
        // that were only out of reach.
        if (!storedDamaged(error)) {
          setNotice({ key: 'settings.devis.loadFailed', error });
          return;
        }
        // The stored row is bad: the form keeps what of it still reads and
        // is in bounds, the rest starts from the defaults, and saving is what
        // repairs the row.
        try {
          const stored = await fresh(callRead('kv_get', { key: SETTINGS_KEY }), 'settings');
          const { settings, reset } = salvageDevisSettings(stored, error);
          fill(settings, true);
          setNotice({ key: 'settings.devis.damaged', reset });
        } catch (unread) {
          setNotice({ key: 'settings.devis.loadFailed', error: unread });
        }
      }
    };
    void load();
  }, [fresh, fill]);

  useEffect(() => {
    if (!reveal.current) return;
    reveal.current = false;
    const first = DEVIS_FIELDS.find((f) => fieldErrors[f] !== undefined);
    // A method's refusal stands under its value field.
    const setting = first === 'method' ? 'value' : first;
    const field = sectionRef.current?.querySelector<HTMLElement>(`[data-setting="${setting}"]`);
    field?.scrollIntoView({ block: 'nearest' });
    field?.querySelector<HTMLElement>('input, textarea')?.focus({ preventScroll: true });
  }, [fieldErrors]);

  useEffect(() => {
    fresh(callRead('ws_devis_logo_get'), 'logo').then(
      (url) => setLogo(typeof url === 'string' ? url : null),
      () => setLogo(null),
    );
  }, [fresh]);

  const edit = (change: Partial<DevisForm>) => {
    const keys = Object.keys(change) as (keyof DevisForm)[];
    for (const key of keys) edited.current.add(key);
    setForm((f) => ({ ...f, ...change }));
    // A field's refusal goes as soon as the field changes; the others stay.
    const changed = new Set(keys.map((k) => FIELD_OF_MEMBER[k]));
    setFieldErrors((old) =>
      Object.keys(old).some((f) => changed.has(f as DevisField))
        ? Object.fromEntries(Object.entries(old).filter(([f]) => !changed.has(f as DevisField)))
        : old,
    );
  };

  const refuse = (errors: Partial<Record<DevisField, unknown>>) => {
    reveal.current = true;
    setFieldErrors(errors);
  };

  const chooseMethod = (kind: MethodKind) => {
    edit({ methodKind: kind, valueText: '' });
    setFieldErrors(({ method: _dropped, ...rest }) => rest);
  };

  const save = async () => {
    if (saving || !loaded) return;
    setFieldErrors({});
    setNotice(null);
    const built = buildDevisSettings(form, lang);
    if ('unreadable' in built) {
      refuse(Object.fromEntries(built.unreadable.map((field) => [field, { code: 'E_DEVIS_SETTING', params: { field } }])));
      return;
    }
    setSaving(true);
    // Loads asked before this save would bring back what it replaces.
    fresh.renew('settings');
    try {
      fill(await fresh(callWrite('ws_devis_settings_set', { settings: built.settings })), false);
      show({ kind: 'success', message: t('settings.devis.saved') });
    } catch (e) {
      const field = devisFieldOfError(e);
      if (field) refuse({ [field]: e });
      else setNotice({ key: 'settings.devis.failed', error: e });
    }
    setSaving(false);
  };

  const logoAction = async (run: () => Promise<void>) => {
    if (logoBusy) return;
    setLogoBusy(true);
    setLogoError(undefined);
    try {
      await run();
    } catch (e) {
      setLogoError(e);
    }
    setLogoBusy(false);
  };
  const pickLogo = () =>
    logoAction(async () => {
      const url = await fresh(callWrite('ws_devis_logo_pick'), 'logo');
      if (typeof url === 'string') setLogo(url);
    });
  const clearLogo = () =>
    logoAction(async () => {
      await fresh(callWrite('ws_devis_logo_clear'), 'logo');
      setLogo(null);
    });

  const valued = form.methodKind === 'coefficient' || form.methodKind === 'markup';
  const error = (field: DevisField) => <FieldError error={fieldErrors[field]} />;
  const noticeText = notice !== null && 'error' in notice && t(notice.key, { error: issueMessage(notice.error) });

  return (
    <section ref={sectionRef} className="settings-section quote-settings" id="set-devis">
      <h3 className="settings-subheading">{t('settings.devis.title')}</h3>
      <p className="muted quote-settings__hint">{t('settings.devis.hint')}</p>
      {notice?.key === 'settings.devis.loadFailed' && <Alert kind="danger">{noticeText}</Alert>}
      {notice?.key === 'settings.devis.damaged' && (
        <Alert kind="warning">
          {t('settings.devis.damaged')}
          {notice.reset.length > 0 &&
            ' ' +
              t('settings.devis.resetFields', {
                fields: new Intl.ListFormat(lang, { type: 'conjunction' }).format(notice.reset.map((m) => t(MEMBER_LABELS[m]))),
              })}
        </Alert>
      )}
      {/* The typed fields only: Enter in one saves; the switches and the
          logo are controls of their own, outside the form. */}
      <form
        id={formId}
        className="quote-settings__grid"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div className="quote-settings__field" data-setting="vat">
          <TextInput
            label={t('settings.devis.vat')}
            hint={t('settings.devis.vatHelp')}
            dir="ltr"
            inputMode="decimal"
            autoComplete="off"
            spellCheck={false}
            value={form.vatText}
            onChange={(e) => edit({ vatText: e.target.value })}
          />
          {error('vat')}
        </div>
        <div className="quote-settings__field" data-setting="prefix">
          <TextInput
            label={t('settings.devis.prefix')}
            hint={t('settings.devis.prefixHelp')}
            dir="ltr"
            autoComplete="off"
            spellCheck={false}
            maxLength={PREFIX_LIMIT}
            value={form.prefix}
            onChange={(e) => edit({ prefix: e.target.value })}
          />
          {error('prefix')}
        </div>
        <div className="quote-settings__field" data-setting="method">
          <Select
            label={t('settings.devis.method')}
            value={form.methodKind}
            options={METHOD_KINDS.map((kind) => ({ value: kind, label: t('settings.devis.methods.' + kind) }))}
            onValueChange={(v) => chooseMethod(v as MethodKind)}
          />
        </div>
        <div className="quote-settings__field" data-setting="value">
          {valued ? (
            <TextInput
              key={form.methodKind}
              label={t('settings.devis.' + form.methodKind)}
              hint={t(valueHintKey(form, lang))}
              dir="ltr"
              inputMode="decimal"
              autoComplete="off"
              spellCheck={false}
              value={form.valueText}
              onChange={(e) => edit({ valueText: e.target.value })}
            />
          ) : (
            <p className="muted quote-settings__rates-note">{t('settings.devis.ratesNote')}</p>
          )}
          {error('method')}
        </div>
        <TextArea
          setting="header"
          label={t('settings.devis.header')}
          help={t('settings.devis.headerHelp')}
          error={fieldErrors.header}
          value={form.header}
          onChange={(header) => edit({ header })}
        />
        <TextArea
          setting="footer"
          label={t('settings.devis.footer')}
          help={t('settings.devis.footerHelp')}
          error={fieldErrors.footer}
          value={form.footer}
          onChange={(footer) => edit({ footer })}
        />
      </form>
      <div className="quote-settings__grid">
        <Switch
          label={t('settings.devis.showDrawing')}
          checked={form.showDrawing}
          onCheckedChange={(showDrawing) => edit({ showDrawing })}
        />
        <Switch
          label={t('settings.devis.showComponents')}
          checked={form.showComponents}
          onCheckedChange={(showComponents) => edit({ showComponents })}
        />
        <div className="quote-settings__wide quote-settings__logo" role="group" aria-labelledby={logoLabel}>
          <div className="quote-settings__logo-text">
            <span id={logoLabel} className="field-label">
              {t('settings.devis.logo')}
            </span>
            <span className="field-hint">{t('settings.devis.logoHelp')}</span>
          </div>
          {logo !== null ? (
            <img className="quote-settings__logo-preview" src={logo} alt={t('settings.devis.logoAlt')} />
          ) : (
            <span className="muted quote-settings__logo-none">{t('settings.devis.logoNone')}</span>
          )}
          <div className="quote-settings__logo-actions">
            <Button size="sm" loading={logoBusy} onClick={() => void pickLogo()}>
              <ImagePlus size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
              {t(logo !== null ? 'settings.devis.logoReplace' : 'settings.devis.logoChoose')}
            </Button>
            <Button size="sm" variant="ghost" disabled={logo === null || logoBusy} onClick={() => void clearLogo()}>
              <Trash2 size={ICON_SIZES.sm} strokeWidth={1.5} aria-hidden />
              {t('settings.devis.logoRemove')}
            </Button>
          </div>
        </div>
        {logoError !== undefined && (
          <div className="quote-settings__wide">
            <Alert kind="danger">{issueMessage(logoError)}</Alert>
          </div>
        )}
      </div>
      {/* A failed save is told beside its button, where the user looks,
          rather than above the fields. */}
      <div className="form-actions quote-settings__actions">
        <Button variant="primary" type="submit" form={formId} loading={saving} disabled={!loaded}>
          {t('settings.devis.save')}
        </Button>
        {notice?.key === 'settings.devis.failed' && (
          <p className="field-error quote-settings__failed" role="alert">
            {noticeText}
          </p>
        )}
      </div>
    </section>
  );
}
