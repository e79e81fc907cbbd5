// The workspace screen in the real program: a project opened in French and
// Arabic, with its head, its empty grid and its panes, and screenshots.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startProgram, type Program } from './program';

const shots = join(process.env.TOBREK_BUILD_DIR ?? resolve(import.meta.dirname, '..', '..', 'build'), 'screenshots');
const poll = { timeout: 30_000 };

let program: Program;

beforeAll(async () => {
  program = await startProgram();
  mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  expect(await program?.stop()).toBe(0);
});

type Internals = { __TOBREK_INTERNALS__: { invoke: (c: string, a?: unknown) => Promise<unknown> } };
const invoke = <T = unknown>(page: Page, command: string, args?: unknown) =>
  page.evaluate(([c, a]) => (window as unknown as Internals).__TOBREK_INTERNALS__.invoke(c as string, a), [command, args] as const) as Promise<T>;

describe('the workspace screen', () => {
  it('opens a project with its head and empty grid, left to right in French and right to left in Arabic', async () => {
    const page = await program.open('');
    const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Karim' } });
    const project = await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Villa Atlas' } });
    const cases = [
      { lang: 'fr', dir: 'ltr', grid: 'Ouvrages', newRow: 'Nouvel ouvrage (Entrée)', place: 'Emplacement' },
      { lang: 'ar', dir: 'rtl', grid: 'الأعمال', newRow: 'عمل جديد (إدخال)', place: 'الموقع' },
    ];
    for (const c of cases) {
      await invoke(page, 'kv_set', { key: 'prefs', value: JSON.stringify({ lang: c.lang }) });
      await page.goto(`${program.origin}/index.html#/projects/${project.id}`);
      await page.reload();
      const grid = page.getByRole('grid', { name: c.grid });
      await grid.waitFor(poll);
      expect(await page.evaluate(() => document.documentElement.dir)).toBe(c.dir);
      const head = page.getByRole('navigation', { name: c.place });
      expect(await head.getByRole('link', { name: 'Karim' }).getAttribute('href')).toBe(`#/customers/${customer.id}`);
      expect(await head.getByText('Villa Atlas').getAttribute('aria-current')).toBe('page');
      await expect.poll(() => page.locator('.grid-new-row').textContent(), poll).toBe(c.newRow);
      // The grid stands at the start side.
      const box = (await grid.boundingBox())!;
      const width = page.viewportSize()!.width;
      if (c.dir === 'ltr') expect(box.x).toBeLessThan(width / 2);
      else expect(box.x + box.width).toBeGreaterThan(width / 2);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `workspace-open-${c.lang}.png`) });
    }
    await page.close();
  });
});
