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

async function firstConstruction(page: import('playwright-core').Page): Promise<number> {
  const hash = await page.evaluate(() => window.location.hash);
  const project = Number(/projects\/(\d+)/.exec(hash)?.[1]);
  const opened = await invoke<{ constructions: { id: number }[] } | null>(page, 'ws_open_project', { id: project });
  return opened!.constructions[0].id;
}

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
      await until(() => dialog.getByRole('combobox').inputValue()).toBe('NV-700');
      await page.close();
    }
  });

  it('create an unknown code through the quick add from the add-offcut dialog, and take it', { timeout: 240_000 }, async () => {
    const page = await openScreen(program, '#/stock', 'fr');
    await page.keyboard.press('Control+KeyN');
    const dialog = page.getByRole('dialog', { name: 'Ajouter une chute' });
    await dialog.waitFor(wait);
    await page.keyboard.type('NV-800');
    await until(() => dialog.getByRole('option').allInnerTexts()).toEqual(['Créer « NV-800 »…']);
    await page.keyboard.press('Enter');
    const quick = page.getByRole('dialog', { name: 'Nouvel article' });
    await quick.waitFor(wait);
    expect(await quick.getByRole('textbox', { name: 'Code' }).inputValue()).toBe('NV-800');
    expect(await quick.getByRole('combobox', { name: 'Type' }).innerText()).toBe('Profilé');
    await quick.getByRole('textbox', { name: 'Nom' }).fill('Dormant rénovation');
    await quick.getByRole('textbox', { name: 'Longueurs de barre' }).fill('6000mm; ;6500mm ;');
    await shot(page, 'articles-quick-add-fr');
    await quick.getByRole('button', { name: "Ajouter l'article" }).click();
    await quick.waitFor({ state: 'hidden' });
    await until(() => dialog.getByRole('combobox').inputValue()).toBe('NV-800');
    await dialog.getByRole('textbox', { name: 'Longueur' }).fill('1200');
    await dialog.getByRole('button', { name: 'Ajouter' }).click();
    await dialog.waitFor({ state: 'hidden' });
    const offcuts = await invoke<{ articleCode: string | null }[]>(page, 'ws_stock_list', { status: null });
    expect(offcuts.map((o) => o.articleCode)).toContain('NV-800');
    const created = (await invoke<{ code: string; barLengths: string[] }[]>(page, 'items_list', { filter: {}, lang: 'fr' })).find(
      (i) => i.code === 'NV-800',
    );
    expect(created?.barLengths).toEqual(['6000mm', '6500mm']);
    await page.close();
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
    await until(() => picker.inputValue()).toBe('NV-700');
    // A code no article has: created through the quick add, then chosen.
    await p.getByRole('button', { name: 'Ajouter une pièce' }).click();
    await until(() => items.count()).toBe(2);
    const second = items.nth(1).getByRole('combobox', { name: 'Article (2)' });
    await until(() => second.evaluate((el) => el === document.activeElement)).toBe(true);
    await p.keyboard.type('NV-900');
    await until(() => items.nth(1).getByRole('option').allInnerTexts()).toEqual(['Créer « NV-900 »…']);
    await p.keyboard.press('Enter');
    const quick = p.getByRole('dialog', { name: 'Nouvel article' });
    await quick.getByRole('textbox', { name: 'Nom' }).fill('Traverse');
    await quick.getByRole('button', { name: "Ajouter l'article" }).click();
    await quick.waitFor({ state: 'hidden' });
    await until(() => second.inputValue()).toBe('NV-900');
    await until(async () => (await invoke<{ item: { code: string } | null }[]>(p, 'ws_manual_lines', { construction: await firstConstruction(p) }))[1]?.item?.code).toBe('NV-900');
    // Stored with the line: the project opened again shows it chosen.
    await p.reload();
    await p.getByRole('grid').waitFor(wait);
    await p.locator('.grid-body [data-r="0"][data-c="0"]').click();
    await until(() =>
      p.getByRole('list', { name: 'Lignes' }).getByRole('combobox', { name: 'Article (1)' }).inputValue(),
    ).toBe('NV-700');
    await p.close();
  });
});
