// How the articles screen answers with 20,000 articles in the real program:
// one letter typed in the search until the filtered grid is painted, and one
// page down in the grid until the next rows are painted.
// Run: npx vitest bench --run --project bench bench/items.bench.ts
import { afterAll, beforeAll, bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { startProgram, type Program } from '../e2e/program';
import { importManyArticles } from '../e2e/manyArticles';
import { invoke } from '../e2e/screen';

const COUNT = 20_000;
let program: Program;
let page: Page;
let typed = 0;

const painted = (p: Page) => p.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));

beforeAll(async () => {
  program = await startProgram();
  const setup = await program.open('');
  await importManyArticles(setup, COUNT, 'B');
  await setup.close();
  // Opened as the browser tests do, without their test-only waits.
  page = await program.open('');
  await page.setViewportSize({ width: 1280, height: 800 });
  await invoke(page, 'kv_set', { key: 'prefs', value: JSON.stringify({ lang: 'en', theme: 'light', density: 'compact' }) });
  await page.evaluate(() => (window.location.hash = '#/catalogue'));
  await page.reload();
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  await page.getByRole('tab').nth(1).click();
  await page.waitForFunction((n) => Number(document.querySelector('[aria-label="Items and prices"][role="grid"]')?.getAttribute('aria-rowcount')) > n, COUNT);
}, 300_000);

afterAll(async () => {
  await program?.stop();
});

describe('the articles screen with 20,000 articles', () => {
  // Alternately narrows the list to about a tenth and widens it to all.
  bench('type one letter in the search', async () => {
    const search = page.getByRole('searchbox', { name: 'Search code or name' });
    await search.fill(typed++ % 2 === 0 ? 'b1' : 'b');
    await painted(page);
  }, { iterations: 40, warmupIterations: 4 });

  bench('page down in the grid', async () => {
    if (!(await page.evaluate(() => document.activeElement?.hasAttribute('data-r')))) {
      await page.locator('.items-grid [data-r="0"][data-c="0"]').click();
    }
    await page.keyboard.press('PageDown');
    await painted(page);
  }, { iterations: 100, warmupIterations: 5 });
});
