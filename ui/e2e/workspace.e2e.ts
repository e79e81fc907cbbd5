// The workspace screen in the real program: a project opened in French and
// Arabic; constructions built from the keyboard with their results, drawing
// and trace; undo and redo with the keys; an undo refused because the row
// changed elsewhere; the typed-in lines of a manual construction. Screenshots
// in French and Arabic go to build/screenshots/.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { invoke, shot } from './screen';

const poll = { timeout: 30_000 };
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, poll);

// The example system leaves its gasket's rounding to the workshop: without
// one no construction is ready. Set as the settings screen does.
const program = programForEachTest({
  prepare: async (program) => {
    const page = await program.commands();
    await invoke(page, 'ws_set_rounding', { settings: [{ outputKind: 'gasket_length', mode: 'ceil', increment: '1mm' }] });
    await page.close();
  },
});

async function newProject(page: Page, name: string): Promise<{ customer: number; id: number }> {
  const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Atelier ' + name } });
  const project = await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name } });
  return { customer: customer.id, id: project.id };
}

// A new project opened on its screen in a language (the page's stored
// preferences, read when the page starts).
async function openProject(lang: string, name: string): Promise<{ page: Page; id: number }> {
  const setup = await program.commands();
  await invoke(setup, 'kv_set', { key: 'prefs', value: JSON.stringify({ lang }) });
  const { id } = await newProject(setup, name);
  await setup.close();
  const page = await program.open(`#/projects/${id}`, 'main', (starting) => starting.setViewportSize({ width: 1440, height: 900 }));
  await until(() => page.evaluate(() => document.documentElement.lang)).toBe(lang);
  await page.getByRole('grid').waitFor(poll);
  return { page, id };
}

const cell = (page: Page, r: number, c: number) => page.locator(`.grid-body [data-r="${r}"][data-c="${c}"]`);
const editor = (page: Page) => page.locator('.grid-input');
const rowCount = (page: Page) => page.locator('.grid-body [role="row"]').count();
const focusedColumn = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('data-c') ?? null);
const COL = { pos: 0, qty: 1, system: 2, typology: 3, width: 4, height: 5, colour: 6, status: 7 };


// Types text key by key. Playwright knows only the US keyboard's keys; any
// other character is sent as the key press an Arabic or French keyboard
// makes, so that a grid cell opens its editor on it.
async function typeKeys(page: Page, text: string): Promise<void> {
  const session = await page.context().newCDPSession(page);
  try {
    for (const ch of text) {
      if (/^[\x20-\x7e]$/.test(ch)) await page.keyboard.press(ch === ' ' ? 'Space' : ch);
      else {
        await session.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ch, text: ch, unmodifiedText: ch });
        await session.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch });
      }
    }
  } finally {
    await session.detach();
  }
}

// Enter on the new-row line makes a construction with the cursor in its width
// cell; the typology is chosen in its cell and the size typed as 1200x1400,
// each committed with Tab.
async function addConstruction(page: Page, typology: string, size: string): Promise<number> {
  const r = await rowCount(page);
  await page.locator('.grid-new-row [data-r]').focus();
  await page.keyboard.press('Enter');
  await until(() => rowCount(page)).toBe(r + 1);
  await until(() => focusedColumn(page)).toBe(String(COL.width));
  // One cell back: to the left in French, to the right in Arabic.
  const rtl = (await page.evaluate(() => document.documentElement.dir)) === 'rtl';
  await page.keyboard.press(rtl ? 'ArrowRight' : 'ArrowLeft');
  await until(() => focusedColumn(page)).toBe(String(COL.typology));
  await typeKeys(page, typology);
  await page.getByRole('option', { name: typology }).waitFor(poll);
  await page.keyboard.press('Tab');
  await until(() => cell(page, r, COL.typology).textContent()).toBe(typology);
  await until(() => focusedColumn(page)).toBe(String(COL.width));
  await page.keyboard.type(size);
  await page.keyboard.press('Tab');
  await until(() => editor(page).count()).toBe(0);
  return r;
}

