// The documents list of a catalogue draft in the real program on a temporary
// data folder: a document added from the keyboard opens on its default title,
// and leaving it untouched keeps that title.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { newSystem, rowsOf } from './catalogue-draft';
import { programForEachTest } from './program';
import { invoke, openScreen } from './screen';

const program = programForEachTest();
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000 });

const titles = (page: Page) =>
  invoke<{ json: { sources: { title: string }[] } }>(page, 'catalogue_draft_get', { system: 'mine' }).then((d) =>
    d.json.sources.map((s) => s.title),
  );

describe('the documents of a catalogue draft', () => {
  it('open a new document on its default title and keep it when left untouched', { timeout: 180_000 }, async () => {
    const page = await openScreen(program, '#/catalogue');
    await newSystem(page);

    const documents = page.getByRole('grid', { name: 'Documents' });
    const editor = documents.locator('.grid-editor input');
    await documents.getByText('Add a document').click();
    await until(() => rowsOf(documents).count()).toBe(2);
    const [, first] = await titles(page);
    await until(() => editor.inputValue()).toBe(first);
    // Enter on the new row's editor goes on to another new document.
    await editor.press('Enter');
    await until(() => rowsOf(documents).count()).toBe(3);
    const [, , second] = await titles(page);
    expect(second).not.toBe('');
    await until(() => editor.inputValue()).toBe(second);
    // Left without typing: both titles stay.
    await page.getByRole('heading', { name: 'Documents' }).click();
    await until(() => editor.count()).toBe(0);
    expect((await titles(page)).slice(1)).toEqual([first, second]);
    await page.close();
  });
});
