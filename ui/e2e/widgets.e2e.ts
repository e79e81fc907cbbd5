// The shared widgets in Chromium: notices reached with F8, a confirmation
// giving the focus back, and pane dividers that follow the pointer in both
// directions of writing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { servePage, type ServedPage } from './served-page';

let served: ServedPage;
const pages: Page[] = [];

beforeAll(async () => {
  served = await servePage('e2e/harness/widgets.html');
});

afterAll(async () => {
  await Promise.all(pages.map((p) => p.close()));
  await served?.close();
});

async function open(lang: string): Promise<Page> {
  const page = await served.browser.newPage({ viewport: { width: 1000, height: 600 } });
  pages.push(page);
  await page.goto(`${served.origin}/e2e/harness/widgets.html?show=widgets&lang=${lang}`);
  await page.waitForFunction((l) => document.documentElement.lang === l, lang);
  return page;
}

describe('the shared widgets in Chromium', () => {
  it('keeps the three newest toasts, and F8 takes the focus to them', async () => {
    const page = await open('fr');
    await page.getByRole('button', { name: 'toasts' }).click();
    await expect.poll(() => page.locator('.toast-message').allTextContents()).toEqual(['Stock', 'Débit', 'Documents']);
    await page.keyboard.press('F8');
    const region = page.getByRole('region', { name: /Notifications/ });
    await expect.poll(() => region.evaluate((r) => r.contains(document.activeElement))).toBe(true);
  });

  it('a confirmation takes the focus to cancel and gives it back on Escape', async () => {
    const page = await open('ar');
    const opener = page.getByRole('button', { name: 'إلغاء' });
    await opener.click();
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('إلغاء');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => opener.evaluate((b) => b === document.activeElement)).toBe(true);
  });

  it.each(['fr', 'ar'])('in %s a divider follows the pointer and is stored once released', async (lang) => {
    const page = await open(lang);
    const divider = page.getByRole('separator', { name: lang === 'fr' ? 'Paramètres' : 'الإعدادات' });
    const box = (await divider.boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + 100;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x - 60, y, { steps: 4 });
    expect(await page.evaluate(() => localStorage.getItem('tobrek:layout:showcase'))).toBeNull();
    await page.mouse.up();
    const after = (await divider.boundingBox())!;
    expect(after.x).toBeCloseTo(box.x - 60, 0);
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('tobrek:layout:showcase')))!);
    expect(stored).toHaveLength(2);
    // Right Arrow moves it to the right, whatever the direction of writing.
    await divider.focus();
    await page.keyboard.press('ArrowRight');
    expect((await divider.boundingBox())!.x).toBeCloseTo(after.x + 16, 0);
  });
});
