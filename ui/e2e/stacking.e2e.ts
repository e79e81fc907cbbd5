// What floats over a screen takes the pointer there: the palette and a
// confirmation opened over the offcut grid (with its sticky header) are
// clicked with the mouse in the real program, where the browser itself
// decides what lies under the pointer.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();

const wait = { timeout: 30_000 };
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });

// Whether each match shown (inside its scrolled list, if any) is what the
// browser hit-tests at its centre.
const topmost = (page: Page, selector: string) =>
  page.evaluate((s) => {
    return [...document.querySelectorAll(s)].flatMap((el) => {
      const r = el.getBoundingClientRect();
      const x = r.x + r.width / 2;
      const y = r.y + r.height / 2;
      const list = el.closest('[role="listbox"]')?.getBoundingClientRect();
      if (list && (y < list.top || y > list.bottom)) return [];
      const hit = document.elementFromPoint(x, y);
      return [hit !== null && el.contains(hit)];
    });
  }, selector);

describe('dialogs and the palette over a grid', () => {
  it('runs a palette entry and a confirmation button clicked with the mouse', { timeout: 240_000 }, async () => {
    const page = await openScreen(program, '#/stock');
    const profiles = await invoke<{ id: number }[]>(page, 'ws_stock_profiles');
    for (let i = 0; i < 30; i++) await invoke(page, 'ws_stock_add', { itemId: profiles[0].id, colour: '', length: String(1000 + i) });
    await page.reload();
    const grid = page.getByRole('grid', { name: 'Offcut list' });
    await grid.locator('[role="row"][aria-rowindex="31"]').waitFor(wait);
    // The grid scrolled, so its sticky header lies over rows, under the palette.
    await grid.locator('[role="row"][aria-rowindex="20"]').scrollIntoViewIfNeeded();

    await page.getByRole('button', { name: /Search or run/ }).click();
    const palette = page.getByRole('dialog', { name: 'Command palette' });
    await palette.waitFor(wait);
    const entries = await topmost(page, '[data-palette] [role="option"]');
    expect(entries.length).toBeGreaterThan(4);
    expect(entries).not.toContain(false);
    await shot(page, 'palette-over-grid');
    await palette.getByRole('option', { name: 'Go to Settings' }).click();
    await until(() => page.evaluate(() => window.location.hash)).toBe('#/settings');
    expect(await page.getByRole('dialog').count()).toBe(0);

    await page.evaluate(() => (window.location.hash = '#/stock'));
    await grid.locator('[role="row"][aria-rowindex="2"]').waitFor(wait);
    await grid.locator('[role="row"][aria-rowindex="2"] [role="gridcell"]').first().click();
    await page.keyboard.press('Delete');
    const confirm = page.getByRole('alertdialog', { name: 'Discard this offcut?' });
    await confirm.waitFor(wait);
    expect(await topmost(page, '[role="alertdialog"] button')).not.toContain(false);
    await confirm.getByRole('button', { name: 'Discard' }).click();
    await until(() => grid.locator('[role="row"][aria-rowindex]').count()).toBe(30);
    await page.close();
  });
});
