// What the browser tests of the screens share: calling the program's commands
// from a page as the page itself does, and screenshots in build/screenshots/.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { Program } from './program';

export const shots = join(process.env.TOBREK_BUILD_DIR ?? resolve(import.meta.dirname, '..', '..', 'build'), 'screenshots');

type Internals = { __TOBREK_INTERNALS__: { invoke: (c: string, a?: unknown) => Promise<unknown> } };

// One command through the page's own client, with the page's permissions.
export const invoke = <T = unknown>(page: Page, command: string, args?: unknown) =>
  page.evaluate(
    ([c, a]) => (window as unknown as Internals).__TOBREK_INTERNALS__.invoke(c as string, a),
    [command, args] as const,
  ) as Promise<T>;

// A screenshot once the page's fonts are in, so that no fallback face shows.
export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(shots, { recursive: true });
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await page.screenshot({ path: join(shots, name + '.png') });
}

// A screen opened in a language and theme, as stored in the page's
// preferences before the page starts; waits until the page has taken the
// language.
export async function openScreen(program: Pick<Program, 'open'>, hash: string, lang = 'en', theme = 'light'): Promise<Page> {
  const prefs = JSON.stringify({ lang, theme, density: 'compact' });
  const page = await program.open(hash, 'main', (starting) =>
    Promise.all([starting.setViewportSize({ width: 1280, height: 800 }), invoke(starting, 'kv_set', { key: 'prefs', value: prefs })]),
  );
  await whenShown(page, lang);
  return page;
}

// Until the stored preferences are read the page is laid out but hidden, in
// the default language (French): keys pressed then focus nothing. Waits for
// the language and for the page to show.
export async function whenShown(page: Page, lang: string): Promise<void> {
  const shown = () =>
    page.evaluate(() => `${document.documentElement.lang}:${document.querySelector('.prefs-gate[data-ready]') !== null}`);
  await expect.poll(shown, { timeout: 30_000 }).toBe(`${lang}:true`);
}
