// A supplier's workbook, saved by LibreOffice Calc, imported through the
// price import dialog of the real program: picked in the program's own open
// dialog (a stand-in for the desktop's file chooser answers it), its columns
// given roles, previewed, applied and reverted. Screenshots in French and
// Arabic go to build/screenshots/.
import { chmodSync, copyFileSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

// The desktop's file chooser: answers the path written in "answer" beside it,
// or cancels when there is none.
const desk = mkdtempSync(join(tmpdir(), 'tobrek-desk-'));
writeFileSync(join(desk, 'file-dialog'), '#!/bin/sh\nanswer=$(cat "$(dirname "$0")/answer" 2>/dev/null)\n[ -n "$answer" ] || exit 1\nprintf "%s\\n" "$answer"\n');
chmodSync(join(desk, 'file-dialog'), 0o755);
const workbook = join(desk, 'tarif.xlsx');
copyFileSync(resolve(import.meta.dirname, '../../app/pricing/testdata/import/calc-prices.xlsx'), workbook);
writeFileSync(join(desk, 'answer'), workbook);

const program = programForEachTest({ env: { DISPLAY: ':tobrek-test', TOBREK_FILE_DIALOG: join(desk, 'file-dialog') } });
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

type Item = { code: string; prices: { finishId: number | null; centimes: number }[] };
const listed = (page: Page) => invoke<Item[]>(page, 'items_list', { filter: { supplier: 'Alu' }, lang: 'en' });

async function openImport(lang: string): Promise<Page> {
  const page = await openScreen(program, '#/catalogue', lang);
  await page.getByRole('tab').nth(1).click();
  await page.locator('.items-panel .panel-actions button').first().click();
  await page.locator('.import-dialog').waitFor(wait);
  return page;
}

async function choose(page: Page, select: string, option: string | RegExp): Promise<void> {
  await page.locator('.import-dialog').getByRole('combobox', { name: select, exact: true }).click();
  await page.getByRole('option', typeof option === 'string' ? { name: option, exact: true } : { name: option }).click();
}

describe('the price import dialog', () => {
  it('imports a workbook: columns mapped, previewed, applied, then reverted', { timeout: 300_000 }, async () => {
    const setup = await program.commands();
    await invoke(setup, 'finishes_create', { name: 'Anodised' });
    const id = await invoke<number>(setup, 'items_create', {
      input: { kind: 'profile', supplier: 'Alu', code: 'AL-100', name: 'Dormant', priceUnit: 'm', lang: 'en' },
    });
    await invoke(setup, 'prices_set', { item: id, finish: null, amount: '40.00', lang: 'en' });
    await setup.close();

    const page = await openImport('en');
    const dialog = page.locator('.import-dialog');
    await dialog.getByRole('button', { name: 'Choose a file…' }).click();
    await dialog.getByText('File: tarif.xlsx. 7 rows, 5 columns. The first rows are shown below.').waitFor(wait);
    expect(await dialog.getByRole('combobox', { name: 'Sheet' }).innerText()).toBe('Tarif');
    expect(await dialog.getByRole('table', { name: 'First rows of the data' }).locator('tbody tr').nth(2).innerText()).toContain('AL-100');

    await choose(page, 'Column A', 'Code');
    await choose(page, 'Column B', 'Name');
    await choose(page, 'Column C', 'Price (All finishes)');
    await choose(page, 'Column D', 'Price (Anodised)');
    await dialog.getByRole('textbox', { name: 'Supplier' }).fill('Alu');
    await dialog.getByRole('spinbutton', { name: 'First data row' }).fill('3');
    await choose(page, 'New codes', 'Create them');
    // The workbook's prices mix numbers and texts written with a comma; the
    // sample is read again with the chosen mark.
    await choose(page, 'Decimal separator in the prices', /^Comma/);
    await until(() => dialog.getByRole('table', { name: 'First rows of the data' }).locator('tbody tr').nth(2).innerText()).toContain('45,37');
    const apply = dialog.page().getByRole('button', { name: 'Apply', exact: true });
    expect(await apply.isDisabled()).toBe(true);

    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    const counts = dialog.getByRole('list', { name: 'Row counts by result' });
    await until(() => counts.innerText()).toMatch(/1 updated\s+3 new\s+0 unchanged\s+0 refused\s+0 skipped/);
    const changes = dialog.getByRole('table', { name: 'Price changes' }).locator('tbody tr');
    expect(await changes.first().innerText()).toMatch(/3\s+AL-100\s+All finishes\s+40\.00.*45\.37/s);
    expect(await changes.nth(1).innerText()).toMatch(/AL-100\s+Anodised\s+—\s+52\.50/);
    expect(await changes.nth(2).innerText()).toContain('new article');
    // Any option changed drops the preview, so only what was previewed applies.
    await dialog.getByRole('switch', { name: 'Round to the centime (half up)' }).click();
    await counts.waitFor({ state: 'detached' });
    expect(await apply.isDisabled()).toBe(true);
    await dialog.getByRole('switch', { name: 'Round to the centime (half up)' }).click();
    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    await counts.waitFor(wait);

    await apply.click();
    await dialog.getByText('Prices updated. A safety backup was made first.').waitFor(wait);
    const al100 = async () => (await listed(page)).find((i) => i.code === 'AL-100')?.prices.find((p) => p.finishId === null)?.centimes;
    expect(await al100()).toBe(4537);
    expect((await listed(page)).map((i) => i.code).sort()).toEqual(['1234.5', 'AL-100', 'AL-200', 'AL-300']);
    // The articles screen behind the dialog took the new articles.
    await until(() => page.locator('.items-grid').innerText()).toContain('AL-200');

    await dialog.getByRole('button', { name: 'Revert this import' }).click();
    await dialog.getByText(/^Import reverted: \d+ prices restored, 3 new articles removed\.$/).waitFor(wait);
    expect(await al100()).toBe(4000);
    expect((await listed(page)).map((i) => i.code)).toEqual(['AL-100']);
    await page.getByRole('button', { name: 'Close', exact: true }).first().click();
    await dialog.waitFor({ state: 'detached' });

    // Applied again, then reverted from a dialog opened later.
    await page.locator('.items-panel .panel-actions button').first().click();
    await dialog.getByRole('button', { name: 'Choose a file…' }).click();
    await dialog.getByRole('textbox', { name: 'Supplier' }).waitFor(wait);
    expect(await dialog.getByRole('button', { name: 'Revert the last import' }).count()).toBe(0);
    await dialog.getByRole('textbox', { name: 'Supplier' }).fill('Alu');
    // The mapping stored by the apply comes back when the file is taken again.
    await dialog.getByRole('button', { name: 'Choose a file…' }).click();
    await until(() => dialog.getByRole('combobox', { name: 'Column D', exact: true }).innerText()).toBe('Price (Anodised)');
    expect(await dialog.getByRole('spinbutton', { name: 'First data row' }).inputValue()).toBe('3');
    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    await counts.waitFor(wait);
    await apply.click();
    await dialog.getByText('Prices updated. A safety backup was made first.').waitFor(wait);
    await page.getByRole('button', { name: 'Close', exact: true }).first().click();
    await page.locator('.items-panel .panel-actions button').first().click();
    await dialog.getByRole('button', { name: 'Revert the last import' }).click();
    await dialog.getByText(/^Import reverted: /).waitFor(wait);
    expect(await al100()).toBe(4000);

    for (const lang of ['fr', 'ar']) {
      const shown = await openImport(lang);
      const d = shown.locator('.import-dialog');
      // The file taken again once the supplier is given brings back the
      // mapping its apply stored.
      await d.locator('.import-section button').first().click();
      await d.locator('.import-options input').first().fill('Alu');
      await d.locator('.import-section button').first().click();
      await until(() => d.locator('.import-sample th').first().getByRole('combobox').innerText()).toBe(lang === 'fr' ? 'Code' : 'الرمز');
      await d.locator('.dialog-footer button').nth(1).click();
      await d.locator('.import-counts').waitFor(wait);
      await shot(shown, `import-preview-${lang}`);
      await d.locator('.import-sample').scrollIntoViewIfNeeded();
      await shot(shown, `import-columns-${lang}`);
      await shown.close();
    }
    await page.close();
  });
  it("takes the last quick add's supplier, says why rows were skipped, keeps the revert away from Close, and names a vanished import", { timeout: 300_000 }, async () => {
    const setup = await program.commands();
    const id = await invoke<number>(setup, 'items_create', {
      input: { kind: 'profile', supplier: 'Alu', code: 'AL-100', name: 'Dormant', priceUnit: 'm', lang: 'en' },
    });
    await invoke(setup, 'prices_set', { item: id, finish: null, amount: '40.00', lang: 'en' });
    // The last quick add was for another supplier, which the field offers.
    await invoke(setup, 'kv_set', { key: 'quickAddSupplier', value: 'Quincaillerie' });
    await setup.close();

    const page = await openImport('fr');
    const dialog = page.locator('.import-dialog');
    await dialog.getByRole('button', { name: 'Choisir un fichier…' }).click();
    const supplier = dialog.getByRole('textbox', { name: 'Fournisseur' });
    await supplier.waitFor(wait);
    await choose(page, 'Colonne A', 'Code');
    await choose(page, 'Colonne C', 'Prix (Toutes finitions)');
    await dialog.getByRole('spinbutton', { name: 'Première ligne de données' }).fill('3');
    expect(await supplier.inputValue()).toBe('Quincaillerie');
    const preview = page.getByRole('button', { name: 'Aperçu', exact: true });
    const counts = dialog.getByRole('list', { name: 'Nombre de lignes par résultat' });
    const skipped = /0 modifiés\s+0 nouveaux\s+0 inchangés\s+0 refusés\s+4 ignorés/;
    await preview.click();
    await until(() => counts.innerText()).toMatch(skipped);
    await dialog.getByText(/^Ignorés : les lignes dont le code n’est pas un article du fournisseur « \u2066?Quincaillerie\u2069? »\./).waitFor(wait);
    await supplier.fill('');
    await preview.click();
    await until(() => counts.innerText()).toMatch(skipped);
    await dialog.getByText(/^Ignorés : les lignes dont le code n’est pas un article sans fournisseur\./).waitFor(wait);
    await supplier.fill('Alu');
    await preview.click();
    await until(() => counts.innerText()).toMatch(/1 modifiés\s+0 nouveaux\s+0 inchangés\s+0 refusés\s+3 ignorés/);
    await dialog.getByText(/^Ignorés : les lignes dont le code n’est pas un article du fournisseur « \u2066?Alu\u2069? »\./).waitFor(wait);
    await shot(page, 'import-skipped-fr');

    // After the apply the footer only closes; the revert stands by the counts.
    await page.getByRole('button', { name: 'Appliquer', exact: true }).click();
    await dialog.getByText('Prix mis à jour. Une sauvegarde de sécurité a été faite avant.').waitFor(wait);
    expect(await page.locator('.dialog-footer').getByRole('button').allInnerTexts()).toEqual(['Fermer']);
    expect(await dialog.locator('.import-body').getByRole('button', { name: 'Défaire cet import' }).count()).toBe(1);
    await shot(page, 'import-applied-fr');
    await page.getByRole('button', { name: 'Fermer', exact: true }).first().click();
    await dialog.waitFor({ state: 'detached' });

    // The import remembered as the last one no longer exists.
    await invoke(page, 'kv_set', { key: 'importLast', value: '9999' });
    await page.locator('.items-panel .panel-actions button').first().click();
    await dialog.getByRole('button', { name: 'Défaire le dernier import' }).click();
    await dialog.getByRole('alert').getByText("Cet élément n'existe plus (id 9999).", { exact: true }).waitFor(wait);
    await page.close();
  });

  it('imports pasted cells, and refuses an apply when the file changed since its preview', { timeout: 300_000 }, async () => {
    const page = await openImport('en');
    const dialog = page.locator('.import-dialog');
    await dialog.getByRole('textbox', { name: 'Or paste from Excel' }).fill('Code\tPrice\nCOL-1\t3.5\nCOL-2\t4,25\n');
    await dialog.getByRole('textbox', { name: 'Or paste from Excel' }).press('Control+Enter');
    await dialog.getByText('Pasted data. 3 rows, 2 columns. The first rows are shown below.').waitFor(wait);
    await choose(page, 'Column A', 'Code');
    await choose(page, 'Column B', 'Price (All finishes)');
    await dialog.getByRole('textbox', { name: 'Supplier' }).fill('Collé');
    await choose(page, 'New codes', 'Create them');
    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    const counts = dialog.getByRole('list', { name: 'Row counts by result' });
    await until(() => counts.innerText()).toMatch(/0 updated\s+1 new\s+0 unchanged\s+1 refused/);
    await dialog.getByRole('table', { name: 'Refused rows (1)' }).waitFor(wait);
    await page.getByRole('button', { name: 'Apply', exact: true }).click();
    await dialog.getByText('Prices updated. A safety backup was made first.').waitFor(wait);
    expect((await invoke<Item[]>(page, 'items_list', { filter: { supplier: 'Collé' }, lang: 'en' })).map((i) => i.code)).toEqual(['COL-1']);
    await page.getByRole('button', { name: 'Close', exact: true }).first().click();

    // The workbook previewed, then saved again with other prices before the apply.
    await page.locator('.items-panel .panel-actions button').first().click();
    await dialog.getByRole('button', { name: 'Choose a file…' }).click();
    await choose(page, 'Column A', 'Code');
    await choose(page, 'Column C', 'Price (All finishes)');
    await dialog.getByRole('textbox', { name: 'Supplier' }).fill('Alu');
    await dialog.getByRole('spinbutton', { name: 'First data row' }).fill('3');
    await choose(page, 'New codes', 'Create them');
    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    await counts.waitFor(wait);
    copyFileSync(resolve(import.meta.dirname, '../../app/pricing/testdata/import/writer-prices.xlsx'), workbook);
    try {
      await page.getByRole('button', { name: 'Apply', exact: true }).click();
      await dialog.getByText('The file or the options changed since the preview. Preview again before applying.').waitFor(wait);
      expect(await invoke<Item[]>(page, 'items_list', { filter: { supplier: 'Alu' }, lang: 'en' })).toEqual([]);
      await dialog.getByRole('button', { name: 'Preview again' }).click();
      await dialog.getByText('The file or the options changed since the preview.', { exact: false }).waitFor({ state: 'detached' });
    } finally {
      copyFileSync(resolve(import.meta.dirname, '../../app/pricing/testdata/import/calc-prices.xlsx'), workbook);
    }
    await page.close();
  });
});
