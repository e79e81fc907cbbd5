// What the browser tests of the screens share: calling the program's commands
// from a page as the page itself does, and screenshots in build/screenshots/.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';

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
