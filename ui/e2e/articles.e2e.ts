// The article pickers read the workshop's articles from the program: an
// article made through the article commands is offered by the add-offcut
// dialog of the stock and by a manual line of a project, in French and in
// Arabic. Screenshots go to build/screenshots/.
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

  it('offer a new glass to a manual line, and keep it chosen', { timeout: 240_000 }, async () => {
    const page = await program.open('');
    const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Atelier' } });
    const project = await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Vitrage' } });
    await page.close();
    for (const lang of ['fr', 'ar']) {
      const p = await openScreen(program, `#/projects/${project.id}`, lang);
      await p.getByRole('grid').waitFor(wait);
      if (lang === 'fr') {
        await p.keyboard.press('Control+k');
        await p.getByRole('combobox').waitFor(wait);
        await p.keyboard.type('Nouvel ouvrage manuel');
        await p.keyboard.press('Enter');
        await p.locator('.grid-body [data-r="0"][data-c="0"]').waitFor(wait);
        await p.getByRole('button', { name: 'Ajouter un vitrage' }).click();
      } else {
        await p.locator('.grid-body [data-r="0"][data-c="0"]').click();
      }
      const line = p.getByRole('listitem').first();
      const picker = line.getByRole('combobox').first();
      await picker.waitFor(wait);
      await picker.fill('');
      await picker.focus();
      await picker.pressSequentially('44');
      await until(() => line.getByRole('option').allInnerTexts()).toEqual(['VT-44 Feuilleté 44.2']);
      await shot(p, `articles-line-picker-${lang}`);
      await picker.press('Enter');
      await until(() => picker.inputValue()).toBe('VT-44 Feuilleté 44.2');
      await p.reload();
      await p.locator('.grid-body [data-r="0"][data-c="0"]').click();
      await until(() => p.getByRole('listitem').first().getByRole('combobox').first().inputValue()).toBe(
        'VT-44 Feuilleté 44.2',
      );
      await p.close();
    }
  });
});
