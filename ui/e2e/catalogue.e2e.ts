// The catalogue screens in the real program on a temporary data folder: a
// system made from the example, edited tab by tab and in its typology editor,
// published with a note, a worked example written and run on the bench, and
// the validated mark; screenshots in French and Arabic in build/screenshots/.
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { newSystem, rowsOf } from './catalogue-draft';
import { programForEachTest } from './program';
import { invoke, openScreen, shot } from './screen';

const program = programForEachTest();
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };


type Draft = { json: Record<string, unknown>; canUndo: boolean };
const draftOf = (page: Page, system = 'mine') => invoke<Draft>(page, 'catalogue_draft_get', { system });
const at = (json: unknown, ...path: (string | number)[]) =>
  path.reduce<unknown>((v, k) => (v as Record<string | number, unknown> | undefined)?.[k], json);

// Types into a grid cell (row by position, column by its index) and commits.
async function typeInto(grid: Locator, row: number, column: number, text: string): Promise<void> {
  const cell = rowsOf(grid).nth(row).locator('[role="gridcell"]').nth(column);
  await cell.dblclick();
  const editor = grid.locator('.grid-editor input');
  await editor.waitFor(wait);
  await editor.fill(text);
  // Tab, not Enter: Enter on a list's last row goes on to a new row.
  await editor.press('Tab');
  await until(() => grid.locator('.grid-editor input').count()).toBe(0);
}


