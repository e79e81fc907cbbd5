import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { servePage, type ServedPage } from './served-page';

let served: ServedPage;

beforeAll(async () => {
  served = await servePage();
});

afterAll(async () => {
  await served?.close();
});

// A page with a recording stand-in for the shell internals object, put in
// place before any page script runs, as the program does.
async function openPage(route: string): Promise<{ page: Page; refusals: string[] }> {
  const page = await served.browser.newPage();
  const refusals: string[] = [];
  page.on('console', (m) => {
    if (m.text().includes('Content Security Policy')) refusals.push(m.text());
  });
  await page.addInitScript(() => {
    const calls: unknown[] = [];
    Object.assign(window, { __calls: calls });
    Object.defineProperty(window, '__TOBREK_INTERNALS__', {
      value: Object.freeze({
        label: 'print-0',
        version: '0.8.1',
        invoke: async (command: string, args?: unknown) => {
          calls.push([command, args ?? null]);
          return null;
        },
        listen: () => () => undefined,
        setTheme: async () => null,
      }),
    });
  });
  await page.goto(served.origin + '/index.html' + route);
  return { page, refusals };
}

describe('the built page in Chromium', () => {
  it('runs under the policy that pins its bundle, with its own fonts', async () => {
    const { page, refusals } = await openPage('');
    await page.getByRole('navigation').waitFor();
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      await document.fonts.load('16px "IBM Plex Sans"');
      return document.fonts.check('16px "IBM Plex Sans"');
    });
    expect(fonts).toBe(true);
    expect(refusals).toEqual([]);
    await page.close();
  });

  it('the print sample signals print_ready once, after its fonts', async () => {
    const { page } = await openPage('#/print');
    await page.waitForFunction(() => (window as unknown as { __calls: unknown[] }).__calls.length > 0);
    await page.waitForTimeout(200);
    const calls = await page.evaluate(() => (window as unknown as { __calls: unknown[] }).__calls);
    expect(calls).toEqual([['print_ready', null]]);
    await page.close();
  });
});
