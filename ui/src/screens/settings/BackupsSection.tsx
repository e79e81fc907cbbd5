// The backups of the data folder: a backup now, the list with a copy saved
// elsewhere or a restore from any row, and a restore from a picked file.
// A restore is only scheduled here, after the user has seen the backup's
// facts; the program restarts to apply it.
import { useState } from 'react';
import {
  checkBackup,
  checkBackupFile,
  formatBackupSize,
  formatCount,
  saveBackupCopy,
  scheduleRestore,
  useBackups,
} from '../../client/backups';
import type { BackupCheck, RestoreSource } from '../../client/commands';
import { issueMessage } from '../../client/errors';
import { useT, type Lang } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { Alert, Button, Num, PrefGroup, PrefRow } from '../../widgets/controls';
import { ConfirmDialog } from '../../widgets/dialogs';
import { useToasts } from '../../widgets/Toasts';

type Confirmation = { source: RestoreSource; date: string; summary: BackupCheck };

// A failed action, worded at render in the language of the moment.
type ActionError = { key: 'settings.restoreFailed'; error: unknown } | null;

// What a restore would bring back: the backup's date (none for a picked
// file) and its counts.
function restoreFacts(date: string, summary: BackupCheck, lang: Lang): [string, string][] {
  return [
    ...(date === '' ? [] : ([['settings.restoreDate', date]] as [string, string][])),
    ['settings.restoreCustomers', formatCount(summary.customers, lang)],
    ['settings.restoreProjects', formatCount(summary.projects, lang)],
    ['settings.restoreDevis', formatCount(summary.devis, lang)],
  ];
}

export function BackupsSection() {
  const { t, lang } = useT();
  const { show } = useToasts();
  const desktop = isDesktopShell();
  const backups = useBackups(() => show({ kind: 'success', message: t('settings.backupDone') }));
  const [checking, setChecking] = useState(false);
  const [actionError, setActionError] = useState<ActionError>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);

  const check = async (source: RestoreSource, date: string, read: () => Promise<BackupCheck | null>) => {
    setActionError(null);
    setChecking(true);
    try {
      const summary = await read();
      if (summary !== null) setConfirmation({ source, date, summary });
    } catch (e) {
      setActionError({ key: 'settings.restoreFailed', error: e });
    } finally {
      setChecking(false);
    }
  };

  const restore = async (source: RestoreSource) => {
    try {
      await scheduleRestore(source);
    } catch (e) {
      setActionError({ key: 'settings.restoreFailed', error: e });
    }
  };

  const saveCopy = async (name: string) => {
    setActionError(null);
    try {
      if (await saveBackupCopy(name)) show({ kind: 'success', message: t('settings.copySaved') });
    } catch (e) {
      setActionError({ key: 'settings.restoreFailed', error: e });
    }
  };

  const total = backups.list.reduce((sum, row) => sum + row.size, 0);
  const summary = confirmation?.summary;
  return (
    <section className="settings-section backups-section">
      <h2>{t('settings.backups')}</h2>
      {backups.lastError !== null && <Alert kind="danger">{t('settings.backupFailed', { error: backups.lastError })}</Alert>}
      {backups.loadError !== null && <Alert kind="danger">{t('settings.listFailed', { error: backups.loadError })}</Alert>}
      {backups.restoreIssue != null && (
        <Alert kind="danger">{t('settings.restoreNotApplied', { reason: issueMessage(backups.restoreIssue) })}</Alert>
      )}
      {actionError !== null && <Alert kind="danger">{t(actionError.key, { error: issueMessage(actionError.error) })}</Alert>}
      <PrefGroup>
        <PrefRow
          label={t('settings.backupRow')}
          hint={t('settings.backupHint')}
          control={
            <Button variant="primary" loading={backups.busy} onClick={() => void backups.backup()}>
              {t('settings.backupNow')}
            </Button>
          }
        />
        <PrefRow
          label={t('settings.restoreRow')}
          hint={t('settings.restoreHint')}
          control={
            <Button loading={checking} disabled={!desktop} onClick={() => void check({ kind: 'file' }, '', checkBackupFile)}>
              {t('settings.restoreFile')}
            </Button>
          }
        />
      </PrefGroup>
      {backups.list.length > 0 && (
        <>
          <table className="backups-table" aria-label={t('settings.list')}>
            <thead>
              <tr>
                <th scope="col">{t('settings.kind')}</th>
                <th scope="col">{t('settings.date')}</th>
                <th scope="col">{t('settings.size')}</th>
                <th scope="col">
                  <span className="visually-hidden">{t('settings.actions')}</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {backups.list.map((row) => (
                <tr key={row.name}>
                  <td>{t(row.kind === 'safety' ? 'settings.kindSafety' : 'settings.kindRoutine')}</td>
                  <td>
                    <Num>{row.date}</Num>
                  </td>
                  <td>{formatBackupSize(row.size, lang, t)}</td>
                  <td>
                    <div className="backups-actions">
                    <Button size="sm" aria-label={t('settings.saveCopyLabel', { date: row.date })} onClick={() => void saveCopy(row.name)}>
                      {t('settings.saveCopy')}
                    </Button>
                    <Button
                      size="sm"
                      aria-label={t('settings.restoreLabel', { date: row.date })}
                      onClick={() => void check({ kind: 'backup', name: row.name }, row.date, () => checkBackup(row.name))}
                    >
                      {t('settings.restore')}
                    </Button>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <p className="muted">{t('settings.total', { size: formatBackupSize(total, lang, t) })}</p>
        </>
      )}
      {backups.list.length === 0 && backups.loadError === null && <p className="muted">{t('settings.none')}</p>}
      <ConfirmDialog
        open={confirmation !== null}
        onOpenChange={(open) => !open && setConfirmation(null)}
        title={t('settings.restoreTitle')}
        body={t('settings.restoreBody')}
        confirmLabel={t('settings.restoreConfirm')}
        danger
        onConfirm={() => confirmation !== null && void restore(confirmation.source)}
      >
        {summary !== undefined && (
          <>
            <dl className="restore-facts">
              {restoreFacts(confirmation?.date ?? '', summary, lang).map(([key, value]) => (
                <div key={key}>
                  <dt>{t(key)}</dt>
                  <dd>
                    <Num>{value}</Num>
                  </dd>
                </div>
              ))}
            </dl>
            {summary.currentUnreadable && <Alert kind="warning">{t('settings.restoreRepeat')}</Alert>}
          </>
        )}
      </ConfirmDialog>
    </section>
  );
}
