// The workshop rounding: a mode and an increment for each length kind,
// saved together as the one list that replaces the stored rounding.
//
// Saving stays off until the stored rounding has been read: after a failed
// read the fields show "not set" only because nothing is known, and saving
// them would wipe what is stored. The user reads it again instead.
import { useCallback, useEffect, useState } from 'react';
import { wsGetRounding, wsSetRounding } from '../../client/client';
import { errorText, issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { Alert, Button, Select, TextInput } from '../../widgets/controls';
import { useToasts } from '../../widgets/Toasts';
import {
  ROUNDING_KINDS,
  ROUNDING_MODES,
  emptyRounding,
  fillRounding,
  placeRoundingError,
  roundingToSend,
  type RoundingKind,
  type RoundingMode,
  type RoundingState,
} from './rounding';

// Failures are kept as they came and worded at render, in the language of
// the moment.
type KindErrors = Partial<Record<RoundingKind, unknown>>;
type General = { key: 'settings.roundingLoadFailed' | 'settings.roundingFailed'; error: unknown } | null;

export function RoundingSection() {
  const { t } = useT();
  const { show } = useToasts();
  const desktop = isDesktopShell();
  const [state, setState] = useState<RoundingState>(emptyRounding);
  const [errors, setErrors] = useState<KindErrors>({});
  const [general, setGeneral] = useState<General>(null);
  const [busy, setBusy] = useState(false);
  // Whether the stored rounding is known: only then may a save replace it.
  const [known, setKnown] = useState(false);
  const fresh = useFresh();

  const load = useCallback(async () => {
    setGeneral(null);
    try {
      setState(fillRounding(await fresh(wsGetRounding())));
      setKnown(true);
    } catch (e) {
      setGeneral({ key: 'settings.roundingLoadFailed', error: e });
    }
  }, [fresh]);

  useEffect(() => {
    if (desktop) void load();
    // Once at mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const save = async () => {
    if (busy || !known) return;
    setBusy(true);
    setErrors({});
    setGeneral(null);
    try {
      setState(fillRounding(await fresh(wsSetRounding(roundingToSend(state)))));
      show({ kind: 'success', message: t('settings.roundingSaved') });
    } catch (e) {
      const kind = placeRoundingError(e, state);
      if (kind) setErrors({ [kind]: e });
      else setGeneral({ key: 'settings.roundingFailed', error: e });
    }
    // Reached only while the screen is shown.
    setBusy(false);
  };

  const set = (kind: RoundingKind, change: Partial<RoundingState[RoundingKind]>) =>
    setState((s) => ({ ...s, [kind]: { ...s[kind], ...change } }));

  const modeOptions = [
    { value: 'none', label: t('settings.roundingNotSet') },
    ...ROUNDING_MODES.map((m) => ({ value: m, label: t('rounding.mode.' + m) })),
  ];

  return (
    <div className="rounding-section">
      <p className="muted">{t('settings.workshopHint')}</p>
      {general !== null && (
        <Alert kind="danger">
          {t(general.key, {
            error: general.key === 'settings.roundingLoadFailed' ? errorText(general.error) : issueMessage(general.error),
          })}
          {!known && desktop && (
            <>
              <span className="para">{t('settings.roundingSaveBlocked')}</span>
              <Button size="sm" onClick={() => void load()}>
                {t('settings.roundingRetry')}
              </Button>
            </>
          )}
        </Alert>
      )}
      {ROUNDING_KINDS.map((kind) => {
        const name = t('rounding.kind.' + kind);
        return (
          <div key={kind} className="rounding-kind" role="group" aria-label={name} data-kind={kind}>
            <div className="rounding-columns">
              <Select
                label={t('settings.roundingMode', { kind: name })}
                value={state[kind].mode}
                options={modeOptions}
                onValueChange={(v) => set(kind, { mode: v as RoundingMode })}
              />
              <TextInput
                label={t('settings.roundingIncrement', { kind: name })}
                hint={t('settings.roundingIncrementHint')}
                dir="ltr"
                autoComplete="off"
                disabled={state[kind].mode === 'none'}
                value={state[kind].increment}
                onChange={(e) => set(kind, { increment: e.target.value })}
              />
            </div>
            {errors[kind] !== undefined && (
              <p className="rounding-error" role="alert">
                {issueMessage(errors[kind])}
              </p>
            )}
          </div>
        );
      })}
      <div className="form-actions">
        <Button variant="primary" loading={busy} disabled={!desktop || !known} onClick={() => void save()}>
          {t('settings.roundingSave')}
        </Button>
      </div>
    </div>
  );
}
