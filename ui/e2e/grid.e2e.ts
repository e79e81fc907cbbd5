// The data grid driven with real keys in Chromium: editing, committing and
// moving on, keys typed while a commit or a new row is on its way, and the
// mirrored arrows of right-to-left pages.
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

type Harness = {
  commits: string[][];
  newRows: string[];
  selected: string[];
  activated: string[];
  slow: boolean;
  slowNewRow: boolean;
  failWith: string | null;
  pending: unknown[];
  release(failure?: string | null): void;
  releaseNewRow(): void;
};
declare global {
  interface Window {
    __harness: Harness;
  }
}

async function open(query: string): Promise<Page> {
  const page = await served.browser.newPage();
  pages.push(page);
  await page.goto(`${served.origin}/e2e/harness/widgets.html?${query}`);
  const lang = new URLSearchParams(query).get('lang') ?? 'fr';
  await page.waitForFunction((l) => document.documentElement.lang === l, lang);
  await page.getByRole('grid').waitFor();
  return page;
}

const cell = (page: Page, r: number, c: number) => page.locator(`[data-r="${r}"][data-c="${c}"]`);
const editor = (page: Page) => page.locator('.grid-input');
const harness = <T>(page: Page, read: (h: Harness) => T) =>
  page.evaluate((fn) => new Function('h', `return (${fn})(h)`)(window.__harness), read.toString()) as Promise<T>;
const steer = (page: Page, change: Partial<Harness>) =>
  page.evaluate((c) => Object.assign(window.__harness, c), change);
