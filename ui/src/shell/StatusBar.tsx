import { useEffect, useState } from 'react';
import { LANGUAGE_NAMES, useT } from '../i18n';
import { latestRoutineBackup, listBackups, onBackupsChanged } from '../client/backups';
import { isolate } from '../client/errors';
import { useFresh } from '../client/fresh';
import { useScreenActions } from './screenActions';

export function StatusBar() {
  const { t, lang } = useT();
  const actions = useScreenActions();
  // undefined: not read yet (or the read failed); null: no routine backup.
  const [latest, setLatest] = useState<string | null | undefined>(undefined);
  const fresh = useFresh();

  useEffect(() => {
    const read = () =>
      fresh(listBackups()).then(
        (list) => setLatest(latestRoutineBackup(list)?.date ?? null),
        // A date from an earlier list may no longer be true.
        () => setLatest(undefined),
      );
    read();
    return onBackupsChanged(read);
  }, [fresh]);

  const summary = actions?.summary;
  return (
    <footer className="status-bar">
      <span className="status-backup">
        {latest === undefined ? '' : latest === null ? t('shell.noBackup') : t('shell.lastBackup', { date: isolate(latest) })}
      </span>
      {summary && (
        <span className="status-summary">
          {(
            [
              ['ready', 'summaryReady'],
              ['incomplete', 'summaryIncomplete'],
              ['errors', 'summaryErrors'],
              ['needsRounding', 'summaryRounding'],
            ] as const
          ).map(([n, key]) => (
            <span key={n}>
              <bdi dir="ltr" className="num">
                {summary[n]}
              </bdi>{' '}
              {t('screens.workspace.' + key)}
            </span>
          ))}
        </span>
      )}
      <span>{t('shell.unit')}</span>
      <span lang={lang}>{LANGUAGE_NAMES[lang]}</span>
    </footer>
  );
}