// Each test is a long run of user steps; a loaded machine needs minutes.
describe('the workspace screen', { timeout: 300_000 }, () => {
  it('opens a project with its head and empty grid, left to right in French and right to left in Arabic', async () => {
    const page = await program.open('');
    const customer = await invoke<{ id: number }>(page, 'ws_create_customer', { fields: { name: 'Karim' } });
    const project = await invoke<{ id: number }>(page, 'ws_create_project', { customer: customer.id, fields: { name: 'Villa Atlas' } });
    const cases = [
      { lang: 'fr', dir: 'ltr', grid: 'Ouvrages', newRow: 'Nouvel ouvrage (Entrée)', place: 'Emplacement' },
      { lang: 'ar', dir: 'rtl', grid: 'الأعمال', newRow: 'عمل جديد (إدخال)', place: 'الموضع' },
    ];
    for (const c of cases) {
      await invoke(page, 'kv_set', { key: 'prefs', value: JSON.stringify({ lang: c.lang }) });
      await page.goto(`${program.origin}/index.html#/projects/${project.id}`);
      await page.reload();
      const grid = page.getByRole('grid', { name: c.grid });
      await grid.waitFor(poll);
      expect(await page.evaluate(() => document.documentElement.dir)).toBe(c.dir);
      const head = page.getByRole('navigation', { name: c.place });
      expect(await head.getByRole('link', { name: 'Karim' }).getAttribute('data-to')).toBe(`#/customers/${customer.id}`);
      expect(await head.getByText('Villa Atlas').getAttribute('aria-current')).toBe('page');
      await until(() => page.locator('.grid-new-row').textContent()).toBe(c.newRow);
      // The grid stands at the start side.
      const box = (await grid.boundingBox())!;
      const width = page.viewportSize()!.width;
      if (c.dir === 'ltr') expect(box.x).toBeLessThan(width / 2);
      else expect(box.x + box.width).toBeGreaterThan(width / 2);
      await shot(page, `workspace-open-${c.lang}`);
    }
    await page.close();
  });

  it('builds constructions from the keyboard and shows their results, drawing and trace; undo and redo with the keys', async () => {
    const { page } = await openProject('fr', 'Villa Atlas');
    const r = await addConstruction(page, 'Fenêtre à la française un vantail', '1200x1400');
    await until(() => cell(page, r, COL.width).textContent()).toBe('1200');
    expect(await cell(page, r, COL.height).textContent()).toBe('1400');
    await until(() => cell(page, r, COL.status).textContent()).toContain('Prêt');
    await until(() => page.locator('.status-summary').innerText()).toMatch(/^1 prêtes/);

    // The drawing of a handed casement asks for its handing; H in its pane sets it.
    await page.getByRole('img', { name: 'Fenêtre à la française un vantail, 1200 × 1400 mm' }).waitFor(poll);
    const designer = page.getByRole('region', { name: 'Dessin' });
    await designer.getByText('Choisissez le sens (H) pour afficher l’ouverture.').waitFor(poll);
    await cell(page, r, COL.pos).focus();
    await page.keyboard.press('F6');
    await until(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Dessin');
    await page.keyboard.press('h');
    await page.getByRole('img', { name: /, charnières à gauche$/ }).waitFor(poll);
    expect(await designer.getByText('Choisissez le sens (H) pour afficher l’ouverture.').count()).toBe(0);
    // A second H flips it.
    await page.keyboard.press('h');
    await page.getByRole('img', { name: /, charnières à droite$/ }).waitFor(poll);

    // The results: the pieces, then the trace of the first piece's cut length.
    const pieces = page.getByRole('table', { name: 'Pièces' });
    await until(() => pieces.locator('tbody tr').count()).toBeGreaterThan(1);
    expect(await pieces.locator('tbody tr').first().innerText()).toMatch(
      /^Traverse basse\tEX-100 Example frame\t1\t\d+\t\d+ nm\t45° \/ 45°\tPointe longue$/,
    );
    await page.getByRole('tab', { name: 'Trace' }).click();
    const trace = page.getByLabel('Trace du résultat sélectionné');
    await until(() => trace.textContent()).toMatch(/^\{\n {2}"/);
    await shot(page, 'workspace-trace-fr');
    await page.getByRole('tab', { name: 'Pièces' }).click();
    await pieces.waitFor(poll);
    await shot(page, 'workspace-fr');

    // A second construction, sized in two steps: width, then height alone.
    const r2 = await addConstruction(page, 'Fenêtre fixe', '800');
    await until(() => cell(page, r2, COL.width).textContent()).toBe('800');
    await cell(page, r2, COL.height).focus();
    await page.keyboard.type('600');
    // Tab: Enter on the last row would start a new construction.
    await page.keyboard.press('Tab');
    await until(() => cell(page, r2, COL.status).textContent()).toContain('Prêt');
    await page.getByRole('img', { name: 'Fenêtre fixe, 800 × 600 mm' }).waitFor(poll);
    // A size the typology refuses leaves the row with errors, and its message.
    await cell(page, r2, COL.width).focus();
    await page.keyboard.type('10');
    await page.keyboard.press('Tab');
    await until(() => cell(page, r2, COL.status).textContent()).toContain('Erreurs');
    await until(() => page.locator('.status-summary').innerText()).toContain('1 avec erreurs');
    await shot(page, 'workspace-errors-fr');

    // Undo and redo with the keys, from a grid cell.
    const toolbar = page.getByRole('toolbar', { name: 'Actions sur la ligne' });
    await cell(page, r2, COL.pos).focus();
    await page.keyboard.press('Control+z');
    await until(() => cell(page, r2, COL.width).textContent()).toBe('800');
    await until(() => cell(page, r2, COL.status).textContent()).toContain('Prêt');
    await until(() => toolbar.getByRole('button', { name: 'Rétablir : modification' }).count()).toBe(1);
    await page.keyboard.press('Control+y');
    await until(() => cell(page, r2, COL.width).textContent()).toBe('10');
    await page.keyboard.press('Control+z');
    await until(() => cell(page, r2, COL.width).textContent()).toBe('800');
    // Undo walks back over the second row's steps, its insertion last.
    for (let i = 0; i < 4; i++) await page.keyboard.press('Control+z');
    await until(() => rowCount(page)).toBe(1);
    await cell(page, r, COL.pos).focus();
    await page.getByRole('img', { name: /, charnières à droite$/ }).waitFor(poll);

    // Ctrl+Z in an open grid editor is the editor's, not the history's.
    await cell(page, r, COL.colour).focus();
    await page.keyboard.type('Blanc');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Escape');
    await until(() => editor(page).count()).toBe(0);
    // So the history's last step is still the second H.
    await page.keyboard.press('Control+z');
    await page.getByRole('img', { name: /, charnières à gauche$/ }).waitFor(poll);
    await page.keyboard.press('Control+Shift+z');
    await page.getByRole('img', { name: /, charnières à droite$/ }).waitFor(poll);
    // Next to redo: the second row's insertion.
    await until(() => toolbar.getByRole('button', { name: 'Rétablir : ajout de ligne' }).count()).toBe(1);
    await page.close();
  });

  it('reloads the project when an undo finds the row changed elsewhere', async () => {
    const { page, id } = await openProject('en', 'Changed elsewhere');
    const r = await addConstruction(page, 'Fixed window', '900x900');
    await until(() => cell(page, r, COL.width).textContent()).toBe('900');
    // Another connection writes the row behind the program's back.
    execFileSync('sqlite3', [
      '-cmd',
      '.timeout 20000',
      join(program.dataDir, 'tobrek-workspace.sqlite'),
      `UPDATE constructions SET colour = 'Bronze' WHERE project_id = ${id}`,
    ]);
    await cell(page, r, COL.pos).focus();
    await page.keyboard.press('Control+z');
    await page.getByText('This change cannot be undone because the data was changed elsewhere.').first().waitFor(poll);
    // The reload shows the row as the database holds it, and nothing left to undo.
    await until(() => cell(page, r, COL.colour).textContent()).toBe('Bronze');
    const undo = page.getByRole('toolbar').getByRole('button', { name: 'Undo' });
    await until(() => undo.isDisabled()).toBe(true);
    await page.close();
  });

  it('adds, edits, moves and deletes the lines of a manual construction', async () => {
    const { page } = await openProject('fr', 'Ouvrage manuel');
    await page.keyboard.press('Control+k');
    await page.getByRole('combobox').waitFor(poll);
    await page.keyboard.type('Nouvel ouvrage manuel');
    await page.keyboard.press('Enter');
    await until(() => cell(page, 0, COL.typology).textContent()).toBe('Ouvrage manuel');
    await page.getByText('Aucune ligne. Ajoutez une pièce, un accessoire, un vitrage ou autre chose.').waitFor(poll);

    const lines = page.getByRole('list', { name: 'Lignes' });
    const items = lines.getByRole('listitem');
    await page.getByRole('button', { name: 'Ajouter une pièce' }).click();
    await until(() => items.count()).toBe(1);
    // The cursor is in the new line's article picker.
    const article = items.nth(0).getByRole('combobox', { name: 'Article (1)' });
    await until(() => article.evaluate((el) => el === document.activeElement)).toBe(true);
    const length = items.nth(0).getByRole('textbox', { name: 'Longueur' });
    await length.fill('1500');
    await length.press('Enter');
    await until(() => length.inputValue()).toBe('1500mm');
    // A mitred end shows the convention select.
    const start = items.nth(0).getByRole('textbox', { name: 'Angle début (°)' });
    await start.fill('45');
    await start.press('Enter');
    await items.nth(0).getByRole('combobox', { name: 'Mesuré à' }).waitFor(poll);
    // A refused value stays typed with its message under the field.
    const qty = items.nth(0).getByRole('textbox', { name: 'Qté' });
    await qty.fill('0');
    await qty.press('Enter');
    const refusal = items.nth(0).getByText('Qté : saisissez un nombre entier de 1 à 1000.');
    await refusal.waitFor(poll);
    expect(await qty.getAttribute('aria-invalid')).toBe('true');
    expect(await qty.inputValue()).toBe('0');
    await qty.fill('2');
    await qty.press('Enter');
    await until(() => refusal.count()).toBe(0);

    await page.getByRole('button', { name: 'Ajouter un accessoire' }).click();
    await until(() => items.count()).toBe(2);
    await page.getByRole('button', { name: 'Ajouter un vitrage' }).click();
    await until(() => items.count()).toBe(3);
    const glassWidth = items.nth(2).getByRole('textbox', { name: 'Largeur' });
    await glassWidth.fill('600');
    await glassWidth.press('Tab');
    await until(() => glassWidth.inputValue()).toBe('600mm');
    await until(() => items.nth(1).getAttribute('aria-label')).toBe('2 · Accessoire');
    await items.nth(1).getByRole('button', { name: 'Monter' }).click();
    await until(() => items.nth(0).getAttribute('aria-label')).toBe('1 · Accessoire');
    await until(() => items.nth(1).getAttribute('aria-label')).toBe('2 · Pièce');
    expect(await items.nth(0).getByRole('button', { name: 'Monter' }).isDisabled()).toBe(true);
    expect(await items.nth(2).getByRole('button', { name: 'Descendre' }).isDisabled()).toBe(true);
    await shot(page, 'workspace-manual-fr');

    await items.nth(0).getByRole('button', { name: 'Supprimer la ligne' }).click();
    await until(() => items.count()).toBe(2);
    expect(await items.nth(0).getAttribute('aria-label')).toBe('1 · Pièce');
    expect(await items.nth(0).getByRole('textbox', { name: 'Qté' }).inputValue()).toBe('2');
    // The line steps are in the project's history: undo brings the line back.
    await page.locator('.grid-body [data-r="0"][data-c="0"]').focus();
    await page.keyboard.press('Control+z');
    await until(() => items.count()).toBe(3);
    expect(await items.nth(0).getAttribute('aria-label')).toBe('1 · Accessoire');
    await page.close();
  });

  it('runs right to left in Arabic, with the drawing left to right and the manual lines', async () => {
    const { page } = await openProject('ar', 'مشروع');
    expect(await page.evaluate(() => document.documentElement.dir)).toBe('rtl');
    const r = await addConstruction(page, 'نافذة منزلقة بدرفتين', '2400x1200');
    await until(() => cell(page, r, COL.status).textContent()).toContain('جاهز');
    const stage = page.locator('.drawing-stage');
    await stage.waitFor(poll);
    expect(await stage.getAttribute('dir')).toBe('ltr');
    await page.getByRole('table', { name: 'القطع' }).waitFor(poll);
    // The grid starts at the right in a right-to-left page.
    const grid = (await page.getByRole('grid').boundingBox())!;
    const width = page.viewportSize()!.width;
    expect(grid.x + grid.width).toBeGreaterThan(width / 2);
    await shot(page, 'workspace-ar');

    // A manual construction with a piece and a glass.
    await page.keyboard.press('Control+k');
    await page.getByRole('combobox').waitFor(poll);
    await page.keyboard.type('عمل يدوي جديد');
    await page.keyboard.press('Enter');
    const items = page.getByRole('list', { name: 'الأسطر' }).getByRole('listitem');
    await page.getByRole('button', { name: 'إضافة قطعة' }).click();
    await until(() => items.count()).toBe(1);
    const length = items.nth(0).getByRole('textbox', { name: 'الطول' });
    await length.fill('2400');
    await length.press('Enter');
    await until(() => length.inputValue()).toBe('2400mm');
    await page.getByRole('button', { name: 'إضافة زجاج' }).click();
    await until(() => items.count()).toBe(2);
    await shot(page, 'workspace-manual-ar');
    await page.close();
  });
});
