// The delay from an editing key to the next painted frame, as the workspace
// screen measures it itself: 500 size edits typed into a project of 500 rows,
// in the real program. A measurement, not a check: it prints the median, the
// 95th percentile and the worst edit; the goal is a 95th percentile under
// one frame (16 ms). The ordinary run measures 100 edits to stay short;
// the full figure, with this file alone so that no other test competes:
//   TOBREK_LATENCY_EDITS=500 npx vitest run --project e2e e2e/workspace-latency.e2e.ts
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';

const ROWS = 500;
const EDITS = Math.min(ROWS, Number(process.env.TOBREK_LATENCY_EDITS) || 100);

type Internals = { __TOBREK_INTERNALS__: { invoke: (c: string, a?: unknown) => Promise<unknown> } };
type Counters = { __tobrekLatency?: number[] };

const program = programForEachTest();

// A project of fixed windows of one size, made with the program's own edit
// commands straight from the page.
function bigProject(page: Page): Promise<number> {
  return page.evaluate(async (rows) => {
    const invoke = (window as unknown as Internals).__TOBREK_INTERNALS__.invoke;
    const customer = (await invoke('ws_create_customer', { fields: { name: 'Latency' } })) as { id: number };
    const project = (await invoke('ws_create_project', { customer: customer.id, fields: { name: 'Big' } })) as { id: number };
    type Reply = { changed: { id: number }[]; focus: { id: number } | null };
    const edit = (op: unknown) => invoke('ws_edit', { project: project.id, op }) as Promise<Reply>;
    const first = (await edit({ InsertAfter: { after: null } })).focus!.id;
    await edit({ UpdateFields: { id: first, fields: { typology_id: 'fixed_window' } } });
    await edit({ SetSize: { id: first, text: '900x900' } });
    for (let i = 1; i < rows; i++) await edit({ Duplicate: { id: first } });
    return project.id;
  }, ROWS);
}

// Resolves once the screen has measured `count` edits: checked on every
// animation frame, the screen's own measuring clock.
function measured(page: Page, count: number): Promise<void> {
  const wait = page.evaluate(
    (n) =>
      new Promise<void>((done) => {
        const check = () => (((window as unknown as Counters).__tobrekLatency?.length ?? 0) >= n ? done() : requestAnimationFrame(check));
        check();
      }),
    count,
  );
  let timer: NodeJS.Timeout | undefined;
  const deadline = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`edit ${count} was not measured in time`)), 30_000);
  });
  return Promise.race([wait, deadline]).finally(() => clearTimeout(timer));
}

describe('edit latency of the workspace screen', () => {
  it(`prints the 95th percentile of ${EDITS} size edits on ${ROWS} rows`, { timeout: 600_000 }, async () => {
    const page = await program.open('');
    await page.setViewportSize({ width: 1440, height: 900 });
    const id = await bigProject(page);
    await page.evaluate((h) => (window.location.hash = h), `#/projects/${id}`);
    const first = page.locator('.grid-body [data-r="0"][data-c="4"]');
    await first.waitFor({ timeout: 60_000 });
    expect(await page.locator('.grid').getAttribute('aria-rowcount')).toBe(String(ROWS + 2));
    await first.focus();
    // Enter commits and moves down; every row gets a size it did not have.
    // The first key opens the cell's editor; the rest arrives as one input,
    // which keeps the run short and changes nothing in what is measured.
    for (let i = 0; i < EDITS; i++) {
      await page.keyboard.press('1');
      await page.keyboard.insertText(`${(i % 50) + 1000}x${1200 + (i % 7)}`.slice(1));
      await page.keyboard.press(i === EDITS - 1 ? 'Tab' : 'Enter');
      await measured(page, i + 1);
    }
    const times = await page.evaluate(() => (window as unknown as Counters).__tobrekLatency ?? []);
    expect(times).toHaveLength(EDITS);
    const last = page.locator(`.grid-body [data-r="${EDITS - 1}"][data-c="4"]`);
    expect(await last.textContent()).toBe(`${1000 + ((EDITS - 1) % 50)}`);
    const sorted = [...times].sort((a, b) => a - b);
    const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
    console.log(
      `workspace size edits: ${times.length} on ${ROWS} rows; key to painted frame p50 ${at(0.5).toFixed(1)} ms, ` +
        `p95 ${at(0.95).toFixed(1)} ms, max ${sorted.at(-1)!.toFixed(1)} ms (measured on this machine, not checked)`,
    );
    await page.close();
  });
});
