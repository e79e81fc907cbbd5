import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, settle } from '../testing/fakeShell';
import { defaultPrefsStorage } from '../shell/prefs';
import { uiStore } from './uiStore';

afterEach(() => {
  delete window.__TOBREK_INTERNALS__;
  window.localStorage.clear();
});

describe('the interface store', () => {
  it('outside the program keeps keys in local storage, prefixed, and the preferences unprefixed', async () => {
    await uiStore.set('rail:collapsed', '1');
    await defaultPrefsStorage.set('prefs', '{"lang":"ar"}');
    expect(window.localStorage.getItem('tobrek:rail:collapsed')).toBe('1');
    expect(window.localStorage.getItem('prefs')).toBe('{"lang":"ar"}');
    expect(await uiStore.get('rail:collapsed')).toBe('1');
    expect(await defaultPrefsStorage.get('prefs')).toBe('{"lang":"ar"}');
  });

  it('inside the program sends a key\'s next write only after the answer to the previous one', async () => {
    const shell = installFakeShell();
    const first = uiStore.set('prefs', 'a');
    const second = uiStore.set('prefs', 'b');
    const other = uiStore.set('lastProject', '12');
    await settle();
    expect(shell.calls.map((c) => c.args)).toEqual([
      { key: 'prefs', value: 'a' },
      { key: 'lastProject', value: '12' },
    ]);
    shell.calls[0].fail('database error: locked');
    await expect(first).rejects.toBe('database error: locked');
    await settle();
    expect(shell.calls.map((c) => c.args?.value)).toEqual(['a', '12', 'b']);
    shell.calls[2].answer(null);
    shell.calls[1].answer(null);
    await expect(second).resolves.toBeUndefined();
    await expect(other).resolves.toBeUndefined();
  });
});
