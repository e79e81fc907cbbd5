// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { DevisSettings } from '../../client/quotes';
import {
  DEFAULT_DEVIS_SETTINGS,
  buildDevisSettings,
  devisFieldOfError,
  emptyDevisForm,
  fillDevisForm,
  formatScaledNumber,
  mergeDevisForm,
  parseScaledNumber,
  salvageDevisSettings,
  valueHintKey,
  type DevisMember,
} from './devisForm';

describe('the numbers of the quote settings', () => {
  it('shows a scaled integer with the mark of the language and no trailing zeros', () => {
    const cases: [number, number, string, string][] = [
      [2000, 2, 'fr', '20'],
      [550, 2, 'fr', '5,5'],
      [550, 2, 'ar', '5,5'],
      [550, 2, 'en', '5.5'],
      [13_500, 4, 'fr', '1,35'],
      [1, 4, 'en', '0.0001'],
      [3500, 2, 'en', '35'],
      [0, 2, 'fr', '0'],
      [1_000_000, 4, 'fr', '100'],
    ];
    for (const [value, decimals, lang, text] of cases) expect(formatScaledNumber(value, decimals, lang), text).toBe(text);
  });

  it('reads a typed number in every language, and refuses what is not one', () => {
    // [text, decimals, lang, value or null]
    const cases: [string, number, string, number | null][] = [
      ['20,5', 2, 'fr', 2050],
      ['20.5', 2, 'fr', 2050],
      ['20.5', 2, 'en', 2050],
      ['20.5', 2, 'ar', 2050],
      [' 20 ', 2, 'fr', 2000],
      ['20,', 2, 'fr', 2000],
      ['1,35', 4, 'fr', 13_500],
      ['0.0001', 4, 'en', 1],
      ['150', 2, 'fr', 15_000],
      ['123456789', 2, 'fr', 12_345_678_900],
      ['20,555', 2, 'fr', null],
      ['1234567890', 2, 'fr', null],
      ['', 2, 'fr', null],
      [',5', 2, 'fr', null],
      ['-5', 2, 'fr', null],
      ['+5', 2, 'fr', null],
      ['1 000', 2, 'fr', null],
      ['1.000,5', 2, 'fr', null],
      ['2O', 2, 'fr', null],
      ['5%', 2, 'en', null],
    ];
    for (const [text, decimals, lang, value] of cases) {
      expect(parseScaledNumber(text, decimals, lang), `${text} (${lang})`).toBe(value);
    }
  });

  it('reads an English comma only as a thousands group, as a unit price does', () => {
    // A French "1,000" is one; an English one is a thousand, whatever the
    // number of decimals would have allowed, and an English "20,5" is no
    // number at all rather than twenty and a half.
    expect(parseScaledNumber('1,000', 4, 'fr')).toBe(10_000);
    const english: [string, number, number | null][] = [
      ['1,000', 4, 10_000_000],
      ['1,000', 2, 100_000],
      ['12,345', 2, 1_234_500],
      ['1,000.5', 2, 100_050],
      ['1,000,000', 2, 100_000_000],
      ['1,000,5', 2, null],
      ['1,0000', 4, null],
      ['0,125', 4, null],
      ['20,5', 2, null],
      ['20,', 2, null],
      ['1,35', 4, null],
      ['020,000', 2, null],
    ];
    for (const [text, decimals, value] of english) expect(parseScaledNumber(text, decimals, 'en'), text).toBe(value);
  });
});

const stored: DevisSettings = {
  vatBp: 2050,
  method: { kind: 'coefficient', value: 13_500 },
  prefix: 'DV',
  header: 'Atelier\nRue 1',
  footer: '',
  showDrawing: true,
  showComponents: false,
};

