// The Backups and About sections of the settings screen against the real
// program: a backup made from the screen and listed beside the automatic one,
// a restore checked and its confirmation cancelled (nothing scheduled), the
// program's dialogs cancelled without a word, and the build's facts.
// Screenshots in French and Arabic go to build/screenshots/.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 60_000 });

const section = (page: Page, heading: string) => page.locator('section', { has: page.getByRole('heading', { name: heading, exact: true }) });
const rows = (page: Page) => page.getByRole('table', { name: 'Backup files' }).locator('tbody tr');

// The automatic backup of the first start, so every test starts with one row.
async function firstBackup(page: Page): Promise<void> {
  await until(async () => (await invoke<unknown[]>(page, 'list_backups')).length).toBe(1);
}

describe('the backups section', () => {
  it('makes a backup, lists it, and checks a restore whose confirmation is cancelled', { timeout: 180_000 }, async () => {
    const setup = await program.open('');
    await firstBackup(setup);
    await invoke(setup, 'ws_create_customer', { fields: { name: 'Atelier Nord' } });
    await setup.close();

    const page = await openScreen(program, '#/settings', 'en');
    const backups = section(page, 'Backups');
    await until(() => rows(page).count()).toBe(1);
    await backups.getByRole('button', { name: 'Back up now' }).click();
    await page.getByText('Backup created').first().waitFor();
    await until(() => rows(page).count()).toBe(2);
    const listed = await invoke<{ name: string; stamp: string; kind: string; size: number }[]>(page, 'list_backups');
    expect(listed.map((b) => b.kind)).toEqual(['routine', 'routine']);
    const newest = listed[0];
    const date = `${newest.stamp.slice(0, 4)}-${newest.stamp.slice(4, 6)}-${newest.stamp.slice(6, 8)} ${newest.stamp.slice(9, 11)}:${newest.stamp.slice(11, 13)}:${newest.stamp.slice(13, 15)}`;
    const first = rows(page).first();
    expect(await first.locator('td').allInnerTexts()).toEqual(['Backup', date, `${Math.max(1, Math.ceil(newest.size / 1024))} KB`, expect.any(String)]);
    const total = listed.reduce((s, b) => s + b.size, 0);
    await backups.getByText(`Total: ${Math.ceil(total / 1024)} KB`).waitFor();

    // The newest backup holds the customer made before it.
    await first.getByRole('button', { name: `Restore the backup of ${date}` }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Restore this backup?' });
    await dialog.waitFor();
    const facts = await dialog.locator('dl > div').allInnerTexts();
    expect(facts.map((f) => f.replace(/\s+/g, ' '))).toEqual([`Backup date ${date}`, 'Customers 1', 'Projects 0', 'Issued devis 0']);
    expect(await dialog.getByRole('button', { name: 'Cancel' }).evaluate((b) => b === document.activeElement)).toBe(true);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'hidden' });
    expect(existsSync(join(program.dataDir, 'restore-pending.json'))).toBe(false);
    expect(await invoke(page, 'restore_status')).toBeNull();

    // The program's own file dialog, cancelled: no confirmation, no error.
    await backups.getByRole('button', { name: 'Restore from file…' }).click();
    await until(() => backups.getByRole('button', { name: 'Restore from file…' }).getAttribute('aria-busy')).toBeNull();
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    expect(await backups.getByRole('alert').count()).toBe(0);
    // A copy whose save dialog is cancelled: nothing said either.
    await first.getByRole('button', { name: `Save a copy of the backup of ${date}` }).click();
    await until(() => invoke<boolean>(page, 'backup_save_copy', { name: newest.name })).toBe(false);
    expect(await backups.getByRole('alert').count()).toBe(0);
    await page.close();

    for (const lang of ['fr', 'ar']) {
      const shown = await openScreen(program, '#/settings', lang);
      const listed = shown.locator('.backups-table tbody tr');
      await until(() => listed.count()).toBe(2);
      await shown.getByRole('table').scrollIntoViewIfNeeded();
      // One scrollbar: the main region scrolls, the window's document never
      // does, whatever the hidden parts of the controls below the fold.
      const overflow = await shown.evaluate(() => document.documentElement.scrollHeight - document.documentElement.clientHeight);
      expect(overflow).toBe(0);
      await shot(shown, `settings-backups-${lang}`);
      await listed.first().getByRole('button').nth(1).click();
      await shown.getByRole('alertdialog').waitFor();
      await shot(shown, `settings-restore-confirm-${lang}`);
      await shown.getByRole('alertdialog').getByRole('button').first().click();
      await shown.close();
    }
  });
});

describe('the about section', () => {
  it("shows the build, the browser, the system and the data folder, and the report's dialog cancelled says nothing", { timeout: 120_000 }, async () => {
    const page = await openScreen(program, '#/settings', 'en');
    const about = section(page, 'About');
    const info = await invoke<{ commit: string; webview: string; windows: string; schema: number; dataFolder: string }>(page, 'diag_info');
    expect(info.dataFolder).toBe(program.dataDir);
    await about.getByText(info.dataFolder).waitFor();
    const value = (label: string) => about.locator('.pref-row', { has: page.getByText(label, { exact: true }) }).locator('.pref-control');
    await until(() => value('Build').innerText()).toBe(info.commit);
    expect(await value('Version').innerText()).toBe('0.8.1');
    expect(await value('Chromium').innerText()).toBe(info.webview);
    expect(await value('Linux').innerText()).toBe(info.windows);
    expect(await value('Database version').innerText()).toBe('6');

    await about.getByRole('button', { name: 'Save diagnostic report…' }).click();
    await until(() => about.getByRole('button', { name: 'Save diagnostic report…' }).getAttribute('aria-busy')).toBeNull();
    expect(await about.getByRole('alert').count()).toBe(0);
    await page.close();

    for (const lang of ['fr', 'ar']) {
      const shown = await openScreen(program, '#/settings', lang);
      await shown.locator('.about-section .pref-row').nth(6).waitFor();
      await shown.locator('.about-section button').scrollIntoViewIfNeeded();
      await shot(shown, `settings-about-${lang}`);
      await shown.close();
    }
  });
});
