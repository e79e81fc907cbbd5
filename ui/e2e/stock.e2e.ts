// The cutting settings and the offcut stock in the real program on a
// temporary data folder, with screenshots in French and Arabic in
// build/screenshots/.
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();


// A loaded machine may take seconds to render a screen.
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

const open = (hash: string, lang = 'en') => openScreen(program, hash, lang);


const setting = (page: Page, key: string) => page.locator(`[data-setting="${key}"]`);
const rowsOf = (grid: Locator) => grid.locator('[role="row"][aria-rowindex]:not([aria-rowindex="1"])');

async function setCutting(page: Page, values: Record<string, string>): Promise<void> {
  for (const [key, text] of Object.entries(values)) await setting(page, key).getByRole('textbox').fill(text);
  await page.getByRole('button', { name: 'Save cutting settings' }).click();
}

describe('the cutting settings', () => {
  it('refuses a zero kerf under its field, saves the four settings in their stored form and reads them back', { timeout: 240_000 }, async () => {
    const page = await open('#/settings');
    await setting(page, 'kerf').getByRole('textbox').waitFor(wait);
    await setCutting(page, { kerf: '0', start_trim: '0', end_trim: '', min_offcut: '300' });
    await setting(page, 'kerf').getByText('Kerf: the value must be greater than zero.').waitFor(wait);
    expect(await setting(page, 'min_offcut').getByRole('textbox').inputValue()).toBe('300');

    await setCutting(page, { kerf: '3,5', end_trim: '5' });
    await page.getByText('Cutting settings saved', { exact: true }).waitFor(wait);
    await until(() => setting(page, 'kerf').getByRole('textbox').inputValue()).toBe('3.5mm');
    expect(await setting(page, 'kerf').locator('.field-error').count()).toBe(0);

    const again = await open('#/settings');
    await until(() => setting(again, 'end_trim').getByRole('textbox').inputValue()).toBe('5mm');
    expect(await setting(again, 'start_trim').getByRole('textbox').inputValue()).toBe('0mm');
    expect(await setting(again, 'min_offcut').getByRole('textbox').inputValue()).toBe('300mm');

    // French and Arabic show the stored text with their decimal comma, and
    // the program takes it back as it stands.
    for (const lang of ['fr', 'ar']) {
      const p = await open('#/settings', lang);
      await until(() => setting(p, 'kerf').getByRole('textbox').inputValue()).toBe('3,5mm');
      const save = p.locator('.cutting-settings .form-actions button');
      await save.scrollIntoViewIfNeeded();
      await save.click();
      await p.locator('.toast-success').first().waitFor(wait);
      expect(await setting(p, 'kerf').locator('.field-error').count()).toBe(0);
      expect(await setting(p, 'kerf').getByRole('textbox').inputValue()).toBe('3,5mm');
      await shot(p, `settings-cutting-${lang}`);
      await p.close();
    }
    await page.close();
    await again.close();
  });
});

