// The articles screen and the finishes and colours settings in the real
// program on a temporary data folder: articles added and priced per finish,
// edits undone, price families, the deletions confirmed first, and a list of
// 20,000 articles filtered and scrolled. Screenshots in French and Arabic go
// to build/screenshots/.
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { importManyArticles } from './manyArticles';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

type Item = { id: number; code: string; familyId: number | null; prices: { finishId: number | null; amount: string; net: string }[] };

async function openItems(lang = 'en'): Promise<Page> {
  const page = await openScreen(program, '#/catalogue', lang);
  await page.getByRole('tab').nth(1).click();
  await page.locator('.items-view').waitFor(wait);
  return page;
}

const itemsGrid = (page: Page) => page.getByRole('grid', { name: 'Items and prices' });
const cell = (grid: Locator, row: number, col: number) => grid.locator(`.grid-body [data-r="${row}"][data-c="${col}"]`);
const bodyRows = (grid: Locator) => grid.locator('[role="row"][aria-rowindex]:not([aria-rowindex="1"])');

async function typeInCell(page: Page, target: Locator, text: string): Promise<void> {
  await target.click();
  await page.keyboard.press('F2');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

const listed = (page: Page, code: string) =>
  invoke<Item[]>(page, 'items_list', { filter: {}, lang: 'en' }).then((all) => all.find((i) => i.code === code));

describe('the articles screen', () => {
  it('adds an article, prices it per finish, undoes and redoes, and files it in a price family', { timeout: 240_000 }, async () => {
    const setup = await program.commands();
    await invoke(setup, 'finishes_create', { name: 'Anodised' });
    await setup.close();

    const page = await openItems();
    // Quick add from the screen's own button.
    await page.getByRole('button', { name: /New item/ }).first().click();
    const dialog = page.getByRole('dialog', { name: 'New item' });
    await dialog.waitFor(wait);
    await page.keyboard.type('AX-100');
    await dialog.getByRole('textbox', { name: 'Name' }).fill('Window handle');
    await dialog.getByRole('textbox', { name: 'Supplier' }).fill('  Quincaille  ');
    await dialog.getByRole('combobox', { name: 'Kind' }).click();
    await page.getByRole('option', { name: 'Accessory' }).click();
    await dialog.getByRole('textbox', { name: 'Price (all finishes)' }).fill('12.50');
    await dialog.getByRole('button', { name: 'Add item' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await page.getByText('Item AX-100 added', { exact: true }).waitFor(wait);

    await page.getByRole('searchbox', { name: 'Search code or name' }).fill('ax-1');
    const grid = itemsGrid(page);
    await until(() => bodyRows(grid).count()).toBe(1);
    await until(() => cell(grid, 0, 3).innerText()).toContain('12.50');
    expect(await cell(grid, 0, 7).innerText()).toBe('Accessory');
    expect(await cell(grid, 0, 8).innerText()).toBe('Quincaille');

    // A price of the finish, then undone and redone.
    await typeInCell(page, cell(grid, 0, 5), '14.2');
    await until(async () => (await listed(page, 'AX-100'))?.prices.find((p) => p.finishId !== null)?.amount).toContain('14.20');
    await until(() => cell(grid, 0, 5).innerText()).toContain('14.20');
    await page.keyboard.press('Control+KeyZ');
    await until(() => cell(grid, 0, 5).innerText()).toBe('—');
    await page.keyboard.press('Control+KeyY');
    await until(() => cell(grid, 0, 5).innerText()).toContain('14.20');
    // A price the program cannot read keeps the cell in editing with its message.
    await typeInCell(page, cell(grid, 0, 3), '12,5,0');
    await grid.locator('.grid-input[aria-invalid="true"]').waitFor(wait);
    await page.keyboard.press('Escape');

    // A family with a discount: the net price follows.
    await page.getByRole('button', { name: 'New family' }).click();
    const family = page.getByRole('dialog', { name: 'New price family' });
    await family.waitFor(wait);
    await family.getByText('For example 12.5').waitFor(wait);
    await page.keyboard.type('Handles');
    await family.getByRole('textbox', { name: 'Discount' }).fill('10');
    await family.getByRole('button', { name: 'Create' }).click();
    await family.waitFor({ state: 'hidden' });
    const families = page.getByRole('grid', { name: 'Price families' });
    await until(() => bodyRows(families).count()).toBe(1);

    await cell(grid, 0, 6).click();
    await page.keyboard.type('Hand');
    await page.keyboard.press('Enter');
    await until(() => cell(grid, 0, 6).innerText()).toBe('Handles');
    await until(() => cell(grid, 0, 4).innerText()).toContain('11.25');
    // Text that names no family is refused rather than clearing the family.
    await cell(grid, 0, 6).click();
    await page.keyboard.type('Nothing like it');
    await page.keyboard.press('Enter');
    await until(() => page.locator('.items-grid .grid-refusal').innerText()).toBe('Choose a family from the list.');
    await page.keyboard.press('Escape');
    expect((await listed(page, 'AX-100'))?.familyId).not.toBeNull();

    // The family as a filter, then deleted after its confirmation.
    await page.getByRole('searchbox', { name: 'Search code or name' }).fill('');
    await cell(families, 0, 0).click();
    await until(() => bodyRows(grid).count()).toBe(1);
    for (const lang of ['fr', 'ar']) {
      const p = await openItems(lang);
      await until(() => bodyRows(p.getByRole('grid').nth(1)).count()).toBeGreaterThan(1);
      await shot(p, `items-${lang}`);
      await p.getByRole('button').filter({ hasText: lang === 'fr' ? 'Nouvelle famille' : 'عائلة جديدة' }).click();
      await p.getByRole('dialog').waitFor(wait);
      await shot(p, `items-family-${lang}`);
      await p.close();
    }
    await cell(families, 0, 0).click();
    await page.keyboard.press('Delete');
    const confirm = page.getByRole('alertdialog', { name: 'Delete this family?' });
    await confirm.getByText('The items of the family "Handles" lose their family. Their prices stay.').waitFor(wait);
    await confirm.getByRole('button', { name: 'Delete family' }).click();
    await page.getByText('No families', { exact: true }).waitFor(wait);
    await until(() => bodyRows(grid).count()).toBeGreaterThan(1);
    expect((await listed(page, 'AX-100'))?.familyId).toBeNull();
    await page.close();
  });

  it('keeps the new-article and new-family buttons under the pointer while a refusal comes and goes', { timeout: 240_000 }, async () => {
    // Each dialog, a value the program refuses in one of its fields, and the
    // texts of its language.
    const cases = [
      { dialog: 'item', lang: 'fr', open: 'Nouvel article…', title: 'Nouvel article', submit: "Ajouter l'article", fill: { Code: 'AX-1', Nom: 'Poignée' }, refused: ['Prix (toutes finitions)', 'douze'] },
      { dialog: 'item', lang: 'ar', open: 'مادة جديدة…', title: 'مادة جديدة', submit: 'إضافة المادة', fill: { الرمز: 'AX-1', الاسم: 'مقبض' }, refused: ['السعر (كل التشطيبات)', 'douze'] },
      { dialog: 'family', lang: 'fr', open: 'Nouvelle famille', title: 'Nouvelle famille de prix', submit: 'Créer', fill: { Nom: 'Poignées' }, refused: ['Remise', '200'] },
      { dialog: 'family', lang: 'ar', open: 'عائلة جديدة', title: 'عائلة أسعار جديدة', submit: 'إنشاء', fill: { الاسم: 'مقابض' }, refused: ['الخصم', '200'] },
    ];
    for (const c of cases) {
      const page = await openItems(c.lang);
      await page.getByRole('button').filter({ hasText: c.open }).first().click();
      const dialog = page.getByRole('dialog', { name: c.title, exact: true });
      await dialog.waitFor(wait);
      for (const [label, text] of Object.entries(c.fill)) await dialog.getByRole('textbox', { name: label, exact: true }).fill(text);
      const [field, bad] = c.refused;
      await dialog.getByRole('textbox', { name: field, exact: true }).fill(bad);
      const submit = dialog.getByRole('button', { name: c.submit, exact: true });
      const before = await submit.boundingBox();
      await submit.click();
      await dialog.getByRole('alert').waitFor(wait);
      expect(await submit.boundingBox()).toEqual(before);
      await shot(page, `items-refused-${c.dialog}-${c.lang}`);
      // Typing again drops the refusal; the button stays where it was.
      await dialog.getByRole('textbox', { name: field, exact: true }).fill('');
      await dialog.getByRole('alert').waitFor({ state: 'detached' });
      expect(await submit.boundingBox()).toEqual(before);
      await page.close();
    }
  });

  it('prices the articles listed without a price one after the other, each price on its own article', { timeout: 240_000 }, async () => {
    const setup = await program.commands();
    const codes = ['PX-01', 'PX-02', 'PX-03', 'PX-04', 'PX-05', 'PX-06', 'PX-07'];
    for (const code of codes) {
      await invoke(setup, 'items_create', {
        input: { kind: 'accessory', supplier: 'Quinc', code, name: `Article ${code}`, priceUnit: 'piece', lang: 'fr' },
      });
    }
    await setup.close();

    const page = await openItems('fr');
    await page.getByRole('switch', { name: 'Sans prix seulement' }).click();
    // The example catalogue's own articles are set aside.
    await page.getByRole('searchbox').fill('px-');
    const grid = page.locator('.items-grid > [role="grid"]');
    await until(() => bodyRows(grid).count()).toBe(7);
    // Each priced row leaves the list and the rows below move up: the user
    // clicks the first row as it now stands and types.
    const prices = ['11,10', '12,20', '13,30', '14,40', '15,50'];
    for (const [i, price] of prices.entries()) {
      await until(() => cell(grid, 0, 0).innerText()).toBe(codes[i]);
      await cell(grid, 0, 3).click();
      await page.keyboard.type(price);
      await page.keyboard.press('Enter');
    }
    await until(() => bodyRows(grid).count()).toBe(2);
    const all = await invoke<{ code: string; prices: { edit: string }[] }[]>(page, 'items_list', { filter: {}, lang: 'fr' });
    expect(all.filter((i) => codes.includes(i.code)).map((i) => [i.code, i.prices.map((p) => p.edit)])).toEqual(
      codes.map((code, i) => [code, i < prices.length ? [prices[i]] : []]),
    );
    await page.close();
  });

  it('shows a refused price beside its cell without moving the rows, and picks a family from the list', { timeout: 240_000 }, async () => {
    const setup = await program.commands();
    const families = await invoke<{ id: number }[]>(setup, 'families_create', {
      input: { name: 'Profilés', supplier: 'Alu Sud', discount: '', surcharge: '', lang: 'fr' },
    });
    for (const code of ['PF-01', 'PF-02', 'PF-03']) {
      await invoke(setup, 'items_create', {
        input: { kind: 'profile', supplier: 'Alu Sud', code, name: `Profil ${code}`, priceUnit: 'm', familyId: families[0].id, lang: 'fr' },
      });
    }
    await setup.close();

    const familyOf = (page: Page, code: string) => listed(page, code).then((i) => i?.familyId);
    for (const [lang, message] of [
      ['fr', 'Prix : ce montant est illisible.'],
      ['ar', 'السعر'],
    ] as const) {
      const page = await openItems(lang);
      await page.getByRole('searchbox').fill('pf-');
      const grid = page.locator('.items-grid > [role="grid"]');
      await until(() => bodyRows(grid).count()).toBe(3);
      const rowBox = () => bodyRows(grid).nth(1).boundingBox();
      const before = await rowBox();
      await cell(grid, 0, 3).click();
      await page.keyboard.type('abc');
      await page.keyboard.press('Enter');
      const refusal = grid.locator('.grid-refusal');
      await refusal.waitFor(wait);
      expect(await refusal.isVisible()).toBe(true);
      expect(await refusal.innerText()).toContain(message);
      // Over the rows, beside its cell: nothing moved under the pointer.
      expect(await rowBox()).toEqual(before);
      const [at, box] = [await cell(grid, 0, 3).boundingBox(), await refusal.boundingBox()];
      expect(Math.abs(box!.y - (at!.y + at!.height))).toBeLessThan(8);
      await shot(page, `items-refusal-${lang}`);
      // Typing again takes the message away.
      await page.keyboard.press('Backspace');
      await refusal.waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await page.close();
    }

    const page = await openItems('fr');
    await page.getByRole('searchbox').fill('pf-');
    const grid = page.locator('.items-grid > [role="grid"]');
    await until(() => bodyRows(grid).count()).toBe(3);
    const FAMILY = 5; // no finish, so no column of its own
    // The whole list opens on the held family; "Sans famille" picked with the mouse.
    await cell(grid, 0, FAMILY).dblclick();
    const options = grid.getByRole('option');
    await until(() => options.allInnerTexts()).toEqual(['Sans famille', 'Profilés (Alu Sud)']);
    await grid.getByRole('option', { name: 'Sans famille' }).click();
    await until(() => familyOf(page, 'PF-01')).toBeNull();
    // With the arrows and Enter.
    await cell(grid, 1, FAMILY).click();
    await page.keyboard.press('F2');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await until(() => familyOf(page, 'PF-02')).toBeNull();
    await cell(grid, 0, FAMILY).click();
    await page.keyboard.press('F2');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await until(() => familyOf(page, 'PF-01')).toBe(families[0].id);
    await page.close();
  });

  it('filters and scrolls a list of 20,000 articles', { timeout: 240_000 }, async () => {
    const setup = await program.commands();
    expect(await importManyArticles(setup, 20_000, 'Z')).toBe(20_000);
    await setup.close();

    const page = await openItems();
    const grid = itemsGrid(page);
    await until(() => grid.getAttribute('aria-rowcount').then(Number)).toBeGreaterThan(20_000);
    // Only the rows in view are drawn.
    expect(await bodyRows(grid).count()).toBeLessThan(200);
    await cell(grid, 0, 0).click();
    await page.keyboard.press('Control+End');
    await until(() => page.evaluate(() => document.activeElement?.closest('[role="row"]')?.textContent ?? '')).toContain('Z19999');

    await page.getByRole('searchbox', { name: 'Search code or name' }).fill('Z1999');
    await until(() => grid.getAttribute('aria-rowcount')).toBe('11');
    await page.getByRole('searchbox', { name: 'Search code or name' }).fill('article 12345');
    await until(() => bodyRows(grid).allInnerTexts()).toHaveLength(1);
    expect(await cell(grid, 0, 0).innerText()).toBe('Z12345');
    await page.close();
  });
});

describe('the finishes and colours settings', () => {
  it('names by its id a finish, a colour or a family that another window deleted', { timeout: 240_000 }, async () => {
    const setup = await program.commands();
    const [finish] = await invoke<{ id: number }[]>(setup, 'finishes_create', { name: 'Anodised' });
    const [colour] = await invoke<{ id: number }[]>(setup, 'colours_create', { name: 'Silver', finish: null });
    const [family] = await invoke<{ id: number }[]>(setup, 'families_create', { input: { name: 'Handles', lang: 'en' } });
    await setup.close();
    const gone = (id: number) => `This item no longer exists (id ${id}).`;

    const page = await openScreen(program, '#/settings', 'en');
    const section = page.locator('section.finishes-colours');
    const finishes = section.getByRole('grid', { name: 'Finishes' });
    const colours = section.getByRole('grid', { name: 'Colours' });
    await until(() => bodyRows(colours).count()).toBe(1);
    await invoke(page, 'finishes_delete', { id: finish.id });
    await invoke(page, 'colours_delete', { id: colour.id });
    await typeInCell(page, cell(finishes, 0, 0), 'Anodised silver');
    // Read beside the cell it was typed in.
    await finishes.locator('.grid-refusal').getByText(gone(finish.id), { exact: true }).waitFor(wait);
    await page.keyboard.press('Escape');
    await typeInCell(page, cell(colours, 0, 0), 'Grey');
    await colours.locator('.grid-refusal').getByText(gone(colour.id), { exact: true }).waitFor(wait);
    await page.close();

    const items = await openItems('en');
    const familiesGrid = items.getByRole('grid', { name: 'Price families' });
    await until(() => bodyRows(familiesGrid).count()).toBe(1);
    await invoke(items, 'families_delete', { id: family.id, lang: 'en' });
    await cell(familiesGrid, 0, 0).click();
    await items.getByRole('button', { name: 'Delete family' }).click();
    await items.getByRole('alertdialog', { name: 'Delete this family?' }).getByRole('button', { name: 'Delete family' }).click();
    await items.getByRole('alert').getByText(gone(family.id), { exact: true }).waitFor(wait);
    await items.close();
  });

  it('adds, renames and deletes finishes and colours, each deletion confirmed first', { timeout: 240_000 }, async () => {
    const page = await openScreen(program, '#/settings', 'en');
    const section = page.locator('section.finishes-colours');
    await section.waitFor(wait);
    const finishesBlock = section.getByRole('group', { name: 'Finishes' });
    const coloursBlock = section.getByRole('group', { name: 'Colours' });

    for (const name of ['Anodised', 'Lacquered']) {
      await finishesBlock.getByRole('textbox', { name: 'New finish' }).fill(name);
      await finishesBlock.getByRole('button', { name: 'Add finish' }).click();
      await until(() => finishesBlock.getByRole('textbox', { name: 'New finish' }).inputValue()).toBe('');
    }
    const finishes = section.getByRole('grid', { name: 'Finishes' });
    await until(() => bodyRows(finishes).allInnerTexts()).toEqual(['Anodised', 'Lacquered']);
    // A name that exists is refused and the typed text stays, until it is changed.
    await finishesBlock.getByRole('textbox', { name: 'New finish' }).fill('Anodised');
    await finishesBlock.getByRole('button', { name: 'Add finish' }).click();
    await section.getByText('The name "Anodised" already exists.').waitFor(wait);
    expect(await finishesBlock.getByRole('textbox', { name: 'New finish' }).inputValue()).toBe('Anodised');
    await finishesBlock.getByRole('textbox', { name: 'New finish' }).fill('');

    await coloursBlock.getByRole('textbox', { name: 'New colour' }).fill('Silver');
    await coloursBlock.getByRole('combobox', { name: 'Finish' }).click();
    await page.getByRole('option', { name: 'Anodised' }).click();
    await coloursBlock.getByRole('button', { name: 'Add colour' }).click();
    const colours = section.getByRole('grid', { name: 'Colours' });
    await until(() => bodyRows(colours).allInnerTexts()).toEqual(['Silver\nAnodised']);
    await section.getByRole('alert').waitFor({ state: 'detached' });

    // Renamed in place: the colour shows its finish's new name at once.
    await typeInCell(page, cell(finishes, 0, 0), 'Anodised silver');
    await until(() => cell(colours, 0, 1).innerText()).toBe('Anodised silver');

    // A finish priced somewhere cannot go.
    const items = await invoke<Item[]>(page, 'items_list', { filter: {}, lang: 'en' });
    const finishList = await invoke<{ id: number; name: string }[]>(page, 'finishes_list');
    await invoke(page, 'prices_set', { item: items[0].id, finish: finishList[1].id, amount: '3.00', lang: 'en' });
    await cell(finishes, 1, 0).click();
    await page.keyboard.press('Delete');
    let confirm = page.getByRole('alertdialog', { name: 'Delete this finish?' });
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await section.getByText('This finish still has 1 prices, so it cannot be deleted.').waitFor(wait);
    expect(await bodyRows(finishes).count()).toBe(2);

    // Delete asks first; cancelling keeps the finish.
    await cell(finishes, 0, 0).click();
    await page.keyboard.press('Delete');
    confirm = page.getByRole('alertdialog', { name: 'Delete this finish?' });
    await confirm.getByText('The finish "Anodised silver" will be deleted. Its colours will be left without a finish.').waitFor(wait);
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await confirm.waitFor({ state: 'hidden' });
    expect(await bodyRows(finishes).count()).toBe(2);
    // Delete typed in a field deletes nothing.
    await finishesBlock.getByRole('textbox', { name: 'New finish' }).press('Delete');
    expect(await page.getByRole('alertdialog').count()).toBe(0);

    await finishesBlock.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog', { name: 'Delete this finish?' }).getByRole('button', { name: 'Delete' }).click();
    await until(() => bodyRows(finishes).allInnerTexts()).toEqual(['Lacquered']);
    await until(() => cell(colours, 0, 1).innerText()).toBe('No finish');

    // The colour's finish changed in the grid keeps its name.
    await cell(colours, 0, 1).click();
    await page.keyboard.type('Lacq');
    await page.keyboard.press('Enter');
    await until(() => invoke(page, 'colours_list')).toEqual([{ id: expect.any(Number), name: 'Silver', finishId: finishList[1].id }]);

    for (const lang of ['fr', 'ar']) {
      const p = await openScreen(program, '#/settings', lang);
      const s = p.locator('section.finishes-colours');
      await until(() => bodyRows(s.getByRole('grid').nth(1)).count()).toBe(1);
      await s.scrollIntoViewIfNeeded();
      await shot(p, `settings-finishes-${lang}`);
      await cell(s.getByRole('grid').nth(1), 0, 0).click();
      await p.keyboard.press('Delete');
      await p.getByRole('alertdialog').waitFor(wait);
      await shot(p, `settings-colour-delete-${lang}`);
      await p.close();
    }

    await cell(colours, 0, 0).click();
    await page.keyboard.press('Delete');
    await page.getByRole('alertdialog', { name: 'Delete this colour?' }).getByRole('button', { name: 'Delete' }).click();
    await colours.waitFor({ state: 'detached' });
    expect(await invoke(page, 'colours_list')).toEqual([]);
    await page.close();
  });
});