// Polls from here rather than with waitForFunction: the page's policy forbids
// evaluating strings, and only a direct evaluation is exempt from it.
const until = async (page: Page, check: () => boolean) => {
  const deadline = Date.now() + 10_000;
  while (!(await page.evaluate(check))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${check.toString()}`);
    await new Promise((r) => setTimeout(r, 25));
  }
};
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement;
    return el.classList.contains('grid-input')
      ? { editor: (el as HTMLInputElement).value, r: el.closest('[data-r]')?.getAttribute('data-r') }
      : { r: el.getAttribute('data-r'), c: el.getAttribute('data-c') };
  });

describe('the data grid in Chromium', () => {
  it('keeps keys typed during a slow commit and replays them in the next cell', async () => {
    const page = await open('show=grid');
    await cell(page, 0, 2).click();
    await steer(page, { slow: true });
    await page.keyboard.type('1250');
    await page.keyboard.press('Tab');
    await until(page, () => window.__harness.pending.length === 1);
    await page.keyboard.type('80');
    // Held back: the editor still shows what is being committed.
    expect(await editor(page).inputValue()).toBe('1250');
    await page.evaluate(() => window.__harness.release(null));
    await until(page, () => !!document.activeElement?.classList.contains('grid-input'));
    expect(await focused(page)).toEqual({ editor: '80', r: '0' });
    await expect.poll(() => cell(page, 0, 3).locator('input').count()).toBe(1);
    await expect.poll(() => cell(page, 0, 2).textContent()).toBe('1250');
    await steer(page, { slow: false });
    await page.keyboard.press('Enter');
    // Enter ends the Tab run one row down, in the column where the run began.
    await until(page, () => window.__harness.commits.length === 2);
    expect(await harness(page, (h) => h.commits)).toEqual([
      ['L1', 'width', '1250', 'tab'],
      ['L1', 'height', '80', 'enter'],
    ]);
    expect(await focused(page)).toEqual({ r: '1', c: '2' });
  });

  it('returns after a Tab run to the column where it began, skipping read-only cells', async () => {
    const page = await open('show=grid');
    await cell(page, 1, 2).click();
    for (const key of ['1', 'Tab', '2', 'Tab', '3', 'Enter']) await page.keyboard.press(key);
    await until(page, () => window.__harness.commits.length === 3);
    expect(await harness(page, (h) => h.commits)).toEqual([
      ['L2', 'width', '1', 'tab'],
      ['L2', 'height', '2', 'tab'],
      ['L2', 'qty', '3', 'enter'],
    ]);
    expect(await focused(page)).toEqual({ r: '2', c: '2' });
  });

  it('starts a new row from the last row, carrying the keys typed meanwhile', async () => {
    const page = await open('show=grid');
    await cell(page, 4, 2).click();
    await steer(page, { slow: true });
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await until(page, () => window.__harness.pending.length === 1);
    await page.keyboard.type('ab');
    await page.evaluate(() => window.__harness.release(null));
    await until(page, () => window.__harness.newRows.length === 1);
    expect(await harness(page, (h) => h.newRows)).toEqual(['ab']);
    await until(page, () => !!document.activeElement?.classList.contains('grid-input'));
    expect(await focused(page)).toEqual({ editor: 'ab', r: '5' });
    expect(await page.getByRole('grid').getAttribute('aria-rowcount')).toBe('8');
  });

  it('loses nothing typed on the new-row line while the row is being created', async () => {
    const page = await open('show=grid');
    await cell(page, 0, 0).click();
    await steer(page, { slowNewRow: true });
    await page.keyboard.press('Control+End');
    expect(await focused(page)).toEqual({ r: '5', c: '0' });
    await page.keyboard.type('abc');
    await page.evaluate(() => window.__harness.releaseNewRow());
    await until(page, () => !!document.activeElement?.classList.contains('grid-input'));
    expect(await harness(page, (h) => h.newRows)).toEqual(['abc']);
    expect(await focused(page)).toEqual({ editor: 'abc', r: '5' });
  });

  it('keeps a refused value in the editor with its error, and Escape sends nothing', async () => {
    const page = await open('show=grid');
    await steer(page, { failWith: 'Valeur refusée' });
    await cell(page, 0, 3).click();
    await page.keyboard.type('9');
    await page.keyboard.press('Enter');
    await until(page, () => window.__harness.commits.length === 1);
    await expect.poll(() => editor(page).getAttribute('aria-invalid')).toBe('true');
    expect(await page.getByRole('status').textContent()).toBe('Valeur refusée');
    expect(await focused(page)).toEqual({ editor: '9', r: '0' });
    await page.keyboard.press('Escape');
    expect(await editor(page).count()).toBe(0);
    expect(await cell(page, 0, 3).textContent()).toBe('1200');
    expect(await focused(page)).toEqual({ r: '0', c: '3' });
    expect(await harness(page, (h) => h.commits.length)).toBe(1);
  });

  it('selects with Space on a data row and starts a row with Space on the new-row line', async () => {
    const page = await open('show=grid');
    await cell(page, 0, 0).click();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Space');
    expect(await editor(page).count()).toBe(0);
    expect(await harness(page, (h) => h.selected)).toEqual(['L1', 'L2']);
    expect(await page.locator('[aria-rowindex="3"]').getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('Enter');
    expect(await harness(page, (h) => h.activated)).toEqual(['L2']);
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Space');
    await until(page, () => window.__harness.newRows.length === 1);
  });

  it('commits the best option of a typology column, and nothing when left with the mouse', async () => {
    const page = await open('show=grid');
    await cell(page, 0, 1).click();
    await page.keyboard.type('fen');
    const options = await page.getByRole('option').allTextContents();
    expect(options).toEqual(['Fenêtre oscillo-battante', 'Fenêtre 2 vantaux', 'Porte-fenêtre']);
    await page.keyboard.press('Enter');
    await until(page, () => window.__harness.commits.length === 1);
    expect(await harness(page, (h) => h.commits[0])).toEqual(['L1', 'type', 'T-FO', 'enter']);

    await cell(page, 3, 1).click();
    await page.keyboard.type('fen');
    await page.keyboard.press('ArrowDown');
    expect(await page.getByRole('option', { selected: true }).textContent()).toBe('Fenêtre 2 vantaux');
    await cell(page, 3, 4).click();
    expect(await editor(page).count()).toBe(0);
    expect(await harness(page, (h) => h.commits.length)).toBe(1);
  });

  it('leaves locked cells closed, activates rows from read-only cells and leaves Ctrl+Z to the screen', async () => {
    const page = await open('show=grid');
    await cell(page, 2, 5).dblclick();
    await page.keyboard.type('4');
    expect(await editor(page).count()).toBe(0);
    await cell(page, 1, 4).dblclick();
    expect(await harness(page, (h) => h.activated)).toEqual(['L2']);
    await page.evaluate(() =>
      window.addEventListener('keydown', (e) => Object.assign(window, { __lastPrevented: e.defaultPrevented })),
    );
    await page.keyboard.press('Control+z');
    expect(await page.evaluate(() => (window as unknown as { __lastPrevented: boolean }).__lastPrevented)).toBe(false);
    expect(await editor(page).count()).toBe(0);
    await page.keyboard.press('F2');
    expect(await focused(page)).toEqual({ r: '1', c: '4' });
  });

  it('in Arabic, Right Arrow goes to the column on the right, the previous one', async () => {
    const page = await open('show=grid&lang=ar');
    await cell(page, 0, 2).click();
    const before = await cell(page, 0, 2).boundingBox();
    await page.keyboard.press('ArrowRight');
    expect(await focused(page)).toEqual({ r: '0', c: '1' });
    const after = await cell(page, 0, 1).boundingBox();
    expect(after!.x).toBeGreaterThan(before!.x);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    expect(await focused(page)).toEqual({ r: '0', c: '3' });
  });

  it('draws only the rows in view of a long list, and still reaches every row', async () => {
    const page = await open('show=big');
    expect(await page.getByRole('grid').getAttribute('aria-rowcount')).toBe('501');
    const drawnRows = () => page.locator('.grid-body > [role="row"]').count();
    expect(await drawnRows()).toBeLessThan(80);
    await cell(page, 0, 0).click();
    await page.keyboard.press('Control+End');
    expect(await focused(page)).toEqual({ r: '499', c: '5' });
    await expect.poll(() => cell(page, 495, 0).isVisible()).toBe(true);
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('PageUp');
    expect(await focused(page)).toEqual({ r: '469', c: '5' });
    expect(await page.locator('[aria-rowindex="471"]').getAttribute('aria-rowindex')).toBe('471');
    expect(await drawnRows()).toBeLessThan(80);
    await page.keyboard.type('8');
    await page.keyboard.press('Enter');
    await until(page, () => window.__harness.commits.length === 1);
    expect(await harness(page, (h) => h.commits[0])).toEqual(['L470', 'qty', '8', 'enter']);
    expect(await focused(page)).toEqual({ r: '470', c: '5' });
  });

  it('takes the focus itself when it has no cell at all', async () => {
    const page = await open('show=empty');
    await page.getByRole('button').focus();
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('grid');
  });
});
