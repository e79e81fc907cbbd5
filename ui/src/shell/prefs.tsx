// The preferences (language, theme, density): loaded once, applied to the
// document, the translations and the window, and saved whole on each change.
import { DirectionProvider } from '@radix-ui/react-direction';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { directionOf, isLang, setLanguage, translations, type Lang } from '../i18n';
import { errorText } from '../client/errors';
import { useFresh } from '../client/fresh';
import { isDesktopShell, shell } from '../client/internals';
import { kvGet, kvSet, localPrefs } from '../client/uiStore';

export type Theme = 'light' | 'dark' | 'system';
export type Density = 'compact' | 'comfortable';
export type Prefs = { lang: Lang; theme: Theme; density: Density };

export const THEMES: readonly Theme[] = ['light', 'dark', 'system'];
export const DENSITIES: readonly Density[] = ['compact', 'comfortable'];
export const DEFAULT_PREFS: Prefs = { lang: 'fr', theme: 'system', density: 'compact' };

export interface PrefsStorage {
  get(key: string): Promise<string | null>;
  set(key: string, text: string): Promise<void>;
  // The stored text when it can be read at once (local storage), so the
  // first frame already has it; undefined when it must be asked for.
  peek?(key: string): string | null | undefined;
}

// Chosen at each use: the shell's internals decide, never a cached answer.
export const defaultPrefsStorage: PrefsStorage = {
  get: (key) => (isDesktopShell() ? kvGet(key) : Promise.resolve(localPrefs.get())),
  peek: () => (isDesktopShell() ? undefined : localPrefs.get()),
  set: (key, text) => {
    if (isDesktopShell()) return kvSet(key, text);
    localPrefs.set(text);
    return Promise.resolve();
  },
};

export function normalizePrefs(text: string | null): Prefs {
  let value: unknown;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    return { ...DEFAULT_PREFS };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { ...DEFAULT_PREFS };
  const v = value as Record<string, unknown>;
  return {
    lang: isLang(v.lang) ? v.lang : DEFAULT_PREFS.lang,
    theme: THEMES.includes(v.theme as Theme) ? (v.theme as Theme) : DEFAULT_PREFS.theme,
    density: DENSITIES.includes(v.density as Density) ? (v.density as Density) : DEFAULT_PREFS.density,
  };
}

// Members in the order lang, theme, density.
export function prefsText(p: Prefs): string {
  return JSON.stringify({ lang: p.lang, theme: p.theme, density: p.density });
}

type PrefsContextValue = {
  prefs: Prefs;
  setPref: <K extends keyof Prefs>(name: K, value: Prefs[K]) => void;
  loadError: string | null;
  dir: 'rtl' | 'ltr';
  // Whether the stored preferences have been read (the page shows from then).
  ready: boolean;
};

const PrefsContext = createContext<PrefsContextValue | null>(null);

export function usePrefs(): PrefsContextValue {
  const v = useContext(PrefsContext);
  if (!v) throw new Error('usePrefs must be used inside PrefsProvider');
  return v;
}

const HIDDEN = { visibility: 'hidden' } as const;

const DARK_QUERY = '(prefers-color-scheme: dark)';

function useSystemDark(): boolean {
  const query = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
  const [dark, setDark] = useState(() => query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const onChange = () => setDark(query.matches);
    query.addEventListener?.('change', onChange);
    return () => query.removeEventListener?.('change', onChange);
  }, [query]);
  return dark;
}

export function PrefsProvider({ children, storage = defaultPrefsStorage }: { children: ReactNode; storage?: PrefsStorage }) {
  const [peeked] = useState(() => storage.peek?.('prefs'));
  const [prefs, setPrefs] = useState<Prefs>(() => (peeked === undefined ? DEFAULT_PREFS : normalizePrefs(peeked)));
  const [loadError, setLoadError] = useState<string | null>(null);
  // Until the stored record is read, the page renders unseen: its screens
  // start their reads meanwhile, and no frame shows the default language.
  const [ready, setReady] = useState(peeked !== undefined);
  const loaded = useRef(false);
  const pending = useRef<Partial<Prefs>>({});
  const current = useRef<Prefs>(prefs);

  const save = useCallback(
    (p: Prefs) => {
      storage.set('prefs', prefsText(p)).catch((e: unknown) => setLoadError(errorText(e)));
    },
    [storage],
  );

  const fresh = useFresh();

  useEffect(() => {
    // A read for a storage replaced since is stale.
    fresh.renew('prefs');
    fresh(storage.get('prefs'), 'prefs')
      .then(
        (text) => normalizePrefs(text),
        (e: unknown) => {
          setLoadError(errorText(e));
          return { ...DEFAULT_PREFS };
        },
      )
      .then((stored) => {
        const changes = pending.current;
        const merged = { ...stored, ...changes };
        loaded.current = true;
        pending.current = {};
        current.current = merged;
        setPrefs(merged);
        setReady(true);
        if (Object.keys(changes).length > 0) save(merged);
      });
  }, [storage, save, fresh]);

  const setPref = useCallback(
    <K extends keyof Prefs>(name: K, value: Prefs[K]) => {
      const next = { ...current.current, [name]: value };
      current.current = next;
      setPrefs(next);
      if (loaded.current) save(next);
      else pending.current = { ...pending.current, [name]: value };
    },
    [save],
  );

  const systemDark = useSystemDark();
  const resolvedTheme = prefs.theme === 'system' ? (systemDark ? 'dark' : 'light') : prefs.theme;
  const dir = directionOf(prefs.lang);

  useEffect(() => {
    const root = document.documentElement;
    root.lang = prefs.lang;
    root.dir = dir;
    root.dataset.theme = resolvedTheme;
    root.dataset.density = prefs.density;
    setLanguage(prefs.lang);
  }, [prefs.lang, prefs.density, resolvedTheme, dir]);

  useEffect(() => {
    const s = shell();
    if (!s) return;
    s.setTheme(prefs.theme === 'system' ? null : prefs.theme).catch(() => console.error('setTheme failed'));
  }, [prefs.theme]);

  const value = useMemo(() => ({ prefs, setPref, loadError, dir, ready }), [prefs, setPref, loadError, dir, ready]);
  return (
    <PrefsContext.Provider value={value}>
      <I18nextProvider i18n={translations}>
        <DirectionProvider dir={dir}>
          <div className="prefs-gate" data-ready={ready ? '' : undefined} style={ready ? undefined : HIDDEN}>
            {children}
          </div>
        </DirectionProvider>
      </I18nextProvider>
    </PrefsContext.Provider>
  );
}
