// Refusals in the settings forms, in the real program on a temporary data
// folder: every refused cutting setting shows its own message at once, and a
// message goes when its field changes; a new finish's refused name likewise.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { openScreen, shot } from './screen';

const program = programForEachTest();
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

const errorsShown = (form: Locator) => form.locator('.field-error').allInnerTexts();

describe('the settings forms', () => {
  it('show every refused cutting setting together and drop a message when its field changes', { timeout: 120_000 }, async () => {
    const page = await openScreen(program, '#/settings', 'fr');
    const form = page.locator('#set-cutting');
    await form.waitFor(wait);
    const field = (key: string) => form.locator(`[data-setting="${key}"]`);
    await field('kerf').getByRole('textbox').fill('-2');
    await field('start_trim').getByRole('textbox').fill('abc');
    await field('end_trim').getByRole('textbox').fill('0');
    await field('min_offcut').getByRole('textbox').fill('300');
    await form.getByRole('button', { name: 'Enregistrer les réglages de débit' }).click();
    await until(() => errorsShown(form)).toEqual([
      'Trait de scie : la valeur doit être supérieure à zéro.',
      'Parage de début : cette valeur est illisible.',
    ]);
    expect(await field('kerf').locator('.field-error').count()).toBe(1);
    expect(await field('start_trim').locator('.field-error').count()).toBe(1);
    await shot(page, 'settings-cutting-refusals-fr');

    await field('kerf').getByRole('textbox').fill('3');
    await until(() => errorsShown(form)).toEqual(['Parage de début : cette valeur est illisible.']);
    await field('start_trim').getByRole('textbox').fill('');
    await until(() => errorsShown(form)).toEqual([]);
    await page.close();
  });

  it('drop a refused finish name once the field changes', { timeout: 120_000 }, async () => {
    const page = await openScreen(program, '#/settings', 'fr');
    const block = page.locator('section.finishes-colours').getByRole('group', { name: 'Finitions' });
    await block.waitFor(wait);
    const name = block.getByRole('textbox', { name: 'Nouvelle finition' });
    const add = block.getByRole('button', { name: 'Ajouter la finition' });
    await name.fill('Laqué');
    await add.click();
    await until(() => name.inputValue()).toBe('');
    await name.fill('Laqué');
    await add.click();
    const refusal = block.getByText('Le nom « Laqué » existe déjà.');
    await refusal.waitFor(wait);
    expect(await name.inputValue()).toBe('Laqué');
    await name.fill('');
    await refusal.waitFor({ state: 'detached' });
    await page.close();
  });
});
