// The quote settings of the settings screen and the selling rates of the
// catalogue screen, through the real program: set up, refused with their
// coded errors under the field or cell concerned, kept over a restart, and
// shown in the three languages. The logo is picked in the program's own open
// dialog, answered by a stand-in for the desktop's file chooser. Screenshots
// in French and Arabic go to build/screenshots/.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

// The desktop's file chooser: answers the path written in "answer" beside it,
// or cancels when there is none.
const desk = mkdtempSync(join(tmpdir(), 'tobrek-desk-'));
writeFileSync(join(desk, 'file-dialog'), '#!/bin/sh\nanswer=$(cat "$(dirname "$0")/answer" 2>/dev/null)\n[ -n "$answer" ] || exit 1\nprintf "%s\\n" "$answer"\n');
chmodSync(join(desk, 'file-dialog'), 0o755);

// A small logo: a blue band on white, wider than high, as RGB rows.
function logoPng(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height, 0xff);
  for (let y = 0; y < height; y++) {
    rows[y * (width * 3 + 1)] = 0;
    if (y < height / 3 || y > (2 * height) / 3) continue;
    for (let x = 0; x < width; x++) rows.set([0x1f, 0x5f, 0xbf], y * (width * 3 + 1) + 1 + x * 3);
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk('IHDR', head), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
const logo = join(desk, 'logo.png');
writeFileSync(logo, logoPng(150, 50));
// A PNG signature at the head of one byte more than a logo may hold.
const huge = join(desk, 'huge.png');
const hugeBytes = Buffer.alloc(512 * 1024 + 1);
Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(hugeBytes);
writeFileSync(huge, hugeBytes);
const answerWith = (path: string | null) =>
  path === null ? rmSync(join(desk, 'answer'), { force: true }) : writeFileSync(join(desk, 'answer'), path);

const program = programForEachTest({ env: { DISPLAY: ':tobrek-test', TOBREK_FILE_DIALOG: join(desk, 'file-dialog') } });
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

type Settings = { vatBp: number; method: { kind: string; value?: number }; prefix: string; header: string; footer: string; showDrawing: boolean; showComponents: boolean };

// --- the quote settings ---------------------------------------------------------

async function openDevis(lang: string): Promise<{ page: Page; section: Locator }> {
  const page = await openScreen(program, '#/settings', lang);
  const section = page.locator('#set-devis');
  await section.waitFor(wait);
  await until(() => section.getByRole('button', { name: /^(Save devis settings|Enregistrer les réglages du devis|حفظ إعدادات عرض السعر)$/ }).isEnabled()).toBe(true);
  return { page, section };
}

const field = (section: Locator, name: string) => section.getByRole('textbox', { name, exact: true });
const errorUnder = (section: Locator, setting: string) => section.locator(`[data-setting="${setting}"] .field-error`);

describe('the quote settings', () => {
  it('are set up, refused under their field, kept over a restart, and read in every language', { timeout: 300_000 }, async () => {
    let { page, section } = await openDevis('fr');
    // Never saved: the workshop's defaults.
    expect(await field(section, 'Taux de TVA (%)').inputValue()).toBe('20');
    expect(await field(section, 'Coefficient').inputValue()).toBe('1');
    expect(await field(section, 'Préfixe du numéro').inputValue()).toBe('D');
    expect(await section.getByRole('combobox', { name: 'Méthode de prix' }).innerText()).toBe('Coefficient sur le coût');
    expect(await section.getByRole('switch').evaluateAll((s) => s.map((e) => e.getAttribute('aria-checked')))).toEqual(['false', 'false']);
    expect(await section.getByText('Aucun logo').isVisible()).toBe(true);

    const save = section.getByRole('button', { name: 'Enregistrer les réglages du devis' });
    // Too many decimals is refused by the page, a rate over 100 by the program.
    await field(section, 'Taux de TVA (%)').fill('20,555');
    await save.click();
    await until(() => errorUnder(section, 'vat').innerText()).toBe("Le réglage du devis Taux de TVA (%) n'est pas valide.");
    expect(await invoke<boolean>(page, 'ws_devis_settings_get').then((s) => (s as unknown as Settings).vatBp)).toBe(2000);
    await field(section, 'Taux de TVA (%)').fill('150');
    await save.click();
    await until(() => errorUnder(section, 'vat').innerText()).toBe("Le réglage du devis Taux de TVA (%) n'est pas valide.");
    await field(section, 'Préfixe du numéro').fill('D1');
    await field(section, 'Taux de TVA (%)').fill('5,5');
    await save.click();
    await until(() => errorUnder(section, 'prefix').innerText()).toBe("Le réglage du devis Préfixe du numéro n'est pas valide.");
    expect(await errorUnder(section, 'vat').count()).toBe(0);

    await field(section, 'Préfixe du numéro').fill(' dv ');
    await field(section, 'Coefficient').fill('0,95');
    await until(() => section.getByText('En dessous de 1, les prix sont inférieurs au coût.').isVisible()).toBe(true);
    await section.getByRole('combobox', { name: 'Méthode de prix' }).click();
    await page.getByRole('option', { name: 'Majoration sur le coût' }).click();
    expect(await field(section, 'Majoration (%)').inputValue()).toBe('');
    await field(section, 'Majoration (%)').fill('35,5');
    await field(section, "Texte d'en-tête").fill('Atelier Alu Nord\n12 rue des Forges, Casablanca\nTél. 05 22 00 00 00');
    await field(section, 'Texte de pied de page').fill('Devis valable 30 jours. Acompte de 40 % à la commande.');
    await section.getByRole('switch', { name: 'Imprimer le dessin de chaque ligne' }).click();
    await save.click();
    await page.getByText('Réglages du devis enregistrés', { exact: true }).waitFor(wait);
    expect(await field(section, 'Préfixe du numéro').inputValue()).toBe('dv');
    const saved: Settings = {
      vatBp: 550,
      method: { kind: 'markup', value: 3550 },
      prefix: 'dv',
      header: 'Atelier Alu Nord\n12 rue des Forges, Casablanca\nTél. 05 22 00 00 00',
      footer: 'Devis valable 30 jours. Acompte de 40 % à la commande.',
      showDrawing: true,
      showComponents: false,
    };
    expect(await invoke(page, 'ws_devis_settings_get')).toEqual(saved);

    // The logo: too large is refused and changes nothing; a cancelled
    // dialog changes nothing; a PNG shows at once.
    answerWith(huge);
    await section.getByRole('button', { name: 'Choisir...' }).click();
    await until(() => section.getByRole('alert').innerText()).toBe('Le logo dépasse 512 Ko.');
    expect(await section.getByText('Aucun logo').isVisible()).toBe(true);
    answerWith(logo);
    await section.getByRole('button', { name: 'Choisir...' }).click();
    const preview = section.getByRole('img', { name: "Logo de l'atelier" });
    await preview.waitFor(wait);
    expect(await section.getByRole('alert').count()).toBe(0);
    expect(await preview.evaluate((img) => (img as HTMLImageElement).naturalWidth > 0)).toBe(true);
    answerWith(null);
    await section.getByRole('button', { name: 'Remplacer...' }).click();
    await until(() => section.getByRole('button', { name: 'Remplacer...' }).isEnabled()).toBe(true);
    expect(await preview.isVisible()).toBe(true);
    await section.scrollIntoViewIfNeeded();
    await shot(page, 'quote-settings-fr');

    await program.restart();
    ({ page, section } = await openDevis('ar'));
    expect(await field(section, 'نسبة الضريبة (%)').inputValue()).toBe('5,5');
    expect(await field(section, 'الهامش (%)').inputValue()).toBe('35,5');
    expect(await field(section, 'بادئة الرقم').inputValue()).toBe('dv');
    expect(await field(section, 'نص التذييل').inputValue()).toBe(saved.footer);
    expect(await section.getByRole('switch', { name: 'طباعة رسم كل سطر' }).getAttribute('aria-checked')).toBe('true');
    await section.getByRole('img', { name: 'شعار الورشة' }).waitFor(wait);
    await field(section, 'الهامش (%)').fill('1001');
    await section.getByRole('button', { name: 'حفظ إعدادات عرض السعر' }).click();
    await until(() => errorUnder(section, 'value').innerText()).toBe('إعداد عرض الأسعار طريقة التسعير غير صالح.');
    await section.scrollIntoViewIfNeeded();
    await shot(page, 'quote-settings-ar');

    // English reads its own decimal mark, and a grouping comma is never one.
    ({ page, section } = await openDevis('en'));
    expect(await field(section, 'VAT rate (%)').inputValue()).toBe('5.5');
    expect(await field(section, 'Markup (%)').inputValue()).toBe('35.5');
    await field(section, 'Markup (%)').fill('1,000');
    await section.getByRole('button', { name: 'Remove' }).click();
    await section.getByText('No logo').waitFor(wait);
    await section.getByRole('button', { name: 'Save devis settings' }).click();
    await page.getByText('Devis settings saved', { exact: true }).waitFor(wait);
    expect(await field(section, 'Markup (%)').inputValue()).toBe('1000');
    expect(await invoke(page, 'ws_devis_settings_get')).toEqual({ ...saved, method: { kind: 'markup', value: 100_000 } });
    expect(await invoke(page, 'ws_devis_logo_get')).toBeNull();
  });
});

// What the program answers a read of the settings: null when it reads, else
// the refusal's code.
const settingsRefusal = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __TOBREK_INTERNALS__: { invoke: (c: string) => Promise<unknown> } }).__TOBREK_INTERNALS__
      .invoke('ws_devis_settings_get')
      .then(
        () => null,
        (e: unknown) => (typeof e === 'object' && e !== null && 'code' in e ? String(e.code) : String(e)),
      ),
  );