describe('the offcut stock', () => {
  it('adds offcuts by hand, filters them by status and discards one from the keyboard', { timeout: 240_000 }, async () => {
    const page = await open('#/stock');
    const profiles = await invoke<{ code: string; barLengthsMm: string[] }[]>(page, 'ws_stock_profiles');
    expect(profiles.length).toBeGreaterThan(0);
    const profile = profiles[0];
    const bars = page.getByRole('table').filter({ hasText: 'Bar lengths' });
    await bars.getByRole('rowheader', { name: profile.code }).waitFor(wait);
    await page.getByText('No offcuts', { exact: true }).waitFor(wait);

    const add = async (length: string, colour = '') => {
      await page.keyboard.press('Control+KeyN');
      const dialog = page.getByRole('dialog', { name: 'Add an offcut' });
      await dialog.waitFor(wait);
      expect(await dialog.getByRole('button', { name: 'Add' }).isDisabled()).toBe(true);
      await page.keyboard.type(profile.code);
      await dialog.getByRole('option').first().waitFor(wait);
      await page.keyboard.press('Enter');
      await dialog.getByRole('textbox', { name: 'Colour' }).fill(colour);
      await dialog.getByRole('textbox', { name: 'Length' }).fill(length);
      await dialog.getByRole('button', { name: 'Add' }).click();
      return dialog;
    };

    // A length that cannot be read keeps the dialog open with its error.
    const refused = await add('abc');
    await refused.getByText(/^Action failed: Length: /).waitFor(wait);
    await page.keyboard.press('Escape');
    await refused.waitFor({ state: 'detached', ...wait });

    const first = await add('1,25 m', 'RAL 9016');
    await first.waitFor({ state: 'detached', ...wait });
    const grid = page.getByRole('grid', { name: 'Offcut list' });
    await until(() => rowsOf(grid).count()).toBe(1);
    const row = rowsOf(grid).first();
    expect(await row.innerText()).toMatch(/M\d+[\s\S]*RAL 9016[\s\S]*1250 mm[\s\S]*Available[\s\S]*Manual/);
    expect(await row.getAttribute('aria-selected')).toBe('true');

    // Under "Used" there is nothing; adding from there comes back to "Available".
    await page.getByRole('combobox', { name: 'Show' }).click();
    await page.getByRole('option', { name: 'Used', exact: true }).click();
    await page.getByText('No offcut with this status').waitFor(wait);
    const second = await add('800', '');
    await second.waitFor({ state: 'detached', ...wait });
    await until(() => page.getByRole('combobox', { name: 'Show' }).innerText()).toBe('Available');
    await until(() => rowsOf(grid).count()).toBe(2);
    const added = rowsOf(grid).nth(1);
    expect(await added.innerText()).toContain('No colour');
    expect(await added.getAttribute('aria-selected')).toBe('true');

    for (const lang of ['fr', 'ar']) {
      const p = await open('#/stock', lang);
      await until(() => rowsOf(p.getByRole('grid')).count()).toBe(2);
      await shot(p, `stock-${lang}`);
      // The add dialog with a refused length, from the keyboard.
      await p.keyboard.press('Control+KeyN');
      const dialog = p.getByRole('dialog');
      await dialog.waitFor(wait);
      await p.keyboard.type(profile.code);
      await dialog.getByRole('option').first().waitFor(wait);
      await p.keyboard.press('Enter');
      await dialog.getByRole('textbox').last().fill('abc');
      await p.keyboard.press('Enter');
      await dialog.getByRole('alert').waitFor(wait);
      await shot(p, `stock-add-${lang}`);
      await p.close();
    }

    // Delete on the first row asks, naming its code; confirming discards it.
    const code = (await rowsOf(grid).first().locator('[role="gridcell"]').first().innerText()).trim();
    await rowsOf(grid).first().locator('[role="gridcell"]').first().click();
    await page.keyboard.press('Delete');
    const confirm = page.getByRole('alertdialog', { name: 'Discard this offcut?' });
    await confirm.getByText(`The offcut ${code} will no longer be offered to cutting plans.`).waitFor(wait);
    await confirm.getByRole('button', { name: 'Discard' }).click();
    await until(() => rowsOf(grid).count()).toBe(1);

    await page.getByRole('combobox', { name: 'Show' }).click();
    await page.getByRole('option', { name: 'All', exact: true }).click();
    await until(() => rowsOf(grid).count()).toBe(2);
    const discarded = rowsOf(grid).filter({ hasText: 'Discarded' });
    await discarded.waitFor(wait);
    // Delete on a discarded offcut opens nothing.
    await discarded.locator('[role="gridcell"]').first().click();
    await page.keyboard.press('Delete');
    await page.getByRole('button', { name: /Add offcut/ }).click();
    await page.getByRole('dialog', { name: 'Add an offcut' }).waitFor(wait);
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    await page.close();
  });
});
