// Backups and a scheduled restore against the real program: the home
// screen's backup group and notices read by their text, a restore given up
// at the start (the page says why), and one left unfinished (the program
// tells the user in the workspace's language and does not open). Screenshots
// of the notices in French and Arabic go to build/screenshots/.
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startProgram } from './program';
import { invoke, openScreen, shot } from './screen';

const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 60_000 });
const notices = (page: Page) => page.locator('.notice-list > li').allInnerTexts();

const folders: string[] = [];
afterAll(() => folders.forEach((f) => rmSync(f, { recursive: true, force: true })));

// A data folder whose workspace speaks `lang` and holds the automatic
// backup of its first start; the backup's name.
async function workspaceWithBackup(lang: string): Promise<{ dataDir: string; backup: string }> {
  const dataDir = mkdtempSync(join(tmpdir(), 'tobrek-backups-'));
  folders.push(dataDir);
  const program = await startProgram({ dataDir });
  try {
    const page = await program.open('');
    await invoke(page, 'kv_set', { key: 'prefs', value: JSON.stringify({ lang, theme: 'light', density: 'compact' }) });
    const list = await until(() => invoke<{ name: string }[]>(page, 'list_backups')).toHaveLength(1).then(() =>
      invoke<{ name: string; kind: string }[]>(page, 'list_backups'),
    );
    await page.close();
    return { dataDir, backup: list[0].name };
  } finally {
    expect(await program.stop()).toBe(0);
  }
}

const sha256 = (path: string) => createHash('sha256').update(readFileSync(path)).digest('hex');

describe('backups on the home screen', () => {
  it('shows the last backup and no backup notice on a fresh workspace with a fresh backup', { timeout: 180_000 }, async () => {
    const program = await startProgram();
    try {
      const page = await openScreen(program, '', 'en');
      await page.getByRole('main').getByText(/^Last backup: /).waitFor();
      const texts = await notices(page);
      for (const text of texts) expect(text).not.toMatch(/backup|restore/i);
      await page.close();
    } finally {
      expect(await program.stop()).toBe(0);
    }
  });

  it('tells on the home screen why a scheduled restore was given up at the start', { timeout: 300_000 }, async () => {
    const { dataDir, backup } = await workspaceWithBackup('fr');
    // The backup changed since it was scheduled: its digest no longer holds.
    writeFileSync(join(dataDir, 'restore-pending.json'), JSON.stringify({ source: join(dataDir, 'backups', backup), sha256: '0'.repeat(64) }));
    writeFileSync(join(dataDir, 'restore-notice.txt'), backup);
    const program = await startProgram({ dataDir });
    try {
      const en = await openScreen(program, '', 'en');
      expect(await invoke(en, 'restore_status')).toEqual({ code: 'E_BACKUP_INVALID', params: {} });
      await until(() => notices(en)).toContain(
        'The requested restore was not applied: This file is not a usable Tobrek Cut backup. Restore it again from Settings › Backups.',
      );
      await en.close();
      for (const lang of ['fr', 'ar']) {
        const page = await openScreen(program, '', lang);
        await until(async () => (await notices(page)).length).toBeGreaterThan(0);
        await shot(page, `home-restore-not-applied-${lang}`);
        await page.close();
      }
    } finally {
      expect(await program.stop()).toBe(0);
    }
  });

  it.each([
    ['ar', 'Tobrek Cut: لم تكتمل الاستعادة. أغلق Tobrek Cut ثم افتحه من جديد وستتابع من حيث توقفت.', 'تمت استعادة النسخة بتاريخ'],
    ['en', 'Tobrek Cut: The restore is not finished. Close Tobrek Cut and open it again: it will continue where it stopped.', 'Backup of'],
  ])('stops a start whose restore is unfinished with the message in the workspace language (%s), and finishes it at the next', { timeout: 300_000 }, async (lang, message, restored) => {
    const { dataDir, backup } = await workspaceWithBackup(lang);
    const source = join(dataDir, 'backups', backup);
    // Past the swap, with the marker unreadable: the start cannot go on.
    mkdirSync(join(dataDir, 'restore-pending.json'));
    writeFileSync(join(dataDir, 'restore-state.json'), JSON.stringify({ step: 6, counters: { seq: {}, kv: {} } }));
    const stopped = await startProgram({ dataDir });
    // It ends by itself once its start has failed.
    await until(() => stopped.stderr()).toContain('the program could not start');
    expect(await stopped.stop()).toBe(1);
    expect(stopped.stderr()).toContain('restore incomplete: io error: ');
    expect(stopped.stderr()).toContain(message);
    expect(stopped.stderr()).toContain('E_RESTORE_INCOMPLETE');

    rmSync(join(dataDir, 'restore-pending.json'), { recursive: true });
    writeFileSync(join(dataDir, 'restore-pending.json'), JSON.stringify({ source, sha256: sha256(source) }));
    writeFileSync(join(dataDir, 'restore-notice.txt'), backup);
    const program = await startProgram({ dataDir });
    try {
      // The finished restore's notice, once, naming the backup's date.
      const m = /^tobrek-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})-/.exec(backup)!;
      const page = await program.open('');
      const toast = page.getByText(restored).first();
      await toast.waitFor();
      expect(await toast.innerText()).toContain(`${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}:${m[6]}`);
      expect(await invoke(page, 'restore_status')).toBeNull();
      expect(await invoke(page, 'restore_notice')).toBeNull();
      await page.close();
    } finally {
      expect(await program.stop()).toBe(0);
    }
  });
});
