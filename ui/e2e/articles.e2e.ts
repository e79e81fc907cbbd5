// The article pickers read the workshop's articles from the program: an
// article made through the article commands is offered by the add-offcut
// dialog of the stock (in French and in Arabic) and by a piece of a manual
// construction. Screenshots go to build/screenshots/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startProgram, type Program } from './program';
import { invoke, openScreen, shot } from './screen';

const wait = { timeout: 30_000 };
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, wait);

let program: Program;

beforeAll(async () => {
  program = await startProgram();
  const page = await program.open('');
  await invoke(page, 'items_quick_add', {
    input: { kind: 'profile', code: 'NV-700', name: 'Nouveau dormant', barLengths: ['6500'], lang: 'fr' },
  });
  await invoke(page, 'items_create', {
    input: { kind: 'glass', supplier: 'Verrier', code: 'VT-44', name: 'Feuilleté 44.2', priceUnit: 'm2', lang: 'fr' },
  });
  await page.close();
});

afterAll(async () => {
  expect(await program?.stop()).toBe(0);
});

describe('the article pickers', () => {
  it('offer a new profile in the add-offcut dialog', { timeout: 240_000 }, async () => {
    for (const lang of ['fr', 'ar']) {
      const page = await openScreen(program, '#/stock', lang);
      await page.keyboard.press('Control+KeyN');
      const dialog = page.getByRole('dialog');
      await dialog.waitFor(wait);
      await page.keyboard.type('nv-7');
      const option = dialog.getByRole('option');
      await until(() => option.allInnerTexts()).toEqual(['NV-700 Nouveau dormant']);
      await shot(page, `articles-offcut-picker-${lang}`);
      await page.keyboard.press('Enter');
      await until(() => dialog.getByRole('combobox').inputValue()).toBe('NV-700 Nouveau dormant');
      await page.close();
    }
  });

  it('offer a new profile to a piece of a manual construction, and keep it chosen', { timeout: 240_000 }, async () => {
    const page = await program.open('');
    const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Atelier' } });
    const project = await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Manuel' } });
    await page.close();
    const p = await openScreen(program, `#/projects/${project.id}`, 'fr');
    await p.getByRole('grid').waitFor(wait);
    await p.keyboard.press('Control+k');
    await p.getByRole('combobox').waitFor(wait);
    await p.keyboard.type('Nouvel ouvrage manuel');
    await p.keyboard.press('Enter');
    const items = p.getByRole('list', { name: 'Lignes' }).getByRole('listitem');
    await p.getByRole('button', { name: 'Ajouter une pièce' }).click();
    await until(() => items.count()).toBe(1);
    const picker = items.nth(0).getByRole('combobox', { name: 'Article (1)' });
    await until(() => picker.evaluate((el) => el === document.activeElement)).toBe(true);
    await p.keyboard.type('nv-7');
    await until(() => items.nth(0).getByRole('option').allInnerTexts()).toEqual(['NV-700 Nouveau dormant']);
    await shot(p, 'articles-line-picker-fr');
    await p.keyboard.press('Enter');
    await until(() => picker.inputValue()).toBe('NV-700 Nouveau dormant');
    // Stored with the line: the project opened again shows it chosen.
    await p.reload();
    await p.getByRole('grid').waitFor(wait);
    await p.locator('.grid-body [data-r="0"][data-c="0"]').click();
    await until(() =>
      p.getByRole('list', { name: 'Lignes' }).getByRole('combobox', { name: 'Article (1)' }).inputValue(),
    ).toBe('NV-700 Nouveau dormant');
    await p.close();
  });
});