// Where an element stands in the window, and whether it is wholly inside it.
const place = (target: Locator) =>
  target.evaluate((e) => {
    const r = e.getBoundingClientRect();
    return { top: Math.round(r.top), inView: r.top >= 0 && r.bottom <= window.innerHeight };
  });

describe('the quote settings when they go wrong', () => {
  it('stored out of range: the good settings are kept, the one reset is named, and saving repairs the quotes', { timeout: 300_000 }, async () => {
    const dir = program.dataDir;
    const stored = JSON.stringify({ vatBp: -7, method: { kind: 'markup', value: 3500 }, prefix: 'Dv', header: 'Atelier', footer: 'Merci', showDrawing: true, showComponents: false });
    await program.restart(() =>
      execFileSync('sqlite3', [
        '-cmd',
        '.timeout 20000',
        join(dir, 'tobrek-workspace.sqlite'),
        `INSERT OR REPLACE INTO kv (key, value, updated_at) VALUES ('devis:settings', '${stored}', '2026-01-05T08:00:00.000000Z')`,
      ]),
    );
    let { page, section } = await openDevis('fr');
    await until(() => section.getByRole('alert').innerText()).toBe(
      "Les réglages du devis enregistrés n'ont pas pu être tous lus. Vérifiez-les puis enregistrez ; d'ici là, aucun devis ne peut être chiffré ni émis. " +
        'Remis à leur valeur par défaut : Taux de TVA (%).',
    );
    expect(await field(section, 'Taux de TVA (%)').inputValue()).toBe('20');
    expect(await field(section, 'Majoration (%)').inputValue()).toBe('35');
    expect(await field(section, 'Préfixe du numéro').inputValue()).toBe('Dv');
    expect(await field(section, "Texte d'en-tête").inputValue()).toBe('Atelier');
    expect(await section.getByRole('switch', { name: 'Imprimer le dessin de chaque ligne' }).getAttribute('aria-checked')).toBe('true');
    await section.scrollIntoViewIfNeeded();
    await shot(page, 'quote-settings-damaged-fr');
    // Quotes stay refused until valid settings are saved over the row.
    expect(await settingsRefusal(page)).toBe('E_DEVIS_SETTING');

    ({ page, section } = await openDevis('ar'));
    await until(() => section.getByRole('alert').innerText()).toMatch(/^تعذرت قراءة بعض إعدادات عرض السعر المحفوظة\..* أُعيدت إلى قيمها الافتراضية: نسبة الضريبة \(%\)\.$/);
    await section.scrollIntoViewIfNeeded();
    await shot(page, 'quote-settings-damaged-ar');
    await section.getByRole('button', { name: 'حفظ إعدادات عرض السعر' }).click();
    await page.getByText('تم حفظ إعدادات عرض السعر', { exact: true }).waitFor(wait);
    expect(await settingsRefusal(page)).toBeNull();
    expect(await section.getByRole('alert').count()).toBe(0);
    expect(await invoke(page, 'ws_devis_settings_get')).toEqual({
      vatBp: 2000,
      method: { kind: 'markup', value: 3500 },
      prefix: 'Dv',
      header: 'Atelier',
      footer: 'Merci',
      showDrawing: true,
      showComponents: false,
    });
  });

  it('shows every refusal beside its field and its help without moving the others, and brings the first into view', { timeout: 300_000 }, async () => {
    const { page, section } = await openDevis('fr');
    const vat = field(section, 'Taux de TVA (%)');
    const coefficient = field(section, 'Coefficient');
    const save = section.getByRole('button', { name: 'Enregistrer les réglages du devis' });
    const vatHelp = section.getByText('Entre 0 et 100, par exemple 20.', { exact: true });
    const invalid = (label: string) => `Le réglage du devis ${label} n'est pas valide.`;

    // Refused by the program, from a field in view with room for its
    // message: the fields after it and the button stay where they were.
    await section.evaluate((e) => e.scrollIntoView({ block: 'start' }));
    await vat.fill('150');
    const before = await Promise.all([place(field(section, 'Préfixe du numéro')), place(coefficient), place(save)]);
    await vat.press('Enter');
    await until(() => errorUnder(section, 'vat').innerText()).toBe(invalid('Taux de TVA (%)'));
    expect(await Promise.all([place(field(section, 'Préfixe du numéro')), place(coefficient), place(save)])).toEqual(before);
    expect(await vatHelp.isVisible()).toBe(true);

    // Two numbers that do not read: both told at once; a message goes only
    // when its own field changes.
    await vat.fill('20,555');
    await coefficient.fill('abc');
    await save.click();
    await until(() => errorUnder(section, 'value').innerText()).toBe(invalid('Méthode de prix'));
    expect(await errorUnder(section, 'vat').innerText()).toBe(invalid('Taux de TVA (%)'));
    await coefficient.fill('1,2');
    await until(() => errorUnder(section, 'value').count()).toBe(0);
    expect(await errorUnder(section, 'vat').innerText()).toBe(invalid('Taux de TVA (%)'));

    // Saved from the bottom of a short window, the refused VAT comes into
    // view with its help.
    await page.setViewportSize({ width: 1280, height: 420 });
    await vat.fill('150');
    await save.scrollIntoViewIfNeeded();
    expect((await place(vat)).inView).toBe(false);
    await save.click();
    await until(async () => (await place(errorUnder(section, 'vat'))).inView).toBe(true);
    expect((await place(vatHelp)).inView).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.closest('[data-setting]')?.getAttribute('data-setting'))).toBe('vat');
    await shot(page, 'quote-settings-refused-fr');
  });
});

