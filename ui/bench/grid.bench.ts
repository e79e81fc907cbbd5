// How fast the data grid draws 500 rows and moves its cursor, in Chromium.
// Run: npx vitest bench --run --project bench
import { afterAll, beforeAll, bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { servePage, type ServedPage } from '../e2e/served-page';

let served: ServedPage;
let page: Page;
let row = 0;
const draws: number[] = [];

beforeAll(async () => {
  served = await servePage('e2e/harness/widgets.html');
  page = await served.browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${served.origin}/e2e/harness/widgets.html?show=big`);
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? NaN;

afterAll(async () => {
  const moves = await page.evaluate(
    () => (window as unknown as { __harness: { moves: { focus: number; frame: number }[] } }).__harness.moves,
  );
  console.log(
    `inside the page, median of ${moves.length} moves: key to focus ${median(moves.map((m) => m.focus)).toFixed(2)} ms,` +
      ` key to painted frame ${median(moves.map((m) => m.frame)).toFixed(2)} ms; draws: ${draws.map((d) => d.toFixed(1)).join(' ')} ms`,
  );
  await page?.close();
  await served?.close();
});

describe('a grid of 500 rows', () => {
  // From the start of drawing until the page is laid out; read inside the page.
  bench('draw', async () => {
    draws.push(
      await page.evaluate(() => (window as unknown as { __harness: { mount(n: number): number } }).__harness.mount(500)),
    );
  }, { iterations: 20, warmupIterations: 3 });

  // One real key press until the next cell holds the focus and a frame has
  // been painted, seen from the test process.
  bench('move the cursor one row', async () => {
    if (row === 0 && !(await page.evaluate(() => document.activeElement?.hasAttribute('data-r')))) {
      await page.locator('[data-r="0"][data-c="2"]').click();
    }
    const down = row < 400;
    row += down ? 1 : -1;
    await page.keyboard.press(down ? 'ArrowDown' : 'ArrowUp');
    await page.evaluate(
      (r) =>
        new Promise<void>((done) => {
          const check = () =>
            document.activeElement?.getAttribute('data-r') === String(r)
              ? requestAnimationFrame(() => setTimeout(done, 0))
              : requestAnimationFrame(check);
          check();
        }),
      row,
    );
  }, { iterations: 200, warmupIterations: 10 });
});
