import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { translations } from '../i18n';
import { normalizePrefs, PrefsProvider, usePrefs, type PrefsStorage } from './prefs';

afterEach(cleanup);

describe('normalizePrefs', () => {
  it.each([
    [null, 'fr', 'system', 'compact'],
    ['not json', 'fr', 'system', 'compact'],
    ['[1,2]', 'fr', 'system', 'compact'],
    ['"ar"', 'fr', 'system', 'compact'],
    ['{"lang":"de","theme":"dark"}', 'fr', 'dark', 'compact'],
    ['{"lang":"ar","theme":"blue","density":"comfortable"}', 'ar', 'system', 'comfortable'],
    ['{"lang":"EN","theme":"light","density":1}', 'fr', 'light', 'compact'],
  ])('%j gives %s, %s, %s', (text, lang, theme, density) => {
    expect(normalizePrefs(text)).toEqual({ lang, theme, density });
  });
});

function controlledStorage() {
  let release!: (text: string | null) => void;
  const saved: string[] = [];
  const storage: PrefsStorage = {
    get: () => new Promise((resolve) => (release = resolve)),
    set: async (_key, text) => {
      saved.push(text);
    },
  };
  return { storage, saved, release: (text: string | null) => release(text) };
}

let api: ReturnType<typeof usePrefs>;
function Probe() {
  api = usePrefs();
  return null;
}

describe('PrefsProvider', () => {
  it('keeps the page unseen until the stored record is read, so no frame shows the default language', async () => {
    const { storage, release } = controlledStorage();
    const hidden = () => getByText('contenu').closest('[style*="hidden"]') !== null;
    const { getByText } = render(
      <PrefsProvider storage={storage}>
        <p>contenu</p>
      </PrefsProvider>,
    );
    // Rendered already, so the screens start their reads, but not shown.
    expect(hidden()).toBe(true);
    await act(async () => release('{"lang":"ar"}'));
    expect(hidden()).toBe(false);
    expect(document.documentElement.lang).toBe('ar');
  });

  it('lays a change made while loading over the stored record, then saves the whole once', async () => {
    const { storage, saved, release } = controlledStorage();
    render(
      <PrefsProvider storage={storage}>
        <Probe />
      </PrefsProvider>,
    );
    act(() => api.setPref('density', 'comfortable'));
    expect(api.prefs.density).toBe('comfortable');
    expect(saved).toEqual([]);
    await act(async () => release('{"lang":"ar","theme":"dark","density":"compact"}'));
    expect(api.prefs).toEqual({ lang: 'ar', theme: 'dark', density: 'comfortable' });
    expect(saved).toEqual(['{"lang":"ar","theme":"dark","density":"comfortable"}']);
    expect(document.documentElement.dir).toBe('rtl');
    expect(document.documentElement.lang).toBe('ar');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(document.documentElement.dataset.density).toBe('comfortable');
    expect(translations.language).toBe('ar');
    act(() => api.setPref('lang', 'en'));
    expect(document.documentElement.dir).toBe('ltr');
    expect(saved.at(-1)).toBe('{"lang":"en","theme":"dark","density":"comfortable"}');
  });

  it('reports a failed read or save, keeping the change in memory', async () => {
    const storage: PrefsStorage = {
      get: () => Promise.reject({ code: 'E_INTERNAL', params: {} }),
      set: () => Promise.reject('database error: disk full'),
    };
    render(
      <PrefsProvider storage={storage}>
        <Probe />
      </PrefsProvider>,
    );
    await act(async () => undefined);
    expect(api.loadError).not.toBeNull();
    expect(api.prefs.lang).toBe('fr');
    await act(async () => api.setPref('theme', 'light'));
    expect(api.loadError).toBe('database error: disk full');
    expect(api.prefs.theme).toBe('light');
  });

  it('refuses to be used outside its provider', () => {
    expect(() => render(<Probe />)).toThrow('usePrefs must be used inside PrefsProvider');
  });
});