// --- the selling rates ----------------------------------------------------------

async function openRates(lang: string): Promise<{ page: Page; rates: Locator; grid: Locator }> {
  const page = await openScreen(program, '#/catalogue', lang);
  await page.getByRole('tab').nth(2).click();
  const rates = page.getByTestId('rates');
  const grid = rates.getByRole('grid');
  await until(() => bodyRows(grid).count()).toBeGreaterThan(0);
  return { page, rates, grid };
}

// What the grid says of the edit it keeps open.
// What the user reads beside the refused cell.
const cellError = (view: Locator) => view.locator('.grid-frame .grid-refusal').innerText();
const cell = (grid: Locator, row: number, col: number) => grid.locator(`.grid-body [data-r="${row}"][data-c="${col}"]`);
const bodyRows = (grid: Locator) => grid.locator('[role="row"][aria-rowindex]:not([aria-rowindex="1"])');
const rowTexts = (grid: Locator) =>
  bodyRows(grid).evaluateAll((rows) => rows.map((r) => [...r.querySelectorAll('[role="gridcell"]')].map((c) => (c as HTMLElement).innerText)));

async function typeInCell(page: Page, target: Locator, text: string): Promise<void> {
  await target.click();
  await page.keyboard.press('F2');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

describe('the selling rates', () => {
  program.keepData();

  it('are set per typology in place, refused at their cell, added once and removed', { timeout: 300_000 }, async () => {
    const { page, rates, grid } = await openRates('en');
    const remove = rates.getByRole('button', { name: 'Remove' });
    expect(await rowTexts(grid)).toEqual([['Workshop default', 'All typologies', '—', '—', '—', '—']]);
    expect(await remove.isDisabled()).toBe(true);
    await cell(grid, 0, 0).click();
    await page.keyboard.press('Delete');
    expect(await page.getByRole('alertdialog').count()).toBe(0);

    // Labour without a basis counts per unit; cleared, it takes its basis along.
    await typeInCell(page, cell(grid, 0, 3), '45');
    await until(() => rowTexts(grid)).toEqual([['Workshop default', 'All typologies', 'Per unit', '45.00', '—', '—']]);
    await typeInCell(page, cell(grid, 0, 3), '');
    await until(() => rowTexts(grid)).toEqual([['Workshop default', 'All typologies', '—', '—', '—', '—']]);

    await rates.getByRole('button', { name: 'Add a rate' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add a rate' });
    await until(() => dialog.getByRole('combobox', { name: 'Typology' }).innerText()).toBe('Fixed window');
    expect(await dialog.getByRole('combobox', { name: 'System' }).innerText()).toBe('Example system');
    await dialog.getByRole('combobox', { name: 'Typology' }).click();
    await page.getByRole('option', { name: 'Single door' }).click();
    await dialog.getByRole('button', { name: 'Add a rate' }).click();
    await until(() => rowTexts(grid)).toEqual([
      ['Workshop default', 'All typologies', '—', '—', '—', '—'],
      ['Example system', 'Single door', '—', '—', '—', '—'],
    ]);
    expect(await remove.isEnabled()).toBe(true);

    // A basis chosen without labour is not kept.
    await cell(grid, 1, 2).click();
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    await until(() => invoke<{ labourBasis: string | null }[]>(page, 'ws_rates_list', { lang: 'en' }).then((r) => r.length)).toBe(2);
    expect(await rowTexts(grid).then((r) => r[1][2])).toBe('—');

    // English groups with commas: 12,5 is no amount; the editor stays open
    // with the message, named by the column's header.
    await typeInCell(page, cell(grid, 1, 3), '12,5');
    const editor = grid.locator('.grid-input[aria-invalid="true"]');
    await editor.waitFor(wait);
    expect(await cellError(rates)).toBe('Labour: this amount cannot be read. Use for example 1234,56 or 1 234,56.');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('1,234.5');
    await page.keyboard.press('Enter');
    await until(() => rowTexts(grid).then((r) => r[1])).toEqual(['Example system', 'Single door', 'Per unit', '1,234.50', '—', '—']);
    await typeInCell(page, cell(grid, 1, 5), '0.005');
    await until(() => cellError(rates)).toBe('Sell per unit: an amount has at most 2 decimals.');
    await page.keyboard.press('Escape');
    await typeInCell(page, cell(grid, 1, 4), '2000000000');
    await until(() => cellError(rates)).toBe('Sell per m²: the amount must be between 0 and 1 000 000 000 DH.');
    await page.keyboard.press('Escape');
    await typeInCell(page, cell(grid, 1, 4), '350');

    // Adding a typology that has its row selects that row, adding nothing.
    await cell(grid, 0, 0).click();
    await rates.getByRole('button', { name: 'Add a rate' }).click();
    await until(() => dialog.getByRole('combobox', { name: 'Typology' }).innerText()).toBe('Fixed window');
    await dialog.getByRole('combobox', { name: 'Typology' }).click();
    await page.getByRole('option', { name: 'Single door' }).click();
    await dialog.getByRole('button', { name: 'Add a rate' }).click();
    await until(() => dialog.count()).toBe(0);
    expect(await bodyRows(grid).count()).toBe(2);
    expect(await bodyRows(grid).nth(1).getAttribute('aria-selected')).toBe('true');

    // A system with no published revision has no typologies to offer.
    await invoke(page, 'catalogue_duplicate', { source: 'example_system', newId: 'draft_only' });
    await invoke(page, 'catalogue_draft_op', { system: 'draft_only', op: { op: 'set', pointer: '/name', value: 'Draft system' } });
    await page.reload();
    await page.getByRole('tab').nth(2).click();
    await rates.getByRole('button', { name: 'Add a rate' }).click();
    await dialog.getByRole('combobox', { name: 'System' }).click();
    await page.getByRole('option', { name: 'Draft system' }).click();
    await dialog.getByText('System draft_only has no published revision, so a construction cannot use it.').waitFor(wait);
    expect(await dialog.getByRole('combobox', { name: 'Typology' }).isDisabled()).toBe(true);
    expect(await dialog.getByRole('button', { name: 'Add a rate' }).isDisabled()).toBe(true);
    await dialog.getByRole('button', { name: 'Cancel' }).click();

    // Another rate, then the door's removed after its confirmation.
    await rates.getByRole('button', { name: 'Add a rate' }).click();
    await dialog.getByRole('combobox', { name: 'System' }).click();
    await page.getByRole('option', { name: 'Example system' }).click();
    await until(() => dialog.getByRole('combobox', { name: 'Typology' }).innerText()).toBe('Fixed window');
    await dialog.getByRole('button', { name: 'Add a rate' }).click();
    await until(() => bodyRows(grid).count()).toBe(3);
    // Rows come in the order of their system and typology ids.
    await until(() => rowTexts(grid).then((r) => r[2][1])).toBe('Fixed window');
    await typeInCell(page, cell(grid, 2, 5), '900');
    await cell(grid, 1, 1).click();
    await page.keyboard.press('Delete');
    const confirm = page.getByRole('alertdialog', { name: 'Remove this rate?' });
    expect(await confirm.getByText('The rate of Single door is removed; the default row applies to it again.').count()).toBe(1);
    await confirm.getByRole('button', { name: 'Remove' }).click();
    await until(() => rowTexts(grid)).toEqual([
      ['Workshop default', 'All typologies', '—', '—', '—', '—'],
      ['Example system', 'Fixed window', '—', '—', '—', '900.00'],
    ]);
    expect(await remove.isDisabled()).toBe(true);
  });

  it('are read and typed in French and Arabic after a restart', { timeout: 300_000 }, async () => {
    await program.restart();
    let { page, rates, grid } = await openRates('fr');
    await until(() => rowTexts(grid)).toEqual([
      ["Défaut de l'atelier", 'Toutes les typologies', '—', '—', '—', '—'],
      ['Example system', 'Fenêtre fixe', '—', '—', '—', '900,00'],
    ]);
    // The French decimal mark; the text the editor starts from is the plain number.
    await typeInCell(page, cell(grid, 0, 4), '1 234,5');
    await until(() => rowTexts(grid).then((r) => r[0][4])).toBe('1\u00a0234,50');
    await cell(grid, 0, 4).click();
    await page.keyboard.press('F2');
    expect(await grid.locator('.grid-input').inputValue()).toBe('1234,50');
    await page.keyboard.press('Escape');
    await typeInCell(page, cell(grid, 1, 3), '12.5.0');
    await until(() => cellError(rates)).toBe("Main-d'œuvre : ce montant est illisible. Exemple : 1234,56 ou 1 234,56.");
    await shot(page, 'rates-fr');
    await page.keyboard.press('Escape');

    ({ page, rates, grid } = await openRates('ar'));
    await until(() => rowTexts(grid)).toEqual([
      ['افتراضي الورشة', 'كل الأنماط', '—', '—', '1\u00a0234,50', '—'],
      ['Example system', 'نافذة ثابتة', '—', '—', '—', '900,00'],
    ]);
    await typeInCell(page, cell(grid, 1, 3), '12,5');
    await until(() => rowTexts(grid).then((r) => r[1].slice(2, 4))).toEqual(['للوحدة', '12,50']);
    await typeInCell(page, cell(grid, 1, 5), 'abc');
    await until(() => cellError(rates)).toBe('البيع للوحدة: تعذرت قراءة هذا المبلغ. مثال: 1234,56 أو 1 234,56.');
    await shot(page, 'rates-ar');
    await page.keyboard.press('Escape');
  });
});
