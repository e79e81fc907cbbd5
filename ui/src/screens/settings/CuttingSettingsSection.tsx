// The four cutting settings (kerf, trims, shortest offcut kept). Nothing is
// set until the workshop sets it; after a save the fields show what was
// stored, in its normalised form.
import { useCallback, useEffect, useState } from 'react';
import { wsGetCuttingSettings, wsSetCuttingSettings } from '../../client/client';
import { errorText, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { Alert, Button, FailureLine, TextInput } from '../../widgets/controls';
import { useToasts } from '../../widgets/Toasts';
import {
  CUTTING_ROWS,
  emptyCuttingTexts,
  fieldOfError,
  fillCuttingTexts,
  type CuttingKey,
  type CuttingTexts,
} from './cuttingSettings';

type General = { key: 'settings.cuttingLoadFailed' | 'settings.cuttingFailed'; error: unknown } | null;

export function CuttingSettingsSection() {
  const { t, lang } = useT();
  const { show } = useToasts();
  const desktop = isDesktopShell();
  const [texts, setTexts] = useState<CuttingTexts>(emptyCuttingTexts);
  // The refused setting with its refusal: the program answers the first alone.
  const [refusal, setRefusal] = useState<{ key: CuttingKey; error: unknown } | null>(null);
  const [general, setGeneral] = useState<General>(null);
  const [busy, setBusy] = useState(false);
  const fresh = useFresh();

  const load = useCallback(async () => {
    try {
      setTexts(fillCuttingTexts(await fresh(wsGetCuttingSettings()), lang));
    } catch (e) {
      setGeneral({ key: 'settings.cuttingLoadFailed', error: e });
    }
  }, [fresh, lang]);

  useEffect(() => {
    if (desktop) void load();
    // Once when shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const save = async () => {
    if (busy || !desktop) return;
    setBusy(true);
    setRefusal(null);
    setGeneral(null);
    try {
      setTexts(fillCuttingTexts(await fresh(wsSetCuttingSettings({ ...texts })), lang));
      show({ kind: 'success', message: t('settings.cuttingSaved') });
    } catch (e) {
      const field = fieldOfError(e);
      if (field) setRefusal({ key: field, error: e });
      else setGeneral({ key: 'settings.cuttingFailed', error: e });
    }
    // Reached only while the screen is shown.
    setBusy(false);
  };

  return (
    <div className="cutting-settings" id="set-cutting">
      <h3 className="settings-subheading">{t('settings.cutting')}</h3>
      <p className="muted">{t('settings.cuttingHint')}</p>
      {general !== null && (
        <Alert kind="danger">
          {t(general.key, {
            error: general.key === 'settings.cuttingLoadFailed' ? errorText(general.error) : issueMessage(general.error),
          })}
        </Alert>
      )}
      <form
        className="cutting-settings-grid"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        {CUTTING_ROWS.map((row) => (
          <div key={row.key} className="cutting-setting" data-setting={row.key}>
            <TextInput
              label={t(row.label)}
              hint={t(row.hint)}
              dir="ltr"
              autoComplete="off"
              spellCheck={false}
              value={texts[row.member]}
              onChange={(e) => {
                const text = e.target.value;
                setTexts((s) => ({ ...s, [row.member]: text }));
                // A refusal is about the text it refused: it goes when that text changes.
                setRefusal((r) => (r?.key === row.key ? null : r));
              }}
            />
            <FailureLine text={refusal?.key === row.key ? issueMessage(refusal.error) : null} />
          </div>
        ))}
        <div className="form-actions">
          <Button variant="primary" type="submit" loading={busy} disabled={!desktop}>
            {t('settings.cuttingSave')}
          </Button>
        </div>
      </form>
    </div>
  );
}
