// This build and where its data lies, and the diagnostic report: what the
// user hands to whoever supports the installation.
import { useEffect, useState } from 'react';
import type { DiagInfo } from '../../client/commands';
import { appVersion, diagInfo, saveDiagReport } from '../../client/diag';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { Alert, Button, Ltr, Num, PrefGroup, PrefRow } from '../../widgets/controls';
import { useToasts } from '../../widgets/Toasts';

export function AboutSection() {
  const { t } = useT();
  const { show } = useToasts();
  const desktop = isDesktopShell();
  const [info, setInfo] = useState<DiagInfo | null>(null);
  const [busy, setBusy] = useState(false);
  const [reportError, setReportError] = useState<unknown>(null);
  const fresh = useFresh();

  useEffect(() => {
    if (!desktop) return;
    fresh(diagInfo()).then(setInfo, () => undefined);
  }, [desktop, fresh]);

  const save = async () => {
    setReportError(null);
    setBusy(true);
    try {
      if (await saveDiagReport()) show({ kind: 'success', message: t('settings.reportSaved') });
    } catch (e) {
      setReportError(e ?? '');
    } finally {
      setBusy(false);
    }
  };

  const version = appVersion();
  const fact = (key: string, value: string) => <PrefRow key={key} label={t(key)} control={<Num>{value}</Num>} />;
  return (
    <section className="settings-section about-section">
      <h2>{t('settings.about')}</h2>
      {reportError !== null && <Alert kind="danger">{t('settings.reportFailed', { error: issueMessage(reportError) })}</Alert>}
      <PrefGroup>
        <PrefRow label={t('settings.version')} control={<Num>{version ?? '—'}</Num>} />
        {info !== null && (
          <>
            {fact('settings.commit', info.commit)}
            {fact('settings.webview', info.webview)}
            {fact('settings.windows', info.windows)}
            {fact('settings.schema', String(info.schema))}
            <PrefRow
              label={t('settings.dataFolder')}
              control={
                <span className="about-path">
                  <Ltr>{info.dataFolder}</Ltr>
                </span>
              }
            />
          </>
        )}
        {desktop && (
          <PrefRow
            label={t('settings.report')}
            hint={t('settings.reportHint')}
            control={
              <Button loading={busy} onClick={() => void save()}>
                {t('settings.reportSave')}
              </Button>
            }
          />
        )}
      </PrefGroup>
    </section>
  );
}
