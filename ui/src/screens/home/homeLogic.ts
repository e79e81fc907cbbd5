// What the home screen derives from the facts it reads: the recent projects,
// each one's status and next step, and the notices of the workshop.
import type { Status } from '../../widgets/controls';
import type { ProjectListItem } from '../../client/customers';

export const RECENT = 10;
export const MAX_NOTICES = 5;

// Newest first by the stored time compared as text (stable for equal times),
// the first ten.
export function recentProjects(rows: readonly ProjectListItem[]): ProjectListItem[] {
  return rows
    .map((row, i) => ({ row, i, at: row.updatedAt ?? '' }))
    .sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : a.i - b.i))
    .slice(0, RECENT)
    .map((e) => e.row);
}

export type ProjectStatus = 'errors' | 'incomplete' | 'empty' | 'ready';

export function projectStatus(row: ProjectListItem): ProjectStatus | null {
  const s = row.summary;
  if (!s) return null;
  if (s.errors > 0) return 'errors';
  if (s.incomplete > 0) return 'incomplete';
  if (row.constructionCount === 0) return 'empty';
  return 'ready';
}

export const STATUS_PILL: Record<ProjectStatus, Status> = {
  errors: 'error',
  incomplete: 'warning',
  empty: 'draft',
  ready: 'validated',
};

// The text key of the next step, or null for a row without a status.
export function nextStepKey(row: ProjectListItem): string | null {
  const status = projectStatus(row);
  if (status === null) return null;
  if ((row.summary?.needsRounding ?? 0) > 0) return 'screens.next.rounding';
  return 'screens.next.' + status;
}

export type Notice = { kind: 'warning' | 'danger'; text: string; link?: string };

export type HomeFacts = {
  projectsError: string | null;
  backupError: string | null;
  backupListError: string | null;
  backupListLoaded: boolean;
  hasRoutineBackup: boolean;
  restoreIssue: string | null; // already a message
  recent: readonly ProjectListItem[];
  missingCutting: readonly string[];
};

const CUTTING_LABELS: Record<string, string> = {
  kerf: 'settings.kerf',
  start_trim: 'settings.startTrim',
  end_trim: 'settings.endTrim',
  min_offcut: 'settings.minOffcut',
};

type T = (key: string, values?: Record<string, unknown>) => string;

export function homeNotices(f: HomeFacts, t: T, lang: string): Notice[] {
  const list: Notice[] = [];
  if (f.projectsError !== null) list.push({ kind: 'danger', text: t('screens.home.loadFailed', { error: f.projectsError }) });
  if (f.backupError !== null) list.push({ kind: 'danger', text: t('settings.backupFailed', { error: f.backupError }) });
  if (f.backupListError !== null) list.push({ kind: 'danger', text: t('settings.listFailed', { error: f.backupListError }) });
  if (f.restoreIssue !== null) {
    list.push({ kind: 'danger', text: t('settings.restoreNotApplied', { reason: f.restoreIssue }), link: '#/settings' });
  }
  for (const row of f.recent) {
    if ((row.summary?.needsRounding ?? 0) > 0) {
      list.push({ kind: 'warning', text: t('screens.home.needsRounding', { name: row.name }), link: '#/settings' });
    }
  }
  if (f.missingCutting.length > 0) {
    const names = f.missingCutting.map((k) => (CUTTING_LABELS[k] ? t(CUTTING_LABELS[k]) : k));
    list.push({
      kind: 'warning',
      text: t('screens.home.cuttingMissing', { names: names.join(lang === 'ar' ? '، ' : ', ') }),
      link: '#/settings',
    });
  }
  if (f.backupListLoaded && f.backupListError === null && !f.hasRoutineBackup) {
    list.push({ kind: 'warning', text: t('shell.noBackup') });
  }
  return list.slice(0, MAX_NOTICES);
}
