// Refusals in the settings forms, in the real program on a temporary data
// folder: a refused cutting setting shows its message under its field, in a
// line kept for it, and the message goes when its field changes; a new
// finish's refused name likewise.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { programForEachTest } from './program';
import { openScreen, shot } from './screen';

const program = programForEachTest();
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });
const wait = { timeout: 30_000 };

const errorsShown = (form: Locator) => form.locator('.field-error').allInnerTexts();

describe('the settings forms', () => {
  it('show the first refused cutting setting under its field alone, drop it when that field changes, and never move what is below', { timeout: 120_000 }, async () => {
    for (const lang of ['fr', 'ar']) {
      const page = await openScreen(program, '#/settings', lang);
      const form = page.locator('#set-cutting');
      await form.waitFor(wait);
      const field = (key: string) => form.locator(`[data-setting="${key}"]`);
      const input = (key: string) => field(key).getByRole('textbox');
      const save = form.locator('button[type="submit"]');
      // Where the controls under the first row stand in the form, to the pixel
      // (the page scrolls to the button it clicks).
      const top = async (l: Locator) => (await l.boundingBox())!.y;
      const places = async () => {
        const origin = await top(form);
        return Promise.all([input('end_trim'), input('min_offcut'), save].map(async (l) => Math.round((await top(l)) - origin)));
      };
      await input('kerf').fill('-2');
      await input('start_trim').fill('abc');
      await input('end_trim').fill('0');
      await input('min_offcut').fill('300');
      const before = await places();

      await save.click();
      await until(() => field('kerf').locator('.field-error').count()).toBe(1);
      expect(await form.locator('.field-error').count()).toBe(1);
      if (lang === 'fr') expect(await errorsShown(form)).toEqual(['Trait de scie : la valeur doit être supérieure à zéro.']);
      expect(await places()).toEqual(before);
      await shot(page, `settings-cutting-refusal-${lang}`);

      // Another field's change keeps it; its own field's change drops it.
      await input('end_trim').fill('1');
      expect(await field('kerf').locator('.field-error').count()).toBe(1);
      await input('kerf').fill('3');
      await until(() => errorsShown(form)).toEqual([]);
      expect(await places()).toEqual(before);

      // The next refused key answers once the first is mended.
      await save.click();
      await until(() => field('start_trim').locator('.field-error').count()).toBe(1);
      if (lang === 'fr') expect(await errorsShown(form)).toEqual(['Parage de début : cette valeur est illisible.']);
      expect(await places()).toEqual(before);
      await input('start_trim').fill('');
      await until(() => errorsShown(form)).toEqual([]);
      expect(await places()).toEqual(before);
      await page.close();
    }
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
