// The page's side of backups that the frame uses: the list, a backup now,
// the restore notice and status, and the one shared backup error.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { translate, type Lang, type Translate } from '../i18n';
import { isDesktopShell } from './internals';
import { callCommand } from './command';
import type { BackupCheck, RestoreSource } from './commands';
import { errorText } from './errors';
import { useFresh } from './fresh';

export type BackupEntry = { name: string; date: string; kind: string; size: number };

const CHANGED = 'tobrek:backups-changed';

// "20260314-091500" as "2026-03-14 09:15:00"; any other form gives "".
export function stampToDate(stamp: string): string {
  const m = /^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})$/.exec(stamp);
  return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}:${m[6]}` : '';
}

export async function listBackups(): Promise<BackupEntry[]> {
  if (!isDesktopShell()) return [];
  const answer = await callCommand('list_backups');
  return answer.map((e) => ({ name: e.name, date: stampToDate(e.stamp), kind: e.kind, size: e.size }));
}

export function latestRoutineBackup(list: BackupEntry[]): BackupEntry | undefined {
  return list.find((e) => e.kind === 'routine');
}

export function onBackupsChanged(callback: () => void): () => void {
  window.addEventListener(CHANGED, callback);
  return () => window.removeEventListener(CHANGED, callback);
}

export async function backupNow(): Promise<string> {
  if (!isDesktopShell()) throw translate('settings.desktopOnly');
  const answer = await callCommand('backup_now');
  window.dispatchEvent(new Event(CHANGED));
  return answer;
}

let backupError: string | null = null;
const listeners = new Set<() => void>();

export function setBackupError(text: string | null): void {
  backupError = text;
  for (const l of listeners) l();
}

export function useBackupError(): string | null {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => backupError,
  );
}

export async function readRestoreNotice(): Promise<string | null> {
  const answer = await callCommand('restore_notice');
  if (typeof answer !== 'string') return null;
  const m = /^tobrek-(?:safety-)?(\d{8}-\d{6})-/.exec(answer);
  return m ? stampToDate(m[1]) : '';
}

// The restore issue: a coded error or the text of one without a code; a
// restore given up for either was not applied.
export async function readRestoreStatus(): Promise<unknown> {
  const answer = await callCommand('restore_status');
  return (typeof answer === 'object' && answer !== null) || typeof answer === 'string' ? answer : null;
}

let restoredOnce: Promise<string | null> | null = null;

// The backup restored at this start, read once per page and shared by every
// mount of the frame (the program deletes the notice when it is read): its
// date, '' for a picked file, or null when no restore was applied.
export function restoredBackup(): Promise<string | null> {
  restoredOnce ??= (async () => {
    const notice = await readRestoreNotice();
    const status = await readRestoreStatus();
    return notice !== null && status === null ? notice : null;
  })();
  return restoredOnce;
}

// For tests that start the page more than once.
export function forgetRestoredBackup(): void {
  restoredOnce = null;
}

// The facts of a listed backup, or of a file picked in the program's own
// dialog (null when the dialog was cancelled).
export function checkBackup(name: string): Promise<BackupCheck> {
  return callCommand('backup_check', { name });
}

export function checkBackupFile(): Promise<BackupCheck | null> {
  return callCommand('backup_check_file');
}

// On success the program restarts to apply the restore.
export async function scheduleRestore(source: RestoreSource): Promise<void> {
  await callCommand('restore_schedule', { source });
}

// True when the copy was saved, false when the dialog was cancelled.
export function saveBackupCopy(name: string): Promise<boolean> {
  return callCommand('backup_save_copy', { name });
}

// A number as the page shows it: digits grouped by three and the decimal
// mark of the language (a no-break space and "," in French and Arabic, ","
// and "." in English), Western digits in every language. The value comes
// rounded as it is to be shown.
export function formatCount(value: number, lang: Lang): string {
  const [whole, fraction] = String(value).split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, lang === 'en' ? ',' : '\u00a0');
  return fraction === undefined ? grouped : grouped + (lang === 'en' ? '.' : ',') + fraction;
}

// A size in whole kilobytes (at least 1) below a megabyte, else in
// megabytes with at most one fraction digit.
export function formatBackupSize(bytes: number, lang: Lang, t: Translate): string {
  if (bytes < 1_048_576) return t('settings.sizeKb', { n: formatCount(Math.max(1, Math.ceil(bytes / 1024)), lang) });
  return t('settings.sizeMb', { n: formatCount(Math.round((bytes / 1_048_576) * 10) / 10, lang) });
}

export function notifyBackupsChanged(): void {
  window.dispatchEvent(new Event(CHANGED));
}

export type BackupsState = {
  list: BackupEntry[];
  loadError: string | null;
  loaded: boolean;
  busy: boolean;
  lastError: string | null;
  restoreIssue: unknown;
  backup: () => Promise<void>;
};

// The backup facts a screen shows: the list (read again whenever backups
// change), the shared last backup error, the restore issue, and the action.
export function useBackups(onDone?: () => void): BackupsState {
  const [list, setList] = useState<BackupEntry[]>([]);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [busy, setBusy] = useState(false);
  const [restoreIssue, setRestoreIssue] = useState<unknown>(null);
  const lastError = useBackupError();
  const fresh = useFresh();
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => {
    const read = () =>
      fresh(listBackups()).then(
        (l) => {
          setList(l);
          setLoadError(null);
          setLoaded(true);
        },
        (e: unknown) => {
          setLoadError(errorText(e));
          setLoaded(true);
        },
      );
    void read();
    const off = onBackupsChanged(() => void read());
    if (isDesktopShell()) {
      fresh(callCommand('backup_auto_status')).then(
        (v) => typeof v === 'string' && v !== '' && setBackupError(v),
        () => undefined,
      );
      fresh(readRestoreStatus()).then(setRestoreIssue, () => undefined);
    }
    return off;
  }, [fresh]);

  const backup = useCallback(async () => {
    setBusy(true);
    setBackupError(null);
    try {
      await backupNow();
      done.current?.();
    } catch (e) {
      setBackupError(errorText(e));
    } finally {
      setBusy(false);
    }
  }, []);

  return { list, loadError, loaded, busy, lastError, restoreIssue, backup };
}
