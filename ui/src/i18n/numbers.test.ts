// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { localNumber } from './numbers';

describe('numbers as a user reads them', () => {
  // [text as the program writes it, French and Arabic, English]
  const cases: [string, string, string][] = [
    ['671.203528', '671,203528', '671.203528'], // a scrap length in mm, every digit kept
    ['592.75126 mm', '592,75126 mm', '592.75126 mm'],
    ['93.3 %', '93,3 %', '93.3 %'], // a yield
    ['35.08', '35,08', '35.08'], // metres of gasket
    ['0.001', '0,001', '0.001'],
    ['-12.5', '-12,5', '-12.5'],
    ['3.5mm', '3,5mm', '3.5mm'], // a typed setting echoed back with its unit
    ['6.5m', '6,5m', '6.5m'],
    ['1200.5 × 1400', '1200,5 × 1400', '1200.5 × 1400'],
    ['45.5° / 90°', '45,5° / 90°', '45.5° / 90°'],
    ['6000 · 6500.25', '6000 · 6500,25', '6000 · 6500.25'],
    ['1234567', '1234567', '1234567'], // no grouping
    ['2026-12-15 08:30', '2026-12-15 08:30', '2026-12-15 08:30'],
    ['< 1', '< 1', '< 1'],
    ['Fin.', 'Fin.', 'Fin.'], // a point that ends a sentence is no decimal mark
    ['', '', ''],
  ];

  it.each(cases)('%s', (text, frAr, en) => {
    expect(localNumber(text, 'fr')).toBe(frAr);
    expect(localNumber(text, 'ar')).toBe(frAr);
    expect(localNumber(text, 'en')).toBe(en);
  });
});
