import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';

vi.setConfig({ testTimeout: 30_000 });

const sectionOf = (heading: string) => screen.getByRole('heading', { name: heading }).closest('section') as HTMLElement;
const backupsSection = () => sectionOf('Backups');
const alertsIn = (section: HTMLElement) => within(section).queryAllByRole('alert').map((a) => a.textContent);
const alerts = () => alertsIn(backupsSection());

describe('the backups section in the program', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = setUpScreenShell();
  });
  afterEach(() => tearDownScreenShell(shell));

  const listed = [
    { name: 'tobrek-safety-20250301-090000-00.sqlite', kind: 'safety', stamp: '20250301-090000', size: 0 },
    { name: 'tobrek-20250301-081530-00.sqlite', kind: 'routine', stamp: '20250301-081530', size: 1_572_864 },
  ];

  it('says why a restore was not applied, and a check that fails in the section', async () => {
    shell.auto('list_backups', () => listed);
    shell.auto('restore_status', () => 'database error: disk I/O error');
    shell.auto('backup_check', () => {
      throw { code: 'E_BACKUP_UNKNOWN', params: {} };
    });
    await startScreen('#/settings');
    expect(alerts()).toEqual([
      'The requested restore was not applied: database error: disk I/O error Restore it again from Settings › Backups.',
    ]);
    const rows = within(within(backupsSection()).getByRole('table', { name: 'Backup files' })).getAllByRole('row').slice(1);
    expect(rows.map((r) => within(r).getAllByRole('cell').slice(0, 3).map((c) => c.textContent))).toEqual([
      ['Safety copy', '2025-03-01 09:00:00', '1 KB'],
      ['Backup', '2025-03-01 08:15:30', '1.5 MB'],
    ]);
    expect(within(backupsSection()).getByText('Total: 1.5 MB')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Restore the backup of 2025-03-01 08:15:30' }));
      await settle();
    });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(alerts()[1]).toBe('Could not restore: That backup is not in the list any more.');
  });

  it('confirms a picked file without a date, warns when the current data is unreadable, and schedules on confirm', async () => {
    shell.auto('backup_check_file', () => ({ schema: 6, customers: 1234, projects: 2, devis: 0, currentUnreadable: true }));
    await startScreen('#/settings');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Restore from file…' }));
      await settle();
    });
    const dialog = screen.getByRole('alertdialog', { name: 'Restore this backup?' });
    expect([...dialog.querySelectorAll('dl > div')].map((d) => d.textContent)).toEqual(['Customers1,234', 'Projects2', 'Issued devis0']);
    expect(within(dialog).getByRole('alert').textContent).toContain('numbers issued since this backup may be issued again');
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Restore' }));
      await settle();
    });
    expect(shell.calls.filter((c) => c.command === 'restore_schedule').map((c) => c.args)).toEqual([{ source: { kind: 'file' } }]);
  });
});

describe('outside the program', () => {
  afterEach(() => {
    cleanup();
    setLanguage('fr');
    window.location.hash = '';
  });

  it('lists nothing, cannot restore from a file, fails a backup, and shows the dash for the version', async () => {
    await startScreen('#/settings');
    const backups = sectionOf('Sauvegardes');
    expect(within(backups).getByText('Aucune sauvegarde pour le moment.')).toBeTruthy();
    expect((within(backups).getByRole('button', { name: 'Restaurer depuis un fichier…' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {
      fireEvent.click(within(backups).getByRole('button', { name: 'Sauvegarder maintenant' }));
      await settle();
    });
    expect(alertsIn(backups)).toEqual([
      "Échec de la sauvegarde : Les sauvegardes sont disponibles uniquement dans l'application de bureau.",
    ]);
    const about = sectionOf('À propos');
    expect(within(about).getByText('—')).toBeTruthy();
    expect(within(about).queryByRole('button')).toBeNull();
  });
});
