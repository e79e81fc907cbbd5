import { describe, expect, it } from 'vitest';
import { benchValueText } from './TestBench';

describe('a bench value as shown', () => {
  // [kind, value, ends, lang, shown]
  const cases: [string, string, string | null, string, string][] = [
    ['gasket_length', '4320', null, 'fr', '4320 mm'],
    ['gasket_length', '4320mm', null, 'fr', '4320mm'], // not computed: the stored text, its unit already in it
    ['gasket_length', '4,32m', null, 'fr', '4,32m'],
    ['cut_length', '1200.5', '45/45', 'fr', '1200,5 mm 45/45'],
    ['cut_length', '1200.5', null, 'ar', '1200,5 mm'],
    ['cut_length', '1200.5', null, 'en', '1200.5 mm'],
    ['cut_length', '-0.5', null, 'fr', '-0,5 mm'], // a difference
    ['piece_count', '2', null, 'fr', '2'],
    ['accessory_count', 'two', null, 'fr', 'two'],
  ];
  it.each(cases)('%s %s %s in %s', (kind, value, ends, lang, shown) => {
    expect(benchValueText(kind, value, ends, 'mm', lang)).toBe(shown);
  });
});