describe('the catalogue screen', () => {
  it('makes a system from the example, edits it, publishes it with a note and keeps the draft across a reload', { timeout: 300_000 }, async () => {
    const page = await openScreen(program, '#/catalogue');
    const systems = page.getByRole('grid', { name: 'Systems list' });
    await until(() => rowsOf(systems).count()).toBe(1);
    expect(await rowsOf(systems).first().innerText()).toMatch(/Example system[\s\S]*Example/);
    // The example is read-only: its panel, and the gated actions with their reasons.
    await rowsOf(systems).first().click();
    await page.getByText('The example is read-only. Duplicate it to start your own system.').waitFor(wait);
    expect(await page.getByRole('button', { name: 'Publish…' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Mark validated' }).isDisabled()).toBe(true);
    await newSystem(page);
    await until(() => rowsOf(systems).count()).toBe(2);
    expect(await rowsOf(systems).nth(1).innerText()).toContain('Draft changes');

    // General: the name field and a document, which then replaces the fictional sources.
    const name = page.getByRole('textbox', { name: 'Name', exact: true });
    await name.fill('Mine');
    await name.press('Enter');
    await until(async () => at((await draftOf(page)).json, 'name')).toBe('Mine');
    await until(() => rowsOf(systems).nth(1).innerText()).toMatch(/^Mine/);
    const documents = page.getByRole('grid', { name: 'Documents' });
    await documents.getByText('Add a document').click();
    await until(() => rowsOf(documents).count()).toBe(2);
    await until(() => page.locator('.grid-editor input').count()).toBe(1);
    await page.locator('.grid-editor input').fill('Catalogue 2024');
    await page.locator('.grid-editor input').press('Tab');
    await until(async () => at((await draftOf(page)).json, 'sources', 1, 'title')).toBe('Catalogue 2024');
    await page.getByRole('button', { name: 'Replace fictional sources' }).click();
    const cite = page.getByRole('alertdialog', { name: 'Replace fictional sources?' });
    await cite.getByText(/Fictional sources to replace: \d+\. They will cite "Catalogue 2024"/).waitFor(wait);
    await cite.getByRole('button', { name: 'Replace' }).click();
    await until(async () => at((await draftOf(page)).json, 'constants', 0, 'source', 'title')).toBe('Catalogue 2024');
    // The fictional source itself goes, from the keyboard, after its confirmation.
    await rowsOf(documents).first().locator('[role="gridcell"]').first().click();
    await page.keyboard.press('Delete');
    await page.getByRole('alertdialog', { name: 'Remove this row?' }).getByRole('button', { name: 'Remove' }).click();
    await until(() => rowsOf(documents).count()).toBe(1);

    // Constants: a refused value stays in its cell with the refusal in the row's Check column,
    // a derived formula that does not read shows its check's finding there.
    await page.getByRole('tab', { name: 'Constants' }).click();
    const constants = page.getByRole('grid', { name: 'Constants' });
    await until(() => rowsOf(constants).count()).toBe(4);
    await typeInto(constants, 0, 2, '8mm');
    await until(async () => at((await draftOf(page)).json, 'constants', 0, 'value')).toBe('8mm');
    await typeInto(constants, 3, 2, '2*BEAD +');
    await until(() => rowsOf(constants).nth(3).locator('.draft-message.warning').count()).toBe(1);
    expect(await rowsOf(constants).nth(3).locator('.draft-message').innerText()).not.toBe('');
    await typeInto(constants, 3, 2, '2*BEAD + JOINT');
    await until(() => rowsOf(constants).nth(3).locator('.draft-message').count()).toBe(0);

    // Profiles and accessories: a new row takes a free id and what is typed on the new-row line.
    await page.getByRole('tab', { name: 'Profiles' }).click();
    const profiles = page.getByRole('grid', { name: 'Profiles' });
    await until(() => rowsOf(profiles).count()).toBe(3);
    await typeInto(profiles, 0, 3, '6000mm; 6500mm,7000mm');
    await until(async () => at((await draftOf(page)).json, 'profiles', 0, 'bar_lengths')).toEqual(['6000mm', '6500mm', '7000mm']);
    await profiles.getByText('Add a profile').click();
    await until(() => rowsOf(profiles).count()).toBe(4);
    await until(async () => at((await draftOf(page)).json, 'profiles', 3, 'id')).toBe('profile');
    await page.keyboard.press('Escape');
    await page.getByRole('tab', { name: 'Accessories' }).click();
    const accessories = page.getByRole('grid', { name: 'Accessories' });
    await typeInto(accessories, 1, 2, 'Corner key 40');
    await until(async () => at((await draftOf(page)).json, 'accessories', 1, 'name')).toBe('Corner key 40');

    // A typology: inputs, roles, rules with the formula's finding where it is typed, the drawing preview.
    await page.getByRole('tab', { name: 'Typologies' }).click();
    const typologies = page.getByRole('grid', { name: 'Typologies' });
    await rowsOf(typologies).first().locator('[role="gridcell"]').nth(1).click();
    await page.keyboard.press('Enter');
    await page.getByRole('navigation', { name: 'Typology path' }).getByText('fixed_window').waitFor(wait);
    const inputs = page.getByRole('grid', { name: 'Inputs' });
    await typeInto(inputs, 0, 3, '3200mm');
    await until(async () => at((await draftOf(page)).json, 'typologies', 0, 'inputs', 0, 'max')).toBe('3200mm');
    await page.getByRole('tab', { name: 'Roles' }).click();
    const roles = page.getByRole('grid', { name: 'Roles' });
    await typeInto(roles, 0, 3, 'Top rail');
    await until(async () => at((await draftOf(page)).json, 'typologies', 0, 'roles', 0, 'names', 'en')).toBe('Top rail');
    await page.getByRole('tab', { name: 'Rules' }).click();
    const rules = page.getByRole('grid', { name: 'Rules' });
    await typeInto(rules, 0, 4, 'W - 2*JOINT +');
    await until(() => rowsOf(rules).first().locator('.draft-message.warning').count()).toBe(1);
    // The findings below follow the edit by themselves.
    const findings = page.getByRole('region', { name: 'Findings' });
    await findings.locator('.finding-error').first().waitFor(wait);
    await typeInto(rules, 0, 4, 'W - 2*JOINT');
    await until(() => rowsOf(rules).first().locator('.draft-message').count()).toBe(0);
    await findings.getByText('No findings for this typology.').waitFor(wait);

    await page.getByRole('tab', { name: 'Drawing' }).click();
    const preview = page.locator('.typology-preview svg');
    await until(() => preview.locator('.drawing-leaf').count()).toBe(1);
    await page.getByRole('combobox', { name: 'Layout' }).click();
    await page.getByRole('option', { name: 'Two sliding leaves' }).click();
    await until(() => preview.locator('.drawing-leaf').count()).toBe(2);
    expect(await preview.getAttribute('aria-label')).toBe('Schematic drawing of Fixed window');
    await until(async () => at((await draftOf(page)).json, 'typologies', 0, 'drawing', 'leaves', 1)).toEqual({ kind: 'sliding', opens: 'left' });

    // Undo from the frame's history: the preview follows the restored document.
    await page.getByRole('button', { name: 'Typologies', exact: true }).focus();
    await page.keyboard.press('Control+KeyZ');
    await until(() => preview.locator('.drawing-leaf').count()).toBe(1);

    // The draft is stored: a reload shows the edits.
    await page.reload();
    await until(() => rowsOf(systems).count()).toBe(2);
    await rowsOf(systems).nth(1).click();
    await until(() => page.getByRole('textbox', { name: 'Name', exact: true }).inputValue()).toBe('Mine');

    // Check, then the report jumps to a finding's place.
    // (The profile added above, with no bar length, goes first.)
    await invoke(page, 'catalogue_draft_op', { system: 'mine', op: { op: 'remove', pointer: '/profiles', index: 3 } });
    await invoke(page, 'catalogue_draft_op', { system: 'mine', op: { op: 'set', pointer: '/typologies/0/rules/0/formula', value: 'W +' } });
    await page.reload();
    await rowsOf(systems).nth(1).click();
    await page.getByRole('tab', { name: 'General' }).waitFor(wait);
    await page.keyboard.press('Control+Enter');
    const report = page.getByRole('region', { name: 'Validation report' });
    await report.getByText(/^1 errors, \d+ warnings$/).waitFor(wait);
    await report.getByRole('button', { name: /Typology Fixed window › Rules › row 1 › Formula/ }).click();
    await page.getByRole('navigation', { name: 'Typology path' }).waitFor(wait);
    expect(await page.getByRole('tab', { name: 'Rules' }).getAttribute('aria-selected')).toBe('true');

    // Publishing is blocked while the draft has errors; the report moves under the editor.
    await page.getByRole('button', { name: 'Publish…' }).click();
    let publish = page.getByRole('dialog', { name: 'Publish Mine' });
    await publish.getByText('1 errors must be fixed before publishing.').waitFor(wait);
    expect(await publish.getByRole('button', { name: 'Publish', exact: true }).isDisabled()).toBe(true);
    await page.keyboard.press('Escape');
    await invoke(page, 'catalogue_undo', { system: 'mine' });
    await page.reload();
    await rowsOf(systems).nth(1).click();
    await page.getByRole('tab', { name: 'General' }).waitFor(wait);

    await page.getByRole('button', { name: 'Publish…' }).click();
    publish = page.getByRole('dialog', { name: 'Publish Mine' });
    await publish.getByText('The constructions affected are counted when you publish.').waitFor(wait);
    await until(() => publish.getByRole('button', { name: 'Publish', exact: true }).isEnabled()).toBe(true);
    await publish.getByRole('textbox', { name: 'Change note' }).fill('  First revision from the 2024 catalogue  ');
    for (const lang of ['fr', 'ar']) {
      const p = await openScreen(program, '#/catalogue', lang);
      await until(() => rowsOf(p.getByRole('grid').first()).count()).toBe(2);
      await rowsOf(p.getByRole('grid').first()).nth(1).click();
      await p.getByRole('tablist').first().waitFor(wait);
      await p.keyboard.press('Control+Enter');
      await p.locator('.catalogue-report [role="status"]').waitFor(wait);
      await shot(p, `catalogue-${lang}`);
      // The typology editor: its rules, then its drawing beside the preview.
      await p.locator('.draft-editor [role="tab"]').nth(4).click();
      await rowsOf(p.locator('.draft-grid [role="grid"]')).first().dblclick();
      await p.locator('.typology-crumbs').waitFor(wait);
      await p.locator('.typology-editor [role="tab"]').nth(2).click();
      await p.locator('.typology-findings .catalogue-muted, .typology-findings .finding').first().waitFor(wait);
      await shot(p, `catalogue-rules-${lang}`);
      await p.locator('.typology-editor [role="tab"]').nth(3).click();
      await p.locator('.typology-preview svg').waitFor(wait);
      await shot(p, `catalogue-drawing-${lang}`);
      await p.close();
    }
    await publish.getByRole('button', { name: 'Publish', exact: true }).click();
    await publish.getByText('Revision 1 published.').waitFor(wait);
    await publish.getByRole('button', { name: 'Close' }).first().click();
    await until(() => rowsOf(systems).nth(1).innerText()).toMatch(/Published r1/);
    expect(await rowsOf(systems).nth(1).innerText()).not.toContain('Draft changes');
    await page.getByRole('button', { name: 'Edit a new revision' }).waitFor(wait);
    await page.close();
  });

  it("keeps a draft's undo and redo on the toolbar after a look at the articles", { timeout: 120_000 }, async () => {
    const page = await openScreen(program, '#/catalogue');
    await newSystem(page);
    const name = page.getByRole('textbox', { name: 'Name', exact: true });
    await name.fill('Mine');
    await name.press('Enter');
    await until(async () => at((await draftOf(page)).json, 'name')).toBe('Mine');
    const actions = page.getByRole('toolbar', { name: 'Row actions' });
    const undo = actions.getByRole('button', { name: /^Undo/ });
    const redo = actions.getByRole('button', { name: /^Redo/ });
    const enabled = async (button: Locator) => (await button.count()) === 1 && (await button.isEnabled());
    await until(() => enabled(undo)).toBe(true);
    const roundTrip = async (back: string) => {
      await page.getByRole('tab', { name: 'Items and prices' }).click();
      // The articles' own history is in front, empty.
      await until(() => enabled(undo)).toBe(false);
      await page.getByRole('tab', { name: back, exact: true }).click();
    };
    // Back on the systems or on the rates, where the draft's keys work too.
    for (const back of ['Systems', 'Rates']) {
      await roundTrip(back);
      await until(() => enabled(undo)).toBe(true);
    }
    await roundTrip('Systems');
    await undo.click();
    await until(async () => at((await draftOf(page)).json, 'name')).not.toBe('Mine');
    await until(() => enabled(redo)).toBe(true);
    await roundTrip('Systems');
    await until(() => enabled(redo)).toBe(true);
    await redo.click();
    await until(async () => at((await draftOf(page)).json, 'name')).toBe('Mine');
    await page.close();
  });

  it('writes a test case, runs it, and marks the system validated once its case names its page', { timeout: 300_000 }, async () => {
    const page = await openScreen(program, '#/catalogue');
    const systems = page.getByRole('grid', { name: 'Systems list' });
    await until(() => rowsOf(systems).count()).toBe(1);
    await newSystem(page);
    // A supplier system cites documents only, and here keeps one typology.
    const op = (o: unknown) => invoke(page, 'catalogue_draft_op', { system: 'mine', op: o });
    await op({ op: 'insert', pointer: '/sources', index: 1, value: { kind: 'document', title: 'Catalogue 2024', revision: 'B', date: null, pages: '12', url: null } });
    await op({ op: 'cite_fictional', document_index: 1 });
    await op({ op: 'remove', pointer: '/sources', index: 0 });
    for (let i = 0; i < 5; i += 1) await op({ op: 'remove', pointer: '/typologies', index: 1 });
    // Gasket lengths rounded as the document says, so that a run computes them.
    const source = { kind: 'document', title: 'Catalogue 2024', revision: 'B', date: null, pages: '12', url: null };
    await op({ op: 'set', pointer: '/rounding_defaults/1/default', value: { kind: 'policy', policy: { mode: 'half_even', increment: '1mm' }, source } });
    await page.reload();
    await rowsOf(systems).nth(1).click();
    await page.getByRole('tab', { name: 'General' }).waitFor(wait);

    // A case for the editor's typology: name, inputs, expected outputs, document.
    await page.getByRole('button', { name: 'New case' }).click();
    const bench = page.getByRole('group', { name: 'Test case' });
    await until(() => bench.getByRole('textbox', { name: 'Case name' }).evaluate((e) => e === document.activeElement)).toBe(true);
    await bench.getByRole('textbox', { name: 'Case name' }).fill('Fixed 1200 × 1000');
    await bench.getByRole('textbox', { name: 'W', exact: true }).fill('1200mm');
    await bench.getByRole('textbox', { name: 'H', exact: true }).fill('1000mm');
    await bench.getByRole('textbox', { name: 'Expected frame_top · cut length' }).fill('1194mm');
    await bench.getByRole('textbox', { name: 'Start angle frame_top · cut length' }).fill('45');
    await bench.getByRole('textbox', { name: 'End angle frame_top · cut length' }).fill('45');
    await bench.getByRole('textbox', { name: 'Expected frame_side · cut length' }).fill('990mm');
    await bench.getByRole('combobox', { name: 'Document' }).click();
    await page.getByRole('option', { name: 'Catalogue 2024' }).click();
    await bench.getByRole('button', { name: 'Run', exact: true }).click();
    const cases = page.getByRole('grid', { name: 'Test cases' });
    await until(() => rowsOf(cases).count()).toBe(1);
    const table = bench.getByRole('table');
    const top = table.getByRole('row').filter({ hasText: 'frame_top · cut length' });
    await top.waitFor(wait);
    expect(await top.innerText()).toMatch(/1194 mm[\s\S]*Pass/);
    expect(await table.getByRole('row').filter({ hasText: 'frame_side · cut length' }).innerText()).toContain('Fail');
    await until(() => rowsOf(cases).first().innerText()).toMatch(/Fail/);

    // Why? shows the calculation trace of that output.
    await top.getByRole('button', { name: 'Why? frame_top · cut length' }).click();
    const trace = page.getByRole('dialog', { name: 'Why: frame_top · cut length' });
    await until(() => trace.getByLabel('Calculation trace').innerText()).toContain('final_value');
    await page.keyboard.press('Escape');

    // Every other output as the supplier's document gives it (here: as computed, in its field).
    const kinds: Record<string, string> = {
      cut_length: 'cut length',
      glass_dimension: 'glass dimension',
      gasket_length: 'gasket length',
      piece_count: 'piece count',
      accessory_count: 'accessory count',
    };
    type Out = { role: string; kind: string; position: string | null; computed: string | null };
    const ran = await invoke<{ outputs: Out[] }>(page, 'catalogue_test_run', { system: 'mine', case: 1, revision: null });
    for (const o of ran.outputs) {
      if (o.computed === null || (o.role === 'frame_top' && o.kind === 'cut_length')) continue;
      const label = `Expected ${o.role} · ${kinds[o.kind]}${o.position ? ` (${o.position})` : ''}`;
      const counted = o.kind === 'piece_count' || o.kind === 'accessory_count';
      await bench.getByRole('textbox', { name: label, exact: true }).fill(counted ? o.computed : o.computed + 'mm');
    }
    await bench.getByRole('button', { name: 'Run', exact: true }).click();
    await until(() => rowsOf(cases).first().innerText()).toMatch(/Pass/);

    const publish = async () => {
      await page.getByRole('button', { name: 'Publish…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Publish Example system' });
      await until(() => dialog.getByRole('button', { name: 'Publish', exact: true }).isEnabled()).toBe(true);
      await dialog.getByRole('button', { name: 'Publish', exact: true }).click();
      await dialog.getByText(/^Revision \d published\.$/).waitFor(wait);
      await dialog.getByRole('button', { name: 'Close' }).first().click();
    };
    // Refused while the case names no page, with the case named.
    await publish();
    await until(() => page.getByRole('button', { name: 'Mark validated' }).isEnabled()).toBe(true);
    await page.getByRole('button', { name: 'Mark validated' }).click();
    const mark = page.getByRole('dialog', { name: 'Mark Example system validated' });
    await mark.getByRole('button', { name: 'Mark validated' }).click();
    await mark.getByText('Not validated yet:').waitFor(wait);
    expect(await mark.innerText()).toContain('Test cases without a document and a page: \u2068Fixed 1200 × 1000\u2069.');
    expect(await mark.getByRole('button', { name: 'Mark validated' }).isDisabled()).toBe(true);
    for (const lang of ['fr', 'ar']) {
      const p = await openScreen(program, '#/catalogue', lang);
      await until(() => rowsOf(p.getByRole('grid').first()).count()).toBe(2);
      await rowsOf(p.getByRole('grid').first()).nth(1).click();
      const list = p.locator('.bench [role="grid"]');
      await rowsOf(list).first().click();
      await p.locator('.bench-buttons button').first().click();
      await p.locator('.bench-table').waitFor(wait);
      await shot(p, `catalogue-bench-${lang}`);
      await p.locator('.catalogue-actions button').nth(3).click();
      await p.getByRole('dialog').locator('.dialog-footer button').last().click();
      await p.locator('.catalogue-unmet').waitFor(wait);
      await shot(p, `catalogue-validate-${lang}`);
      await p.close();
    }
    await page.keyboard.press('Escape');

    // The next revision: the case gets its page, then the mark is granted.
    await page.getByRole('button', { name: 'Edit a new revision' }).click();
    await page.getByRole('tab', { name: 'General' }).waitFor(wait);
    await rowsOf(cases).first().click();
    await bench.getByRole('textbox', { name: 'Page' }).fill('12');
    await bench.getByRole('button', { name: 'Save case' }).click();
    await until(() => bench.getByRole('button', { name: 'Save case' }).isDisabled()).toBe(true);
    await publish();
    await page.getByRole('button', { name: 'Mark validated' }).click();
    await page.getByRole('dialog', { name: 'Mark Example system validated' }).getByRole('button', { name: 'Mark validated' }).click();
    await page.locator('.toast-message').getByText('Example system is validated.').waitFor(wait);
    await until(() => rowsOf(systems).nth(1).innerText()).toMatch(/Validated r2/);
    expect(await page.getByRole('button', { name: 'Mark validated' }).isDisabled()).toBe(true);
    await page.close();
  });

  it("checks the example, names what blocks a copy's publication, acknowledges an always-true condition and keeps its place across the tabs", { timeout: 300_000 }, async () => {
    const page = await openScreen(program, '#/catalogue');
    const systems = page.getByRole('grid', { name: 'Systems list' });
    await until(() => rowsOf(systems).count()).toBe(1);
    // The example's Check has a report like any system's.
    await rowsOf(systems).first().click();
    await page.getByRole('button', { name: /^Check/ }).click();
    const report = page.getByRole('region', { name: 'Validation report' });
    await report.getByText(/^\d+ errors, \d+ warnings$|^No errors or warnings\.$/).waitFor(wait);

    // A fresh copy cites fiction where a supplier's system cites documents:
    // the dialog names that once, with its reason and the place to mend it.
    await newSystem(page);
    await page.getByRole('button', { name: 'Publish…' }).click();
    const publish = page.getByRole('dialog', { name: 'Publish Example system' });
    await publish.getByText(/^\d+ errors must be fixed before publishing\.$/).waitFor(wait);
    const blocking = publish.locator('.catalogue-blocking li');
    expect(await blocking.count()).toBe(1);
    expect(await blocking.innerText()).toMatch(
      /The source information is incomplete or inconsistent\.\s*a supplier system cites documents, not fictional sources\s*×\d+\s*General › Documents › Replace fictional sources/,
    );
    await page.keyboard.press('Escape');

    // An always-true condition, acknowledged with a reason of ten characters,
    // not nine, on a copy that cites a document (the condition is checked once
    // nothing else is wrong).
    await invoke(page, 'catalogue_duplicate', { source: 'example_system', newId: 'clean' });
    const op = (o: unknown) => invoke(page, 'catalogue_draft_op', { system: 'clean', op: o });
    await op({ op: 'set', pointer: '/name', value: 'Clean copy' });
    await op({ op: 'insert', pointer: '/sources', index: 1, value: { kind: 'document', title: 'Catalogue 2024', revision: 'B', date: null, pages: '12', url: null } });
    await op({ op: 'cite_fictional', document_index: 1 });
    await op({ op: 'remove', pointer: '/sources', index: 0 });
    await op({ op: 'set', pointer: '/typologies/0/rules/9/condition', value: 'W > 1mm' });
    await page.reload();
    const clean = rowsOf(systems).filter({ hasText: 'Clean copy' });
    await clean.click();
    await page.getByRole('tab', { name: 'Typologies' }).click();
    await rowsOf(page.getByRole('grid', { name: 'Typologies' })).first().locator('[role="gridcell"]').nth(2).dblclick();
    const findings = page.getByRole('region', { name: 'Findings' });
    await findings.getByRole('button', { name: 'Acknowledge…' }).click();
    const ack = page.getByRole('dialog', { name: 'Acknowledge this condition' });
    const reason = ack.getByRole('textbox', { name: 'Reason' });
    await reason.fill('  Always so ');
    await ack.getByRole('button', { name: 'Acknowledge' }).click();
    await ack.getByText('The reason needs at least 10 characters.').waitFor(wait);
    await reason.fill('Always so.');
    await ack.getByRole('button', { name: 'Acknowledge' }).click();
    await ack.waitFor({ state: 'detached', ...wait });
    await findings.getByText('Acknowledged: Always so.').waitFor(wait);
    expect(await findings.getByRole('button', { name: 'Acknowledge…' }).count()).toBe(0);
    expect(at((await draftOf(page, 'clean')).json, 'typologies', 0, 'rules', 9, 'acknowledgements', 0, 'reason')).toBe('Always so.');

    // A look at the rates leaves the typology, the report and the selection as they were.
    await page.keyboard.press('Control+Enter');
    await report.getByText(/^0 errors, \d+ warnings$/).waitFor(wait);
    await page.getByRole('tab', { name: 'Rates' }).click();
    await until(() => report.count()).toBe(0);
    await page.getByRole('tab', { name: 'Systems' }).click();
    await page.getByRole('navigation', { name: 'Typology path' }).getByText('fixed_window').waitFor(wait);
    await report.getByText(/^0 errors, \d+ warnings$/).waitFor(wait);
    expect(await clean.getAttribute('aria-selected')).toBe('true');

    for (const lang of ['fr', 'ar']) {
      const p = await openScreen(program, '#/catalogue', lang);
      const list = p.getByRole('grid').first();
      await until(() => rowsOf(list).count()).toBe(3);
      // A Latin supplier name too long for its cell keeps its beginning in view.
      const supplier = rowsOf(list).first().locator('[role="gridcell"]').nth(1);
      const [cell, text] = await Promise.all([supplier.boundingBox(), supplier.locator('span').boundingBox()]);
      expect(text!.x).toBeGreaterThanOrEqual(cell!.x - 1);
      expect(text!.x + text!.width).toBeLessThanOrEqual(cell!.x + cell!.width + 1);
      await rowsOf(list).first().click();
      await p.locator('.catalogue-actions button').nth(1).click();
      await p.locator('.catalogue-report [role="status"]').waitFor(wait);
      await shot(p, `catalogue-example-report-${lang}`);
      // The fresh copy: its report across a look at the rates, then what blocks its publication.
      await rowsOf(list).nth(2).click();
      await p.locator('.draft-editor').waitFor(wait);
      await p.locator('.catalogue-actions button').nth(1).click();
      await p.locator('.catalogue-report [role="status"]').waitFor(wait);
      await p.locator('.catalogue-tabs [role="tab"]').nth(2).click();
      await p.locator('.catalogue-tabs [role="tab"]').nth(0).click();
      await p.locator('.catalogue-report [role="status"]').waitFor(wait);
      await shot(p, `catalogue-tabs-round-trip-${lang}`);
      await p.locator('.catalogue-actions button').nth(2).click();
      await p.getByRole('dialog').locator('.catalogue-blocking').waitFor(wait);
      // A count reads sign first in the language's direction: "×146" from the right in Arabic.
      const [signX, digitX] = await p
        .getByRole('dialog')
        .locator('.finding-count')
        .first()
        .evaluate((el) => {
          const x = (find: RegExp) => {
            const node = [...el.childNodes].find((n) => find.test(n.textContent ?? ''))!;
            const range = document.createRange();
            const at = node.textContent!.search(find);
            range.setStart(node, at);
            range.setEnd(node, at + 1);
            return range.getBoundingClientRect().x;
          };
          return [x(/\u00d7/), x(/\d/)];
        });
      expect(lang === 'ar' ? signX > digitX : signX < digitX).toBe(true);
      await shot(p, `catalogue-publish-blocked-${lang}`);
      await p.close();
    }
    await page.close();
  });

  it('stays usable on a large catalogue: ten typologies of 150 rules', { timeout: 600_000 }, async () => {
    const page = await openScreen(program, '#/catalogue');
    const systems = page.getByRole('grid', { name: 'Systems list' });
    await until(() => rowsOf(systems).count()).toBe(1);
    await newSystem(page);
    const draft = await draftOf(page);
    const base = (draft.json.typologies as Record<string, unknown>[])[0];
    const rule = (base.rules as Record<string, unknown>[])[0];
    // Bars cut on width thresholds, wide and narrow, each pair exclusive.
    const rules = Array.from({ length: 150 }, (_, i) => {
      const at = `${600 + 400 * (i % 4)}mm`;
      const wide = i % 2 === 0;
      return { ...rule, id: `r${i}`, formula: wide ? 'W - 10mm' : 'W - 20mm', condition: wide ? `W > ${at}` : `W <= ${at}` };
    });
    const started = Date.now();
    for (let i = 0; i < 10; i += 1) {
      await invoke(page, 'catalogue_draft_op', {
        system: 'mine',
        op: { op: 'insert', pointer: '/typologies', index: 6 + i, value: { ...base, id: `t${i}`, name: `Large ${i}`, rules } },
      });
    }
    console.log(`10 typologies of 150 rules inserted in ${Date.now() - started} ms`);
    await page.reload();
    await rowsOf(systems).nth(1).click();
    await page.getByRole('tab', { name: 'Typologies' }).click();
    const typologies = page.getByRole('grid', { name: 'Typologies' });
    await until(() => rowsOf(typologies).count()).toBe(16);
    await rowsOf(typologies).nth(6).locator('[role="gridcell"]').nth(2).dblclick();
    await page.getByRole('navigation', { name: 'Typology path' }).getByText('t0').waitFor(wait);

    // The preview follows the layout at once, while the findings are being computed.
    await page.getByRole('tab', { name: 'Drawing' }).click();
    const preview = page.locator('.typology-preview svg');
    await until(() => preview.locator('.drawing-leaf').count()).toBe(1);
    let t0 = Date.now();
    await page.getByRole('combobox', { name: 'Layout' }).click();
    await page.getByRole('option', { name: 'Two casements' }).click();
    await until(() => preview.locator('.drawing-leaf').count()).toBe(2);
    console.log(`preview updated ${Date.now() - t0} ms after the layout was chosen`);

    // A formula typed in the rules shows its check's finding in its row.
    await page.getByRole('tab', { name: 'Rules' }).click();
    const grid = page.getByRole('grid', { name: 'Rules' });
    await until(() => rowsOf(grid).count()).toBeGreaterThan(10);
    t0 = Date.now();
    await typeInto(grid, 0, 4, 'W -');
    await expect.poll(() => rowsOf(grid).first().locator('.draft-message.warning').count(), { timeout: 120_000 }).toBe(1);
    console.log(`formula finding shown ${Date.now() - t0} ms after the edit`);
    await page.getByRole('region', { name: 'Findings' }).locator('.finding-error').first().waitFor({ timeout: 120_000 });
    await page.close();
  });
});
