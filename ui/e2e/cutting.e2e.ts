// The cutting screen in the real program on a temporary data folder: a
// project of the example catalogue optimised, its bars and indicators,
// release and its cancellation, an offcut used, a long run cancelled and a
// run started again at once after a cancel; with
// screenshots in French and Arabic in build/screenshots/.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();


// A loaded machine may take seconds to render a screen.
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

const open = (hash: string, lang = 'en') => openScreen(program, hash, lang);


type Changed = { changed: { id: number }[] };
type Internals = { __TOBREK_INTERNALS__: { invoke: (c: string, a?: unknown) => Promise<unknown> } };

// A project of the example catalogue whose windows are ready to cut, with
// the workshop's gasket rounding and cutting settings set.
async function readyProject(page: Page, name: string, sizes: string[], quantity = '1'): Promise<number> {
  await invoke(page, 'ws_set_rounding', { settings: [{ outputKind: 'gasket_length', mode: 'ceil', increment: '1mm' }] });
  await invoke(page, 'ws_set_cutting_settings', { settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' } });
  const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Atelier ' + name } });
  const project = await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name } });
  const edit = (op: unknown) => invoke<Changed>(page, 'ws_edit', { project: project.id, op });
  for (const size of sizes) {
    const id = (await edit({ InsertAfter: { after: null } })).changed[0].id;
    await edit({ UpdateFields: { id, fields: { typology_id: 'fixed_window', quantity } } });
    await edit({ SetSize: { id, text: size } });
  }
  return project.id;
}

type Plan = { id: number; groups: { profile: string; colour: string; consumed: string[]; produced: string[] }[] };
type View = { draft: Plan | null; released: Plan | null };
const stockCodes = async (page: Page) =>
  (await invoke<{ code: string }[]>(page, 'ws_stock_list', { status: 'available' })).map((o) => o.code);

