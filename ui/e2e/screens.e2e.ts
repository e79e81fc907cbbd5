// The first screens against the real program on a temporary data folder:
// customers and projects created with the keyboard, edited, refused and
// deleted; the home screen; the appearance and the workshop rounding; all
// of it read back after a restart. Screenshots of each screen in French and
// Arabic go to build/screenshots/.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();
const restart = () => program.restart();

const open = (hash: string, lang = 'en', theme = 'light') => openScreen(program, hash, lang, theme);

const go = (page: Page, hash: string) => page.evaluate((h) => (window.location.hash = h), hash);
const hash = (page: Page) => page.evaluate(() => window.location.hash);
const text = (l: Locator) => l.innerText();
const value = (l: Locator) => l.inputValue();
const rowsOf = async (page: Page, grid: string) =>
  page.getByRole('grid', { name: grid }).locator('[role="row"][aria-rowindex]:not([aria-rowindex="1"])').allInnerTexts();


// A loaded machine may take seconds to render a screen.
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 20_000 });

const PHONE_40 = '0612345678'.repeat(4);

// One customer's story, each step taking up what the one before left.
describe('customers and projects', () => {
  program.keepData();
  let customerId = 0;

  it('creates a customer and two projects with the keyboard only, with the refusals on the right fields', async () => {
    // From the home screen to the customers through the palette.
    const page = await open('');
    await page.getByRole('button', { name: /New customer/ }).waitFor();
    await page.keyboard.press('Control+KeyK');
    await page.getByRole('combobox').waitFor();
    await page.keyboard.type('go to customers');
    await page.keyboard.press('Enter');
    await until(() => hash(page)).toBe('#/customers');
    await page.getByText('No customers yet').waitFor();

    await page.keyboard.press('Control+KeyN');
    const dialog = page.getByRole('dialog', { name: 'New customer' });
    await dialog.waitFor();
    await page.keyboard.type('Atelier Nord');
    await page.keyboard.press('Tab');
    await page.keyboard.type(PHONE_40 + '9');
    await page.keyboard.press('Enter');
    await dialog.getByText('Action failed: Phone: the text is too long.').waitFor();
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Tab');
    await page.keyboard.type('12 rue des Lilas');
    await page.keyboard.press('Enter');
    await until(() => hash(page)).toMatch(/^#\/customers\/\d+$/);
    customerId = Number((await hash(page)).split('/')[2]);
    await page.getByRole('heading', { name: 'Atelier Nord' }).waitFor();

    for (const [name, reference] of [
      ['Cuisine', 'REF-1'],
      ['Salon', ''],
    ]) {
      await go(page, `#/customers/${customerId}`);
      await page.getByRole('button', { name: /New project/ }).waitFor();
      await page.keyboard.press('Control+KeyN');
      const form = page.getByRole('dialog', { name: 'New project' });
      await form.waitFor();
      await page.keyboard.type(name);
      await page.keyboard.press('Tab');
      await page.keyboard.type(reference);
      await page.keyboard.press('Tab');
      for (const bad of ['2024-2-30', '24-02-03']) {
        await page.keyboard.press('Control+A');
        await page.keyboard.type(bad);
        await page.keyboard.press('Enter');
        await form.getByText('Action failed: Date: this value cannot be read.').waitFor();
      }
      await page.keyboard.press('Control+A');
      await page.keyboard.type(' 2024-03-05 ');
      await page.keyboard.press('Enter');
      await until(() => hash(page)).toMatch(/^#\/projects\/\d+$/);
    }
    await page.close();
  });

  it('shows the recent projects on the home screen, newest first, with at most five notices', async () => {
    const page = await open('');
    const grid = page.getByRole('grid', { name: 'Recent projects' });
    await until(async () => (await rowsOf(page, 'Recent projects')).length).toBe(2);
    const rows = await rowsOf(page, 'Recent projects');
    expect(rows.map((r) => r.split('\n')[0])).toEqual(['Salon', 'Cuisine']);
    expect(rows[0]).toContain('Atelier Nord');
    expect(rows[0]).toContain('Add the first construction');
    const notices = page.locator('.notice-list > li');
    await until(() => notices.count()).toBeGreaterThan(0);
    expect(await notices.count()).toBeLessThanOrEqual(5);
    // Enter on a row opens that project.
    await grid.locator('[role="gridcell"]').first().focus();
    await page.keyboard.press('Enter');
    await until(() => hash(page)).toMatch(/^#\/projects\/\d+$/);
    await page.close();
  });

  it('edits the project and the customer, refusing a bad date and a long phone on their forms', async () => {
    const page = await open(`#/customers/${customerId}`);
    const grid = page.getByRole('grid', { name: 'Projects' });
    await grid.getByText('Cuisine').click();
    const details = page.getByRole('form', { name: 'Project details' });
    const date = details.getByRole('textbox', { name: 'Date' });
    expect(await value(date)).toBe('2024-03-05');
    await date.fill('2024-13-01');
    await details.getByRole('button', { name: 'Save' }).click();
    await details.getByText('Action failed: Date: this value cannot be read.').waitFor();
    expect(await value(date)).toBe('2024-13-01');
    await date.fill('2024-03-06');
    await details.getByRole('textbox', { name: 'Notes' }).fill('  Baie vitrée  ');
    await details.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Project saved').first().waitFor();
    await until(() => value(page.getByRole('form', { name: 'Project details' }).getByRole('textbox', { name: 'Notes' }))).toBe(
      'Baie vitrée',
    );

    const inspector = page.getByRole('group', { name: 'Inspector' });
    const phone = inspector.getByRole('textbox', { name: 'Phone' }).first();
    await phone.fill(PHONE_40 + '1');
    await inspector.getByRole('button', { name: 'Save' }).first().click();
    await inspector.getByText('Action failed: Phone: the text is too long.').waitFor();
    await phone.fill('  0522 11 22 33  ');
    await inspector.getByRole('button', { name: 'Save' }).first().click();
    await page.getByText('Customer saved').first().waitFor();
    // The customer form keeps what was typed; the header follows the stored value.
    expect(await value(phone)).toBe('  0522 11 22 33  ');
    await page.locator('.screen-header').getByText('0522 11 22 33').waitFor();
    await page.close();
  });

  it('deletes a project with the Delete key after its confirmation, Escape keeping it', async () => {
    const page = await open(`#/customers/${customerId}`);
    const grid = page.getByRole('grid', { name: 'Projects' });
    await grid.getByText('Salon').click();
    await page.keyboard.press('Delete');
    const confirm = page.getByRole('alertdialog', { name: 'Delete this project?' });
    await confirm.waitFor();
    expect(await text(confirm)).toContain('“Salon” and all its constructions will be deleted. A backup copy is saved first.');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Cancel');
    await page.keyboard.press('Escape');
    await confirm.waitFor({ state: 'detached' });
    expect(await rowsOf(page, 'Projects')).toHaveLength(2);

    await page.keyboard.press('Delete');
    await confirm.waitFor();
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Delete');
    await page.keyboard.press('Enter');
    await until(async () => (await rowsOf(page, 'Projects')).length).toBe(1);
    await page.getByText('Nothing selected').waitFor();
    await page.close();
  });

  it('reads everything back after a restart, then deletes the customer with its confirmation', { timeout: 120_000 }, async () => {
    await restart();
    const page = await open(`#/customers/${customerId}`);
    await page.getByRole('heading', { name: 'Atelier Nord' }).waitFor();
    // The heading can come before the projects' list does.
    await until(async () => (await rowsOf(page, 'Projects')).length).toBe(1);
    expect((await rowsOf(page, 'Projects'))[0]).toContain('REF-1');
    await page.getByRole('grid', { name: 'Projects' }).getByText('Cuisine').click();
    const details = page.getByRole('form', { name: 'Project details' });
    expect(await value(details.getByRole('textbox', { name: 'Date' }))).toBe('2024-03-06');
    expect(await value(details.getByRole('textbox', { name: 'Notes' }))).toBe('Baie vitrée');
    expect(await value(page.getByRole('textbox', { name: 'Address' }).first())).toBe('12 rue des Lilas');

    await go(page, '#/customers');
    const grid = page.getByRole('grid', { name: 'Customers' });
    await grid.getByText('Atelier Nord').click();
    expect(await rowsOf(page, 'Customers')).toEqual([expect.stringContaining('0522 11 22 33')]);
    await page.getByRole('group', { name: 'Inspector' }).getByRole('button', { name: 'Delete' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Delete this customer?' });
    const body = await text(confirm);
    expect(body).toContain('“Atelier Nord”, all their projects and all their constructions will be deleted.');
    expect(body).toContain('Projects: 1 · Constructions: 0');
    expect(body).toContain('A backup copy is saved first.');
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await page.getByText('No customers yet').waitFor();
    await go(page, `#/customers/${customerId}`);
    await page.getByText('This customer no longer exists.').first().waitFor();
    expect(await page.getByRole('button', { name: /New project/ }).count()).toBe(0);
    await page.close();
  });
});

describe('settings', () => {
  const roundingRow = (page: Page, kind: string) => page.locator(`[data-kind="${kind}"]`);

  async function choose(page: Page, kind: string, mode: string, increment?: string) {
    const row = roundingRow(page, kind);
    await row.getByRole('combobox').click();
    await page.getByRole('option', { name: mode, exact: true }).click();
    if (increment !== undefined) await row.getByRole('textbox').fill(increment);
  }

  const errorUnder = (page: Page, kind: string) => roundingRow(page, kind).locator('.rounding-error');

  it('applies appearance changes at once and keeps them over a restart', { timeout: 120_000 }, async () => {
    const page = await open('#/settings');
    await page.getByRole('combobox', { name: 'Language' }).click();
    await page.getByRole('option', { name: 'العربية' }).click();
    await until(() => page.evaluate(() => document.documentElement.dir)).toBe('rtl');
    await page.getByRole('heading', { name: 'اللغة والمظهر' }).waitFor();
    await page.getByRole('radio', { name: 'داكن' }).click();
    await until(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    await page.getByRole('radio', { name: 'مريحة' }).click();
    await until(() => page.evaluate(() => document.documentElement.dataset.density)).toBe('comfortable');
    // Stored one after another: the last choice is written before the page goes.
    await until(() => invoke(page, 'kv_get', { key: 'prefs' })).toBe('{"lang":"ar","theme":"dark","density":"comfortable"}');
    await page.close();

    await restart();
    const again = await program.open('#/settings');
    await until(() => again.evaluate(() => document.documentElement.dir)).toBe('rtl');
    expect(await again.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.density])).toEqual([
      'dark',
      'comfortable',
    ]);
    expect(await again.getByRole('radio', { name: 'داكن' }).getAttribute('aria-checked')).toBe('true');
    await again.close();
  });

  it('places each refused rounding where it belongs, and stores an accepted one', { timeout: 120_000 }, async () => {
    const page = await open('#/settings');
    const save = page.getByRole('button', { name: 'Save rounding' });
    await until(() => save.isEnabled()).toBe(true);

    // Two kinds set, one increment blank: under the blank one.
    await choose(page, 'cut_length', 'Half away from zero', '1mm');
    await choose(page, 'gasket_length', 'Up', '');
    await save.click();
    await errorUnder(page, 'gasket_length').waitFor();
    expect(await errorUnder(page, 'cut_length').count()).toBe(0);

    // Two kinds set, both filled, one unreadable: the general alert.
    await roundingRow(page, 'gasket_length').getByRole('textbox').fill('abc');
    await save.click();
    await page.getByText(/^Could not save rounding: /).waitFor();
    expect(await page.locator('.rounding-error').count()).toBe(0);

    // Only one kind set, increment 0mm: under that kind.
    await choose(page, 'gasket_length', 'Not set');
    await roundingRow(page, 'cut_length').getByRole('textbox').fill('0mm');
    await save.click();
    expect(await text(errorUnder(page, 'cut_length'))).toBe(
      'The rounding increment must be a positive length, for example 0.5mm.',
    );
    expect(await value(roundingRow(page, 'cut_length').getByRole('textbox'))).toBe('0mm');

    // Accepted: one element stored, the others still not set.
    await roundingRow(page, 'cut_length').getByRole('textbox').fill(' 1mm ');
    await save.click();
    await page.getByText('Rounding saved').first().waitFor();
    expect(await page.locator('.rounding-error').count()).toBe(0);
    await page.close();

    await restart();
    const again = await open('#/settings');
    await until(() => value(roundingRow(again, 'cut_length').getByRole('textbox'))).toBe('1mm');
    expect(await text(roundingRow(again, 'cut_length').getByRole('combobox'))).toBe('Half away from zero');
    expect(await text(roundingRow(again, 'glass_dimension').getByRole('combobox'))).toBe('Not set');
    expect(await roundingRow(again, 'glass_dimension').getByRole('textbox').isDisabled()).toBe(true);
    await again.close();
  });
});

describe('screenshots', () => {
  it('of each screen in French and Arabic', { timeout: 240_000 }, async () => {
    const page0 = await open('#/customers');
    const created = await page0.evaluate(async () => {
      const invoke = (window as unknown as { __TOBREK_INTERNALS__: { invoke: (c: string, a: unknown) => Promise<unknown> } })
        .__TOBREK_INTERNALS__.invoke;
      const c = (await invoke('ws_create_customer', {
        fields: { name: 'Menuiserie Al Amal', phone: '0522 40 50 60', address: 'Casablanca', notes: null },
      })) as { id: number };
      await invoke('ws_create_customer', { fields: { name: 'Karim Benali', phone: null, address: null, notes: null } });
      for (const name of ['Villa Anfa', 'Immeuble Maarif']) {
        await invoke('ws_create_project', { customer: c.id, fields: { name, reference: 'R-12', date: '2026-12-01', notes: null } });
      }
      return c.id;
    });
    await page0.close();
    for (const lang of ['fr', 'ar']) {
      for (const [name, route] of [
        ['home', ''],
        ['customers', '#/customers'],
        ['customer', `#/customers/${created}`],
        ['settings', '#/settings'],
      ]) {
        const page = await open(route, lang);
        await page.locator('.main h2, .main h3').first().waitFor();
        // What the picture must show: the screen in its language and
        // direction, with the row clicked chosen.
        expect(await page.evaluate(() => document.documentElement.dir)).toBe(lang === 'ar' ? 'rtl' : 'ltr');
        const chosen = { customers: 'Menuiserie Al Amal', customer: 'Villa Anfa' }[name];
        if (chosen !== undefined) {
          await page.getByRole('grid').getByText(chosen).click();
          await page.getByRole('row', { selected: true }).filter({ hasText: chosen }).waitFor();
        }
        if (name === 'customer') await page.getByRole('grid').getByText('Immeuble Maarif').waitFor();
        await shot(page, `${name}-${lang}`);
        await page.close();
      }
    }
  });
});
