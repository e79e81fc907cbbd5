// The page's frame in the real program: languages and direction, the region
// keys, the palette, and preferences kept across a restart.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { whenShown } from './screen';

const shots = join(process.env.TOBREK_BUILD_DIR ?? resolve(import.meta.dirname, '..', '..', 'build'), 'screenshots');

const program = programForEachTest();

beforeAll(() => {
  mkdirSync(shots, { recursive: true });
});

async function setLanguage(page: Page, lang: string) {
  await page.evaluate(
    (lang) =>
      (window as unknown as { __TOBREK_INTERNALS__: { invoke: (c: string, a: unknown) => Promise<unknown> } })
        .__TOBREK_INTERNALS__.invoke('kv_set', { key: 'prefs', value: JSON.stringify({ lang }) }),
    lang,
  );
  await page.reload();
  await whenShown(page, lang);
}

const focusedRegion = (page: Page) =>
  page.evaluate(() => document.activeElement?.closest('[data-region]')?.getAttribute('data-region') ?? null);

describe('the shell in the real program', () => {
  it('renders in each language with its direction and mirrors the frame in Arabic', async () => {
    const page = await program.open('');
    const cases = [
      { lang: 'fr', dir: 'ltr', home: 'Accueil', settings: 'Paramètres' },
      { lang: 'en', dir: 'ltr', home: 'Home', settings: 'Settings' },
      { lang: 'ar', dir: 'rtl', home: 'الرئيسية', settings: 'الإعدادات' },
    ];
    for (const c of cases) {
      await setLanguage(page, c.lang);
      expect(await page.evaluate(() => document.documentElement.dir), c.lang).toBe(c.dir);
      const rail = page.getByRole('navigation');
      await expect.poll(() => rail.getByRole('link').first().textContent(), { timeout: 10_000 }).toBe(c.home);
      await expect(rail.getByRole('link', { name: c.settings }).count()).resolves.toBe(1);
      // The rail stands at the start side: left in French, right in Arabic.
      const box = await rail.boundingBox();
      const width = page.viewportSize()!.width;
      expect(box, c.lang).not.toBeNull();
      if (c.dir === 'ltr') expect(box!.x).toBeLessThan(width / 2);
      else expect(box!.x + box!.width).toBeGreaterThan(width / 2);
      if (c.lang !== 'en') {
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: join(shots, `shell-${c.lang}.png`) });
      }
    }
    await page.close();
  });

  it('F6 moves between the rail and the main region, Ctrl+digit goes to a screen', async () => {
    const page = await program.open('');
    await setLanguage(page, 'fr');
    await page.locator('body').click({ position: { x: 600, y: 300 } });
    await page.keyboard.press('F6');
    expect(await focusedRegion(page)).toBe('rail');
    await page.keyboard.press('F6');
    expect(await focusedRegion(page)).toBe('main');
    await page.keyboard.press('F6');
    expect(await focusedRegion(page)).toBe('rail');
    await page.keyboard.press('Shift+F6');
    expect(await focusedRegion(page)).toBe('main');
    await page.keyboard.press('Control+7');
    await expect.poll(() => page.evaluate(() => location.hash)).toBe('#/settings');
    await page.keyboard.press('Control+2');
    await expect.poll(() => page.evaluate(() => location.hash)).toBe('#/customers');
    await page.close();
  });

  it('the palette opens with Ctrl+K, finds a command by folded search and runs it', async () => {
    const page = await program.open('');
    await setLanguage(page, 'fr');
    await page.keyboard.press('Control+K');
    const search = page.getByRole('combobox');
    await search.waitFor();
    // Found by its words in any case, the language's own name included.
    await search.fill('LANGUE العربية');
    await expect.poll(() => page.getByRole('option').allTextContents()).toEqual(['Langue : العربية']);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.documentElement.dir === 'rtl');
    expect(await page.getByRole('dialog').count()).toBe(0);
    // Ctrl+K again closes an open palette; Escape too.
    await page.keyboard.press('Control+K');
    await search.waitFor();
    await page.keyboard.press('Control+K');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    // The choice went to the program's store, where a restart reads it.
    const stored = await page.evaluate(() =>
      (window as unknown as { __TOBREK_INTERNALS__: { invoke: (c: string, a: unknown) => Promise<unknown> } })
        .__TOBREK_INTERNALS__.invoke('kv_get', { key: 'prefs' }),
    );
    expect(JSON.parse(String(stored))).toMatchObject({ lang: 'ar' });
    await page.close();
  });
});
