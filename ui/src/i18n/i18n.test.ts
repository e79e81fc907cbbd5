// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  TABLES,
  LANGUAGES,
  translate,
  translations,
  setLanguage,
  directionOf,
  hasText,
  forLanguage,
  type Tree,
} from './index';
import { splitMarkers } from './Rich';

function leaves(tree: Tree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([k, v]) =>
    typeof v === 'string' ? [[prefix + k, v] as [string, string]] : leaves(v, prefix + k + '.'),
  );
}

const placeholders = (text: string) => [...text.matchAll(/\{\{([^{}]+)\}\}/g)].map((m) => m[1]).sort();
const markers = (text: string) => [...text.matchAll(/<\/?[a-z]>/g)].map((m) => m[0]);

describe('the translation tables', () => {
  const fr = leaves(TABLES.fr);

  it('hold the same keys in the same order, with the same placeholders and markers, none empty', () => {
    for (const lang of LANGUAGES) {
      const table = leaves(TABLES[lang]);
      expect(table.map(([k]) => k)).toEqual(fr.map(([k]) => k));
      table.forEach(([key, text], i) => {
        expect(text.trim(), `${lang} ${key}`).not.toBe('');
        expect(placeholders(text), `${lang} ${key}`).toEqual(placeholders(fr[i][1]));
        expect(markers(text), `${lang} ${key}`).toEqual(markers(fr[i][1]));
      });
    }
  });

  it('carry direction marks only where they are meant to be', () => {
    const marked = LANGUAGES.flatMap((lang) =>
      leaves(TABLES[lang])
        .filter(([, text]) => /[\u2066-\u2069\u200e\u200f\u202a-\u202e]/.test(text))
        .map(([key]) => `${lang} ${key}`),
    );
    expect(marked.filter((k) => k !== 'ar sample' && k !== 'ar settings.roundingIncrementHint')).toEqual([]);
    expect(marked).toContain('ar sample');
  });
});

describe('looking up a text', () => {
  it('follows the language, with French as fallback and the key itself last', () => {
    setLanguage('ar');
    expect(translate('nav.home')).toBe('الرئيسية');
    expect(directionOf(translations.language)).toBe('rtl');
    setLanguage('en');
    expect(translate('nav.home')).toBe('Home');
    expect(directionOf(translations.language)).toBe('ltr');
    expect(translate('nav.home', undefined, 'fr')).toBe('Accueil');
    for (const lang of LANGUAGES) expect(translate('no.such.key', undefined, lang)).toBe('no.such.key');
    // A group is no text.
    expect(translate('nav', undefined, 'en')).toBe('nav');
    expect(hasText('nav')).toBe(false);
    expect(hasText('nav.stock')).toBe(true);
    setLanguage('fr');
  });

  it.each([
    ['without the value the placeholder stays', {}, 'Aller à {{name}}'],
    ['a null value leaves nothing', { name: null }, 'Aller à '],
    ['an undefined value leaves nothing', { name: undefined }, 'Aller à '],
    ['a number in plain decimals', { name: 12 }, 'Aller à 12'],
    ['no escaping and no nesting', { name: '<b>&{{x}}' }, 'Aller à <b>&{{x}}'],
  ])('fills placeholders: %s', (_, values, expected) => {
    expect(translate('palette.go', values, 'fr')).toBe(expected);
  });

  it('takes count as an ordinary value and suffixed keys as written', () => {
    expect(translate('palette.go', { count: 2, name: 'x' }, 'en')).toBe('Go to x');
    expect(translate('rounding.mode.half_away_from_zero', { count: 0 }, 'en')).toBe('Half away from zero');
  });

  it('gives a document its own language while the interface keeps its own', async () => {
    setLanguage('fr');
    const ar = forLanguage('ar');
    expect(ar.language).toBe('ar');
    expect(translations.language).toBe('fr');
    expect(ar.t('nav.home')).toBe('الرئيسية');
  });
});

describe('rich-text markers', () => {
  it('split before placeholders are filled', () => {
    expect(splitMarkers('a <c>{{n}} mm</c> b <f>{{code}}</f>')).toEqual([
      { marker: null, text: 'a ' },
      { marker: 'c', text: '{{n}} mm' },
      { marker: null, text: ' b ' },
      { marker: 'f', text: '{{code}}' },
    ]);
    expect(splitMarkers('plain')).toEqual([{ marker: null, text: 'plain' }]);
  });
});
