// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ProjectListItem, ProjectSummary } from '../../client/customers';
import { homeNotices, nextStepKey, projectStatus, recentProjects, type HomeFacts } from './homeLogic';

const summary = (s: Partial<ProjectSummary> = {}): ProjectSummary => ({
  ready: 0,
  incomplete: 0,
  errors: 0,
  needsRounding: 0,
  ...s,
});

const project = (id: number, over: Partial<ProjectListItem> = {}): ProjectListItem => ({
  id,
  name: 'P' + id,
  customerId: 1,
  customerName: 'C',
  reference: null,
  date: null,
  notes: null,
  updatedAt: null,
  updatedDisplay: '',
  constructionCount: 1,
  devisCount: 0,
  summary: summary(),
  ...over,
});

// Renders keys with their values, so the tests read what was asked for.
const t = (key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key);

const facts = (over: Partial<HomeFacts> = {}): HomeFacts => ({
  projectsError: null,
  backupError: null,
  backupListError: null,
  backupListLoaded: true,
  hasRoutineBackup: true,
  restoreIssue: null,
  recent: [],
  missingCutting: [],
  ...over,
});

describe('recent projects', () => {
  it('keeps the ten latest by stored time, newest first, equal times in answer order, missing time last', () => {
    const rows = Array.from({ length: 12 }, (_, i) =>
      project(i + 1, { updatedAt: i === 11 ? null : `2026-01-${String(10 + (i % 6)).padStart(2, '0')}T10:00:00Z` }),
    );
    const ids = recentProjects(rows).map((r) => r.id);
    expect(ids).toEqual([6, 5, 11, 4, 10, 3, 9, 2, 8, 1]);
  });
});

describe('status and next step of a project', () => {
  it.each([
    ['no summary', project(1, { summary: null }), null, null],
    ['errors win, rounding is the next step', project(1, { summary: summary({ errors: 1, incomplete: 2, needsRounding: 1 }) }), 'errors', 'screens.next.rounding'],
    ['incomplete', project(1, { summary: summary({ incomplete: 1 }) }), 'incomplete', 'screens.next.incomplete'],
    ['no construction', project(1, { constructionCount: 0 }), 'empty', 'screens.next.empty'],
    ['ready', project(1, { summary: summary({ ready: 3 }) }), 'ready', 'screens.next.ready'],
  ])('%s', (_, row, status, next) => {
    expect(projectStatus(row)).toBe(status);
    expect(nextStepKey(row)).toBe(next);
  });
});

describe('home notices', () => {
  const needing = (n: number) => Array.from({ length: n }, (_, i) => project(i + 1, { summary: summary({ needsRounding: 1 }) }));

  it('come in their fixed order, with links only where they lead to the settings', () => {
    const list = homeNotices(
      facts({ projectsError: 'p', backupError: 'b', backupListError: 'l', restoreIssue: 'r', recent: needing(1) }),
      t,
      'fr',
    );
    expect(list.map((n) => [n.kind, n.text.split(' ')[0], n.link ?? null])).toEqual([
      ['danger', 'screens.home.loadFailed', null],
      ['danger', 'settings.backupFailed', null],
      ['danger', 'settings.listFailed', null],
      ['danger', 'settings.restoreNotApplied', '#/settings'],
      ['warning', 'screens.home.needsRounding', '#/settings'],
    ]);
  });

  it('stop at five: six projects needing rounding push out the later kinds', () => {
    const list = homeNotices(facts({ recent: needing(6), hasRoutineBackup: false, missingCutting: ['kerf'] }), t, 'fr');
    expect(list).toHaveLength(5);
    expect(list.every((n) => n.text.startsWith('screens.home.needsRounding'))).toBe(true);
  });

  it('join missing cutting settings with the Arabic comma in Arabic only', () => {
    const names = (lang: string) => homeNotices(facts({ missingCutting: ['kerf', 'start_trim', 'min_offcut'] }), t, lang)[0].text;
    expect(names('ar')).toContain('settings.kerf، settings.startTrim، settings.minOffcut');
    expect(names('en')).toContain('settings.kerf, settings.startTrim, settings.minOffcut');
  });

  it('say there is no backup only once the list has loaded without error', () => {
    const noBackup = (over: Partial<HomeFacts>) =>
      homeNotices(facts({ hasRoutineBackup: false, ...over }), t, 'fr').some((n) => n.text === 'shell.noBackup');
    expect(noBackup({})).toBe(true);
    expect(noBackup({ backupListLoaded: false })).toBe(false);
    expect(noBackup({ backupListError: 'x' })).toBe(false);
  });
});