describe('the cutting screen', () => {
  const optimizeButton = (page: Page) => page.getByRole('button', { name: /^(Optimize|Optimiser|تحسين)/ });
  const planGroup = (page: Page) => page.locator('.cutting-actions');

  async function optimise(page: Page): Promise<void> {
    await until(() => optimizeButton(page).isEnabled()).toBe(true);
    await page.keyboard.press('Control+Enter');
    await until(() => optimizeButton(page).getAttribute('aria-busy')).toBe(null);
  }

  it('optimises with Ctrl+Enter and shows the bars and indicators, left to right in French and right to left in Arabic', { timeout: 240_000 }, async () => {
    const page = await open('');
    const project = await readyProject(page, 'Villa Atlas', ['1200x1000', '900x1400', '600x600']);
    await page.evaluate((h) => (window.location.hash = h), `#/projects/${project}/cutting`);
    await page.getByRole('button', { name: /^Optimize/ }).waitFor(wait);
    await planGroup(page).getByText('No plan').waitFor(wait);
    await optimise(page);
    await planGroup(page).getByText('Up to date').waitFor(wait);
    await page.locator('#cutting-g0 svg[role="img"]').first().waitFor(wait);
    const results = page.getByRole('region', { name: 'Results' });
    await results.getByText('Whole plan').waitFor(wait);
    expect(await results.innerText()).toMatch(/Bars to buy[\s\S]*Yield[\s\S]*Scrap[\s\S]*Lower bound[\s\S]*Quality/);
    expect(await page.locator('#cutting-g0 table').first().innerText()).toMatch(/No\.[\s\S]*Position[\s\S]*Length \(mm\)/);

    for (const lang of ['fr', 'ar']) {
      const p = await open(`#/projects/${project}/cutting`, lang);
      await p.locator('#cutting-g0 svg[role="img"]').first().waitFor(wait);
      // The yield and every other figure with the decimal comma.
      const figures = await p.locator('.cutting-results').innerText();
      expect(figures).toMatch(/\d,\d %/);
      expect(figures).not.toMatch(/\d\.\d/);
      await shot(p, `cutting-${lang}`);
      if (lang === 'ar') {
        // The page reads right to left; the drawing keeps the bar's start at the left.
        expect(await p.evaluate(() => document.documentElement.dir)).toBe('rtl');
        expect(await p.locator('#cutting-g0 svg[role="img"]').first().evaluate((svg) => getComputedStyle(svg).direction)).toBe('ltr');
      }
      await p.close();
    }

    await page.close();
  });

  it('sends the plan to the workshop and takes the release back, each after its confirmation', { timeout: 240_000 }, async () => {
    const page = await open('');
    const project = await readyProject(page, 'Dar Salam', ['1200x1000']);
    await page.evaluate((h) => (window.location.hash = h), `#/projects/${project}/cutting`);
    await optimise(page);
    await planGroup(page).getByText('Up to date').waitFor(wait);
    await page.getByRole('button', { name: 'Send to workshop' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Send this plan to the workshop?' });
    await confirm.getByRole('button', { name: 'Send to workshop' }).click();
    await planGroup(page).getByText('Sent to workshop').waitFor(wait);
    const cancelRelease = page.getByRole('button', { name: 'Cancel release' });
    await until(() => cancelRelease.isEnabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Send to workshop' }).isDisabled()).toBe(true);
    // The plan's leftovers joined the stock.
    const produced = (await invoke<View>(page, 'ws_cut_view', { project })).released!.groups.flatMap((g) => g.produced);
    expect(produced.length).toBeGreaterThan(0);
    expect(await stockCodes(page)).toEqual(expect.arrayContaining(produced));

    await cancelRelease.click();
    const undo = page.getByRole('alertdialog', { name: 'Cancel the release?' });
    await undo.getByRole('button', { name: 'Cancel release' }).click();
    await cancelRelease.waitFor({ state: 'detached', ...wait });
    expect(await page.getByRole('alert').filter({ hasText: 'That did not work' }).count()).toBe(0);
    const left = await stockCodes(page);
    for (const code of produced) expect(left).not.toContain(code);

    await page.close();
  });

  it('cuts from a stored offcut in the next run', { timeout: 240_000 }, async () => {
    const page = await open('');
    // Three windows need three new bars of their frame profile; an offcut
    // almost a bar long saves one of them.
    const project = await readyProject(page, 'Riad', ['1500x1200', '1500x1200', '1500x1200']);
    await page.evaluate((h) => (window.location.hash = h), `#/projects/${project}/cutting`);
    await optimise(page);
    await page.locator('#cutting-g0').waitFor(wait);
    const view = await invoke<View>(page, 'ws_cut_view', { project });
    const group = view.draft!.groups[0];
    const profiles = await invoke<{ id: number; code: string }[]>(page, 'ws_stock_profiles');
    const item = profiles.find((p) => p.code === group.profile)!;
    const offcut = await invoke<{ code: string }>(page, 'ws_stock_add', { itemId: item.id, colour: group.colour, length: '5990' });

    expect(await page.getByRole('switch', { name: 'Use stored offcuts' }).getAttribute('aria-checked')).toBe('true');
    await optimise(page);
    const results = page.getByRole('region', { name: 'Results' });
    await until(() => results.locator('.cutting-codes').first().innerText()).toContain(offcut.code);
    await page.locator('.bar-source').filter({ hasText: offcut.code }).first().waitFor(wait);
    await page.close();
  });

  // The cutting screen of a project whose run takes seconds: forty sizes of
  // sixty windows each, near the largest job the optimiser takes.
  async function longProject(page: Page, name: string): Promise<number> {
    const sizes = Array.from({ length: 40 }, (_, i) => `${700 + 37 * i}x${900 + 23 * i}`);
    const project = await readyProject(page, name, sizes, '60');
    await page.evaluate((h) => (window.location.hash = h), `#/projects/${project}/cutting`);
    return project;
  }

  // Optimises with Ctrl+Enter and, as soon as the run shows, cancels it
  // with Esc.
  async function optimiseThenEscape(page: Page): Promise<void> {
    await until(() => optimizeButton(page).isEnabled()).toBe(true);
    await page.keyboard.press('Control+Enter');
    const cancel = page.getByRole('button', { name: /Cancel optimizing/ });
    await cancel.waitFor(wait);
    await page.keyboard.press('Escape');
    await cancel.waitFor({ state: 'detached', ...wait });
  }

  it('cancels a long run with Esc and shows no error', { timeout: 240_000 }, async () => {
    const page = await open('');
    const project = await longProject(page, 'Résidence');
    await optimiseThenEscape(page);
    expect(await optimizeButton(page).getAttribute('aria-busy')).toBe(null);
    expect(await page.getByRole('alert').filter({ hasText: 'That did not work' }).count()).toBe(0);

    // A cancel sent right after its optimisation, from the page's own
    // client, still stops that run.
    const answers = await page.evaluate(async (id) => {
      const shell = (window as unknown as Internals).__TOBREK_INTERNALS__;
      const run = shell.invoke('ws_cut_optimize', { project: id, useOffcuts: true }).then(
        () => 'stored',
        (e: { code?: string }) => e.code ?? String(e),
      );
      const cancel = shell.invoke('ws_cut_cancel', { project: id });
      return [await run, await cancel];
    }, project);
    expect(answers).toEqual(['E_CANCELLED', null]);
    await page.close();
  });

  it('optimises again at once after a run cancelled with Esc, the cancel touching only its own run', { timeout: 240_000 }, async () => {
    const page = await open('');
    await longProject(page, 'Résidence Atlas');
    await optimiseThenEscape(page);
    // The first run was stopped: no plan yet.
    await planGroup(page).getByText('No plan').waitFor(wait);
    await until(() => optimizeButton(page).isEnabled()).toBe(true);
    await page.keyboard.press('Control+Enter');
    await planGroup(page).getByText('Up to date').waitFor({ timeout: 180_000 });
    expect(await page.getByRole('alert').filter({ hasText: 'The calculation was cancelled' }).count()).toBe(0);
    await page.close();
  });
});