describe('the quote settings form', () => {
  it('is filled from the stored settings in the language of the page and sends them back unchanged', () => {
    const fr = fillDevisForm(stored, 'fr');
    expect(fr).toMatchObject({ vatText: '20,5', methodKind: 'coefficient', valueText: '1,35', prefix: 'DV' });
    for (const lang of ['fr', 'ar', 'en']) expect(buildDevisSettings(fillDevisForm(stored, lang), lang)).toEqual({ settings: stored });
    const perM2 = fillDevisForm({ ...stored, method: { kind: 'perM2' } }, 'en');
    expect(perM2.valueText).toBe('');
    expect(buildDevisSettings(perM2, 'en')).toEqual({ settings: { ...stored, method: { kind: 'perM2' } } });
  });

  it('sends the prefix trimmed, the texts as typed, and names every number it cannot read', () => {
    const form = { ...fillDevisForm(stored, 'fr'), prefix: '  d ', footer: '  Merci  ' };
    expect(buildDevisSettings(form, 'fr')).toEqual({ settings: { ...stored, prefix: 'd', footer: '  Merci  ' } });
    expect(buildDevisSettings({ ...form, vatText: '20,555', valueText: 'x' }, 'fr')).toEqual({ unreadable: ['vat', 'method'] });
    expect(buildDevisSettings({ ...form, valueText: '1,00001' }, 'fr')).toEqual({ unreadable: ['method'] });
    expect(buildDevisSettings({ ...form, methodKind: 'markup', valueText: '35,5' }, 'fr')).toMatchObject({
      settings: { method: { kind: 'markup', value: 3550 } },
    });
    expect(buildDevisSettings({ ...form, methodKind: 'fixed', valueText: 'x' }, 'fr')).toMatchObject({
      settings: { method: { kind: 'fixed' } },
    });
  });

  it('keeps what was typed when settings arrive meanwhile, a method with its value', () => {
    const loaded = fillDevisForm(stored, 'fr');
    const typed = { ...emptyDevisForm(), vatText: '7', valueText: '2,5', footer: 'Merci' };
    expect(mergeDevisForm(loaded, typed, new Set(['vatText', 'valueText']))).toEqual({
      ...loaded,
      vatText: '7',
      methodKind: 'coefficient',
      valueText: '2,5',
    });
    const markup = { ...loaded, methodKind: 'markup' as const, valueText: '' };
    expect(mergeDevisForm(markup, typed, new Set(['footer']))).toEqual({ ...markup, footer: 'Merci' });
    expect(mergeDevisForm(loaded, typed, new Set())).toEqual(loaded);
  });

  it('warns while a coefficient sells below cost', () => {
    const form = { ...emptyDevisForm(), methodKind: 'coefficient' as const };
    expect(valueHintKey({ ...form, valueText: '0,95' }, 'fr')).toBe('settings.devis.belowCost');
    expect(valueHintKey({ ...form, valueText: '1,0001' }, 'fr')).toBe('settings.devis.coefficientHelp');
    expect(valueHintKey({ ...form, valueText: '' }, 'fr')).toBe('settings.devis.coefficientHelp');
    expect(valueHintKey({ ...form, methodKind: 'markup', valueText: '0,5' }, 'fr')).toBe('settings.devis.markupHelp');
  });

  it('puts a refusal under the field it names', () => {
    expect(devisFieldOfError({ code: 'E_DEVIS_SETTING', params: { field: 'prefix' } })).toBe('prefix');
    expect(devisFieldOfError({ code: 'E_INTERNAL', params: { field: 'devis:settings' } })).toBeNull();
    expect(devisFieldOfError('database error: disk I/O error')).toBeNull();
  });
});

describe('stored settings the program refused', () => {
  const shop: DevisSettings = {
    vatBp: 1000,
    method: { kind: 'markup', value: 3500 },
    prefix: 'Dv',
    header: 'Atelier Nord',
    footer: 'Merci',
    showDrawing: true,
    showComponents: true,
  };
  const stored = (change: Record<string, unknown>) => JSON.stringify({ ...shop, ...change });
  const outOfRange = (field: string) => ({ code: 'E_DEVIS_SETTING', params: { field } });
  const unreadable = { code: 'E_INTERNAL', params: { field: 'devis:settings' } };
  const defaults = DEFAULT_DEVIS_SETTINGS;

  it('keeps every member that reads and is in bounds, and names the others, reset to their defaults', () => {
    const cases: { what: string; text: string | null; refusal: unknown; kept: Partial<DevisSettings>; reset: DevisMember[] }[] = [
      { what: 'a VAT out of range', text: stored({ vatBp: -500 }), refusal: outOfRange('vat'), kept: { ...shop, vatBp: 2000 }, reset: ['vatBp'] },
      {
        what: 'several out of range',
        text: stored({ method: { kind: 'coefficient', value: 0 }, prefix: 'D1', footer: 'x'.repeat(1001) }),
        refusal: outOfRange('method'),
        kept: { ...shop, method: defaults.method, prefix: 'D', footer: '' },
        reset: ['method', 'prefix', 'footer'],
      },
      {
        what: 'members that do not read',
        text: stored({ header: 12, showDrawing: 'yes', method: { kind: 'Markup', value: 1 } }),
        refusal: unreadable,
        kept: { ...shop, header: '', showDrawing: false, method: defaults.method },
        reset: ['method', 'header', 'showDrawing'],
      },
      {
        what: 'a refused member this page would keep',
        text: stored({}),
        refusal: outOfRange('prefix'),
        kept: { ...shop, prefix: 'D' },
        reset: ['prefix'],
      },
      {
        what: 'the array form, a method as [kind, value], members left out',
        text: JSON.stringify([-1, ['markup', 3500], 'Dv']),
        refusal: outOfRange('vat'),
        kept: { ...defaults, method: shop.method, prefix: 'Dv' },
        reset: ['vatBp'],
      },
      {
        what: 'a kind as a one-member object, a method without its value',
        text: JSON.stringify({ method: { kind: { fixed: null } }, prefix: 'Dv', header: 7 }),
        refusal: unreadable,
        kept: { ...defaults, method: { kind: 'fixed' }, prefix: 'Dv' },
        reset: ['header'],
      },
      { what: 'a text that is not JSON', text: '{"vatBp":1000', refusal: unreadable, kept: defaults, reset: ['vatBp', 'method', 'prefix', 'header', 'footer', 'showDrawing', 'showComponents'] },
      { what: 'no row any more', text: null, refusal: unreadable, kept: defaults, reset: [] },
    ];
    for (const c of cases) expect(salvageDevisSettings(c.text, c.refusal), c.what).toEqual({ settings: c.kept, reset: c.reset });
  });
});
