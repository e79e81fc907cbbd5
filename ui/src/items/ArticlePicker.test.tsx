import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetClient } from '../client/client';
import { installFakeShell, settle, type FakeShell } from '../testing/fakeShell';
import { ArticlePicker, type Article } from './ArticlePicker';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
let stored: { id: number; kind: string; code: string; name: string }[];
let reads: number;

beforeEach(() => {
  resetClient();
  shell = installFakeShell();
  stored = [
    { id: 1, kind: 'profile', code: 'AL-100', name: 'Frame' },
    { id: 2, kind: 'profile', code: 'AL-200', name: 'Sash' },
    { id: 3, kind: 'accessory', code: 'HW-1', name: 'Handle' },
  ];
  reads = 0;
  shell.auto('items_list', () => {
    reads++;
    return stored;
  });
});

afterEach(() => {
  cleanup();
  shell.remove();
});

function mount(value: { id: string; code: string; name: string } | null = null) {
  const picked: (Article | null)[] = [];
  render(
    <ArticlePicker
      label="Article"
      value={value}
      onChange={async (a) => {
        picked.push(a);
        return null;
      }}
    />,
  );
  return { field: screen.getByRole('combobox', { name: 'Article' }) as HTMLInputElement, picked };
}

const step = (run: () => void) =>
  act(async () => {
    run();
    await settle();
  });
const key = (field: HTMLElement, name: string) => step(() => fireEvent.keyDown(field, { key: name }));
const options = () => screen.queryAllByRole('option').map((o) => o.textContent);

describe('the article picker', () => {
  it('reads the list each time it opens, so that it never offers an older one', async () => {
    const { field } = mount();
    await step(() => fireEvent.focus(field));
    expect(options()).toEqual(['AL-100 Frame', 'AL-200 Sash', 'HW-1 Handle']);
    await step(() => fireEvent.blur(field));
    // An import elsewhere brings a new article meanwhile.
    stored = [...stored, { id: 4, kind: 'profile', code: 'AL-300', name: 'Mullion' }];
    await step(() => fireEvent.focus(field));
    await step(() => fireEvent.change(field, { target: { value: 'AL-300' } }));
    expect(options()).toEqual(['AL-300 Mullion']);
    expect(reads).toBe(2);
  });

  it('offers no code to create before the list has come', async () => {
    shell.auto('items_list', () => new Promise(() => undefined));
    const { field } = mount();
    await step(() => fireEvent.focus(field));
    await step(() => fireEvent.change(field, { target: { value: 'AL-100' } }));
    expect(options()).toEqual([]);
  });

  it.each([
    { name: 'Enter on the empty field with the list open', keys: ['Enter'], picked: ['AL-100'] },
    { name: 'ArrowDown then Enter with the list open', keys: ['ArrowDown', 'Enter'], picked: ['AL-200'] },
    { name: 'ArrowDown on the closed list then Enter', keys: ['Escape', 'ArrowDown', 'Enter'], picked: ['AL-100'] },
    { name: 'two ArrowDown on the closed list then Enter', keys: ['Escape', 'ArrowDown', 'ArrowDown', 'Enter'], picked: ['AL-200'] },
  ])('picks as the keys say: $name', async ({ keys, picked: expected }) => {
    const { field, picked } = mount();
    await step(() => fireEvent.focus(field));
    for (const k of keys) await key(field, k);
    expect(picked.map((a) => a?.code)).toEqual(expected);
    expect(field.value).toBe(expected[0]);
  });

  it('keeps the chosen article on Enter unless an arrow moved to another', async () => {
    const { field, picked } = mount({ id: '3', code: 'HW-1', name: 'Handle' });
    await step(() => fireEvent.focus(field));
    await key(field, 'Enter');
    expect(picked).toEqual([]);
    await key(field, 'ArrowDown');
    await key(field, 'Enter');
    expect(picked.map((a) => a?.code)).toEqual(['AL-200']);
  });
});
