// The page's one translation instance over the French, Arabic and English
// tables. Every key has one text per language: no plural or context forms,
// no escaping (texts are rendered as text, never as markup), and a
// placeholder without a value stays as written so the gap is visible.
import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next, useTranslation } from 'react-i18next';
import { useCallback } from 'react';
import ar from './tables/ar.json';
import arIssues from './tables/ar.issues.json';
import arItems from './tables/ar.items.json';
import arScreens from './tables/ar.screens.json';
import en from './tables/en.json';
import enIssues from './tables/en.issues.json';
import enItems from './tables/en.items.json';
import enScreens from './tables/en.screens.json';
import fr from './tables/fr.json';
import frIssues from './tables/fr.issues.json';
import frItems from './tables/fr.items.json';
import frScreens from './tables/fr.screens.json';

export const LANGUAGES = ['fr', 'ar', 'en'] as const;
export type Lang = (typeof LANGUAGES)[number];

export function isLang(value: unknown): value is Lang {
  return typeof value === 'string' && (LANGUAGES as readonly string[]).includes(value);
}

// Each language's own name, in that language; never translated.
export const LANGUAGE_NAMES: Record<Lang, string> = { fr: 'Français', ar: 'العربية', en: 'English' };

export function directionOf(lang: string): 'rtl' | 'ltr' {
  return lang === 'ar' ? 'rtl' : 'ltr';
}

export type Tree = { [key: string]: string | Tree };

// The "screens" and "issues" groups are documents of their own; they take
// the places their empty stand-ins hold in the main table, so the key order
// is the same in every language. The articles' groups ("items", "prices")
// follow the main table's own.
function assemble(main: Tree, screens: Tree, issues: Tree, items: Tree): Tree {
  return { ...main, screens, issues, ...items };
}

export const TABLES: Record<Lang, Tree> = {
  fr: assemble(fr, frScreens, frIssues, frItems),
  ar: assemble(ar, arScreens, arIssues, arItems),
  en: assemble(en, enScreens, enIssues, enItems),
};

export type Values = Record<string, unknown>;

// A separator that no key holds: keys such as "rounding.mode.half_away_from_zero"
// or "….add_other" are ordinary keys, and `count` is an ordinary value.
const NO_FORMS = '\u0000';

export const translations: I18n = i18next.createInstance();
void translations.use(initReactI18next).init({
  lng: 'fr',
  fallbackLng: 'fr',
  supportedLngs: [...LANGUAGES],
  ns: ['translation'],
  defaultNS: 'translation',
  resources: Object.fromEntries(LANGUAGES.map((l) => [l, { translation: TABLES[l] }])),
  initAsync: false,
  nsSeparator: false,
  keySeparator: '.',
  pluralSeparator: NO_FORMS,
  contextSeparator: NO_FORMS,
  returnNull: false,
  returnEmptyString: false,
  returnObjects: false,
  interpolation: { escapeValue: false, skipOnVariables: true },
  react: { useSuspense: false },
});

function leaf(table: Tree, key: string): string | undefined {
  let node: string | Tree | undefined = table;
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return typeof node === 'string' ? node : undefined;
}

// The raw text of a key in a language, else in French, else nothing.
export function rawText(key: string, lang: string): string | undefined {
  return leaf(TABLES[isLang(lang) ? lang : 'fr'], key) ?? leaf(TABLES.fr, key);
}

export function hasText(key: string, lang: string = translations.language): boolean {
  return rawText(key, lang) !== undefined;
}

// Fills every {{name}} from `values`: null and undefined members give the
// empty text, names that are not members stay as written. Values are put in
// as they are, never escaped, translated or searched for further placeholders.
export function fill(text: string, values?: Values): string {
  return text.replace(/\{\{\s*([^{}]+?)\s*\}\}/g, (whole, name: string) => {
    if (!values || !Object.hasOwn(values, name)) return whole;
    const v = values[name];
    return v === null || v === undefined ? '' : String(v);
  });
}

export type Translate = (key: string, values?: Values) => string;

// The text of a key in `lang` (the instance's language of the moment when
// not given); a key that no table holds gives itself.
export function translateIn(lang: string, key: string, values?: Values): string {
  const text = rawText(key, lang);
  return text === undefined ? key : fill(text, values);
}

export function translate(key: string, values?: Values, lang?: string): string {
  return translateIn(lang ?? translations.language, key, values);
}

// A second instance over the same tables, fixed to one language, for a
// document that speaks its own language inside the interface's.
export function forLanguage(lang: Lang): I18n {
  return translations.cloneInstance({ lng: lang, initAsync: false });
}

export function setLanguage(lang: Lang): void {
  if (translations.language !== lang) void translations.changeLanguage(lang);
}

// The component hook: re-renders on a language change of the instance the
// nearest provider gives (the page's one, or a document's fixed clone).
export function useT(): { t: Translate; lang: Lang } {
  const { i18n } = useTranslation();
  const lang: Lang = isLang(i18n.language) ? i18n.language : 'fr';
  const t = useCallback<Translate>((key, values) => translateIn(lang, key, values), [lang]);
  return { t, lang };
}

// A translate bound to one language whatever the interface speaks.
export function useFixedT(lang: Lang): Translate {
  return useCallback<Translate>((key, values) => translateIn(lang, key, values), [lang]);
}
