// The quote screen in the real program on a temporary data folder: a
// project of the example catalogue optimised and sent to the workshop, its
// articles priced, the quote settings and a selling rate set through their
// commands; a unit price set by hand and undone, free lines added and
// changed, options saved, a quote issued and printed, and a variant made, with
// screenshots in French and Arabic (build/screenshots/).
import { execFileSync } from 'node:child_process';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();

const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 60_000 });

type Changed = { changed: { id: number }[] };
type Item = { id: number; code: string };
type Amount = { centimes: number; text: string };
type PreviewLine = { kind: string; id: number; unitPrice: Amount | null; source: string | null };
type Options = { discountBp: number; variant: string | null; showDrawing: boolean; showComponents: boolean };
type Preview = { lines: PreviewLine[]; totals: { ttc: Amount }; options: Options };
type LineView = { id: number; label: string; quantity: string; unitPrice: Amount | null; internal: boolean };
type DevisItem = { id: number; number: string };
type ProjectItem = { id: number; name: string; notes: string | null };

// A customer's project of two fixed windows, planned and sent to the
// workshop; every article priced, a default selling rate per piece and a
// quote pricing method saved.
async function plannedProject(page: Page): Promise<number> {
  await invoke(page, 'ws_set_rounding', { settings: [{ outputKind: 'gasket_length', mode: 'ceil', increment: '1mm' }] });
  await invoke(page, 'ws_set_cutting_settings', { settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' } });
  const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Atelier Nord' } });
  const project = (await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Villa Atlas' } })).id;
  const edit = (op: unknown) => invoke<Changed>(page, 'ws_edit', { project, op });
  for (const size of ['1200x1000', '900x1400']) {
    const id = (await edit({ InsertAfter: { after: null } })).changed[0].id;
    await edit({ UpdateFields: { id, fields: { typology_id: 'fixed_window', quantity: '2' } } });
    await edit({ SetSize: { id, text: size } });
  }
  await invoke(page, 'ws_cut_optimize', { project, useOffcuts: false });
  await invoke(page, 'ws_cut_release', { project });
  const items = await invoke<Item[]>(page, 'items_list', { filter: {}, lang: 'fr' });
  for (const item of items) await invoke(page, 'prices_set', { item: item.id, finish: null, amount: '12,50', lang: 'fr' });
  await invoke(page, 'ws_devis_settings_set', { settings: { vatBp: 2000, method: { kind: 'coefficient', value: 15000 } } });
  await invoke(page, 'ws_rate_save', { fields: { labourBasis: 'unit', labour: '50', sellUnit: '900' }, lang: 'fr' });
  return project;
}

const preview = (page: Page, project: number) => invoke<Preview>(page, 'ws_devis_preview', { project, lang: 'en' });
const freeLines = (page: Page, project: number) => invoke<LineView[]>(page, 'ws_project_lines', { project, lang: 'en' });
const projects = (page: Page) => invoke<ProjectItem[]>(page, 'ws_projects', { customer: null });
const construction = async (page: Page, project: number, n: number) =>
  (await preview(page, project)).lines.filter((l) => l.kind === 'construction')[n];

// The second construction's quantity changed from another screen: an input
// of the plan, unlike a hand-set price.
const changeElsewhere = async (page: Page, project: number) =>
  invoke(page, 'ws_edit', { project, op: { UpdateFields: { id: (await construction(page, project, 1)).id, fields: { quantity: '3' } } } });
const cell = (page: Page, r: number, c: number) => page.locator(`.grid-body [data-r="${r}"][data-c="${c}"]`);
const UNIT_PRICE = 5;

describe('the quote screen', () => {
  it('prices by hand, edits free lines and options, undoes only its own changes, issues a quote and makes a variant', { timeout: 400_000 }, async () => {
    const setup = await program.open('');
    const project = await plannedProject(setup);
    // A change made on the project's own screen, before the quote screen
    // opens: its undo must never come from the quote screen.
    await invoke(setup, 'ws_update_project', { id: project, fields: { name: 'Villa Atlas', notes: 'Gate code 42' } });
    await setup.close();

    const page = await openScreen(program, `#/projects/${project}/devis`, 'en');
    const undoButton = page.getByRole('button', { name: 'Undo', exact: true });
    await cell(page, 0, UNIT_PRICE).waitFor();
    await expect(undoButton.isDisabled()).resolves.toBe(true);
    await cell(page, 0, 0).focus();
    await page.keyboard.press('Control+z');
    const notes = async () => (await projects(page)).find((p) => p.id === project)?.notes;

    // A unit price with a grouping comma, typed in English.
    await cell(page, 0, UNIT_PRICE).focus();
    await page.keyboard.type('1,250.50');
    await page.keyboard.press('Enter');
    await until(async () => (await construction(page, project, 0)).unitPrice?.centimes).toBe(125050);
    expect((await construction(page, project, 0)).source).toBe('override');
    // Nothing was recorded here before the price, so the first Ctrl+Z,
    // sent before it, undid nothing anywhere.
    expect(await notes()).toBe('Gate code 42');
    await until(() => cell(page, 0, UNIT_PRICE).textContent()).toBe('1,250.50');
    await page.getByRole('img', { name: 'Price set by hand' }).waitFor();
    // Undo and redo with the keys go through the project's history.
    await cell(page, 0, 0).focus();
    await page.keyboard.press('Control+z');
    await until(async () => (await construction(page, project, 0)).source).toBe('method');
    // Redone once the screen shows the undo, as a person sees it first.
    await page.getByRole('img', { name: 'Price set by hand' }).waitFor({ state: 'detached' });
    await page.keyboard.press('Control+y');
    await until(async () => (await construction(page, project, 0)).source).toBe('override');
    // An emptied cell removes the hand-set price.
    await cell(page, 0, UNIT_PRICE).focus();
    await page.keyboard.press('F2');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await until(async () => (await construction(page, project, 0)).source).toBe('method');

    // A free line added, changed and marked internal from the screen.
    await page.getByRole('button', { name: 'Add a line' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('Description').fill('Fitting on site');
    await dialog.getByLabel('Quantity').fill('1.5');
    await dialog.getByLabel('Unit', { exact: true }).fill('day');
    await dialog.getByLabel('Unit price').fill('1,200');
    await dialog.getByRole('button', { name: 'Save line' }).click();
    await until(async () => (await freeLines(page, project)).map((l) => [l.label, l.quantity, l.unitPrice?.centimes])).toEqual([
      ['Fitting on site', '1.5', 120000],
    ]);
    await dialog.waitFor({ state: 'detached' });
    const first = (await freeLines(page, project))[0].id;
    await page.getByRole('button', { name: 'Edit line: Fitting on site' }).click();
    await dialog.getByLabel('Unit price').fill('1300');
    await dialog.getByRole('button', { name: 'Save line' }).click();
    await until(async () => (await freeLines(page, project))[0]?.unitPrice?.centimes).toBe(130000);
    await page.getByRole('checkbox', { name: 'Internal: Fitting on site' }).click();
    await until(async () => (await freeLines(page, project))[0]?.internal).toBe(true);
    await shot(page, 'devis-free-lines-en');

    // The history walks back over the free line's changes, then redoes its
    // addition as a new line.
    await cell(page, 0, 0).focus();
    await page.keyboard.press('Control+z');
    await until(async () => (await freeLines(page, project))[0]?.internal).toBe(false);
    await page.keyboard.press('Control+z');
    await until(async () => (await freeLines(page, project))[0]?.unitPrice?.centimes).toBe(120000);
    await page.keyboard.press('Control+z');
    await until(async () => (await freeLines(page, project)).length).toBe(0);
    await page.keyboard.press('Control+z');
    await until(async () => (await construction(page, project, 0)).source).toBe('override');
    // The first undo stands at the start of this screen's history.
    await page.keyboard.press('Control+z');
    await until(async () => (await construction(page, project, 0)).source).toBe('method');
    await expect(undoButton.isDisabled()).resolves.toBe(true);
    await page.keyboard.press('Control+z');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Control+y');
    await until(async () => (await freeLines(page, project)).map((l) => l.label)).toEqual(['Fitting on site']);
    expect(await notes()).toBe('Gate code 42');
    expect((await freeLines(page, project))[0].id).not.toBe(first);

    // A construction changed elsewhere puts the plan sent to the workshop
    // out of date, and the issue waits for a new one.
    await changeElsewhere(page, project);
    await page.reload();
    await cell(page, 0, UNIT_PRICE).waitFor();
    await page.getByRole('button', { name: 'Issue devis...' }).click();
    const issue = page.getByRole('dialog', { name: 'Issue a devis' });
    await issue.getByRole('listitem').getByText('The project changed after this plan was made. Optimize again.', { exact: true }).waitFor();
    expect(await issue.getByRole('listitem').locator('code').innerText()).toBe('E_PLAN_OUT_OF_DATE');
    await expect(issue.getByRole('button', { name: 'Issue devis' }).isDisabled()).resolves.toBe(true);
    await shot(page, 'devis-issue-blocked-en');
    await issue.getByRole('button', { name: 'Cancel' }).click();
    // In French and Arabic the code stays left to right, at the start of its
    // line: on the right in the right-to-left dialog.
    for (const [lang, open, title] of [
      ['fr', 'Émettre le devis...', 'Émettre un devis'],
      ['ar', 'إصدار عرض السعر...', 'إصدار عرض سعر'],
    ]) {
      const shown = await openScreen(program, `#/projects/${project}/devis`, lang);
      await cell(shown, 0, UNIT_PRICE).waitFor();
      await shown.getByRole('button', { name: open }).click();
      const blocker = shown.getByRole('dialog', { name: title }).getByRole('listitem');
      const code = blocker.locator('code');
      await code.waitFor();
      const at = await code.evaluate((e, rtl) => {
        const li = e.parentElement!.getBoundingClientRect();
        const r = e.getBoundingClientRect();
        return { text: e.textContent, direction: getComputedStyle(e).direction, start: Math.round(rtl ? li.right - r.right : r.left - li.left) };
      }, lang === 'ar');
      expect(at).toEqual({ text: 'E_PLAN_OUT_OF_DATE', direction: 'ltr', start: 0 });
      expect(await blocker.locator('span').innerText()).not.toBe('');
      await shot(shown, `devis-issue-blocked-${lang}`);
      await shown.close();
    }
    await invoke(page, 'ws_cut_optimize', { project, useOffcuts: false });

    // The discount, typed in percent.
    await page.getByLabel('Discount (%)').fill('12.5');
    await page.getByLabel('Discount (%)').press('Enter');
    await until(async () => (await preview(page, project)).options.discountBp).toBe(1250);
    await page.getByLabel('Variant label').fill('Option B');
    await page.getByLabel('Variant label').press('Enter');
    await until(async () => (await preview(page, project)).options.variant).toBe('Option B');

    // The quote issued: numbered, listed, and announced.
    await page.getByRole('button', { name: 'Issue devis...' }).click();
    await issue.getByText((await preview(page, project)).totals.ttc.text).waitFor();
    await issue.getByRole('button', { name: 'Issue devis' }).click();
    await until(async () => (await invoke<DevisItem[]>(page, 'ws_devis_list', { project, lang: 'en' })).length).toBe(1);
    const [issued] = await invoke<DevisItem[]>(page, 'ws_devis_list', { project, lang: 'en' });
    await page.locator('.toast-message').getByText(`Devis \u2066${issued.number}\u2069 issued`).waitFor();
    await page.locator('.qs-issued').getByText(issued.number).waitFor();
    // Printed to PDF from its entry in the list.
    await page.getByRole('button', { name: `Export ${issued.number} · Français` }).click();
    // Printing waits for the print window, slow on a loaded machine.
    await page.locator('.toast-message').getByText(/^PDF saved: /).waitFor({ timeout: 120_000 });
    const [exported] = await invoke<{ path: string }[]>(page, 'doc_list', { project });
    expect(execFileSync('pdftotext', [exported.path, '-'], { encoding: 'utf8' })).toContain(issued.number);

    // The variant: a copy of the project, opened on its own screen.
    await page.getByRole('button', { name: 'Duplicate as variant' }).click();
    await until(async () => (await projects(page)).map((p) => p.name)).toContain('Villa Atlas – variant 1');
    const variant = (await projects(page)).find((p) => p.name === 'Villa Atlas – variant 1')!;
    await until(() => page.evaluate(() => window.location.hash)).toBe(`#/projects/${variant.id}`);
    await page.close();

    for (const lang of ['fr', 'ar']) {
      const shown = await openScreen(program, `#/projects/${project}/devis`, lang);
      await cell(shown, 0, UNIT_PRICE).waitFor();
      await shown.locator('.qs-issued').getByText(issued.number).waitFor();
      await shot(shown, `devis-${lang}`);
      // A refused price is read beside its cell.
      await cell(shown, 0, UNIT_PRICE).focus();
      await shown.keyboard.type('abc');
      await shown.keyboard.press('Enter');
      await shown.locator('.grid-refusal').waitFor();
      await shot(shown, `devis-refusal-${lang}`);
      await shown.keyboard.press('Escape');
      // The whole summary pane, and the line dialog.
      await shown.setViewportSize({ width: 1280, height: 1250 });
      await shot(shown, `devis-summary-${lang}`);
      await shown.locator('.qs-free').getByRole('button').first().click();
      await shown.getByRole('dialog').waitFor();
      await shot(shown, `devis-line-dialog-${lang}`);
      await shown.close();
    }
  });
});

describe('the quote options', () => {
  // Where a control stands in the window.
  const top = async (target: Locator) => Math.round((await target.boundingBox())!.y);

  it('keep every value sent in a quick sequence, refusals move nothing under the pointer, and the article picker offers what was added since', { timeout: 400_000 }, async () => {
    const setup = await program.open('');
    const project = await plannedProject(setup);
    await setup.close();
    const options = async () => (await preview(page, project)).options;

    const page = await openScreen(program, `#/projects/${project}/devis`, 'fr');
    const pane = page.getByRole('region', { name: 'Options du devis' });
    const discount = pane.getByLabel('Remise (%)');
    const variant = pane.getByLabel('Libellé de la variante');
    const drawings = pane.getByRole('checkbox', { name: 'Imprimer les dessins' });
    const components = pane.getByRole('checkbox', { name: 'Imprimer les listes de composants' });
    await cell(page, 0, UNIT_PRICE).waitFor();
    const start = await options();

    // A discount typed, then a switch clicked at once: the switch's save
    // carries the discount, it does not put the old one back.
    await discount.fill('7,5');
    await components.click();
    await until(options).toMatchObject({ discountBp: 750, showComponents: !start.showComponents });
    // Two switches ticked one after the other, before the screen reloads.
    await drawings.click();
    await components.click();
    await until(options).toMatchObject({ discountBp: 750, showDrawing: !start.showDrawing, showComponents: start.showComponents });

    // A discount the program refuses: told under the field, and neither the
    // lines nor the controls under the pointer move.
    const watched = [cell(page, 0, UNIT_PRICE), variant, drawings, components];
    const before = await Promise.all(watched.map(top));
    await discount.fill('150');
    await discount.press('Enter');
    await pane.getByRole('alert').getByText(/^Le réglage du devis .+ n'est pas valide\.$/).waitFor();
    expect(await Promise.all(watched.map(top))).toEqual(before);
    await shot(page, 'devis-discount-refused-fr');
    // The next click and what is typed go where they were aimed.
    await variant.click();
    await page.keyboard.type('Option B');
    await page.keyboard.press('Enter');
    await until(options).toMatchObject({ variant: 'Option B', discountBp: 750 });
    // The message goes once the discount is changed.
    await discount.fill('10');
    await until(() => pane.getByRole('alert').count()).toBe(0);

    // A line refused in its dialog: the dialog does not grow under the
    // pointer, its buttons stay where they were.
    await page.getByRole('button', { name: 'Ajouter une ligne' }).click();
    const dialog = page.getByRole('dialog', { name: 'Ajouter une ligne' });
    await dialog.getByLabel('Désignation').fill('Pose');
    await dialog.getByLabel('Quantité').fill('0');
    const saveLine = dialog.getByRole('button', { name: 'Enregistrer la ligne' });
    const saveAt = await top(saveLine);
    await saveLine.click();
    await dialog.getByRole('alert').waitFor();
    expect(await top(saveLine)).toBe(saveAt);
    await dialog.getByRole('button', { name: 'Annuler' }).click();

    // The article picker reads the articles each time it opens: one added
    // since from elsewhere (an import, another window) is offered as itself,
    // never as a code to create.
    const picker = dialog.getByRole('combobox', { name: 'Article (facultatif)' });
    await page.getByRole('button', { name: 'Ajouter une ligne' }).click();
    await picker.click();
    await page.getByRole('option').first().waitFor();
    await dialog.getByRole('button', { name: 'Annuler' }).click();
    await invoke(page, 'items_create', {
      input: { kind: 'accessory', supplier: '', code: 'NEW-77', name: 'Joint neuf', priceUnit: 'piece', lang: 'fr' },
    });
    await page.getByRole('button', { name: 'Ajouter une ligne' }).click();
    await picker.click();
    await picker.fill('NEW-77');
    await until(() => page.getByRole('option').allInnerTexts()).toEqual(['NEW-77 Joint neuf']);
    await dialog.getByRole('button', { name: 'Annuler' }).click();
    await page.close();

    const shown = await openScreen(program, `#/projects/${project}/devis`, 'ar');
    const arDiscount = shown.getByLabel('الخصم (%)');
    await arDiscount.evaluate((e) => e.closest('section')!.scrollIntoView({ block: 'center' }));
    await arDiscount.fill('150');
    await arDiscount.press('Enter');
    await shown.getByRole('region', { name: 'خيارات عرض السعر' }).getByRole('alert').waitFor();
    await shot(shown, 'devis-discount-refused-ar');
    await shown.close();
  });
});

describe('the quote screen under the pointer', () => {
  const box = async (target: Locator) => (await target.boundingBox())!;
  const activeCell = (page: Page) =>
    page.evaluate(() => {
      const at = document.activeElement?.closest('[data-r]');
      return at ? [Number(at.getAttribute('data-r')), Number(at.getAttribute('data-c'))] : null;
    });
  const TEXTS = {
    fr: { outOfDate: 'Périmé', failed: /^Cela n'a pas fonctionné : /, variant: 'Dupliquer en variante' },
    ar: { outOfDate: 'قديمة', failed: /^لم ينجح ذلك: /, variant: 'نسخ كنسخة بديلة' },
  };

  it('tells a plan gone out of date and refused actions without moving the lines, and the next click lands where aimed', { timeout: 400_000 }, async () => {
    for (const lang of ['fr', 'ar'] as const) {
      const texts = TEXTS[lang];
      const setup = await program.open('');
      const project = await plannedProject(setup);
      await setup.close();
      const page = await openScreen(program, `#/projects/${project}/devis`, lang);
      const failure = page.locator('.qs-screen').getByRole('alert').getByText(texts.failed);
      await cell(page, 1, UNIT_PRICE).waitFor();
      const first = await box(cell(page, 0, UNIT_PRICE));
      const second = await box(cell(page, 1, UNIT_PRICE));
      const lines = () => box(cell(page, 0, UNIT_PRICE));

      // A construction changed elsewhere puts the plan sent to the workshop
      // out of date: said after the reload that follows a price set here,
      // and the lines stay where they were.
      await changeElsewhere(page, project);
      await page.mouse.click(first.x + first.width / 2, first.y + first.height / 2);
      await page.keyboard.type('99');
      await page.keyboard.press('Enter');
      await page.locator('.qs-toolbar').getByText(texts.outOfDate).waitFor();
      expect(await lines()).toEqual(first);

      // The project deleted meanwhile from elsewhere: the undo with the focus
      // in the lines is refused, told without moving them.
      await invoke(page, 'ws_delete_project', { id: project });
      await cell(page, 0, 0).focus();
      await page.keyboard.press('Control+z');
      await failure.waitFor();
      expect(await lines()).toEqual(first);
      // The next click goes to the cell aimed at, and acting again takes the
      // refusal away.
      await page.mouse.click(second.x + second.width / 2, second.y + second.height / 2);
      expect(await activeCell(page)).toEqual([1, UNIT_PRICE]);
      await page.keyboard.type('88');
      await page.keyboard.press('Enter');
      await until(() => failure.count()).toBe(0);
      await page.keyboard.press('Escape');
      // A refused toolbar action is told in the same place.
      await page.getByRole('button', { name: texts.variant }).click();
      await failure.waitFor();
      expect(await lines()).toEqual(first);
      await shot(page, `devis-action-refused-${lang}`);
      await page.close();
    }
  });
});
