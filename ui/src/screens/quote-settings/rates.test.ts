import { describe, expect, it } from 'vitest';
import type { RateView } from '../../client/quotes';
import { commitFields, isDefaultRate, rateKey, systemsToFetch } from './rates';

const empty: RateView = {
  systemId: null,
  typologyId: null,
  labourBasis: null,
  labour: null,
  labourPlain: null,
  sellM2: null,
  sellM2Plain: null,
  sellUnit: null,
  sellUnitPlain: null,
};

const window1: RateView = {
  ...empty,
  systemId: 'example_system',
  typologyId: 'fixed_window',
  labourBasis: 'm2',
  labour: { centimes: 1250, text: '12,50' },
  labourPlain: '12,50',
  sellUnit: { centimes: 123_450, text: '1 234,50' },
  sellUnitPlain: '1234,50',
};

describe('the selling rates grid', () => {
  it('keys a rate by its system and typology, the default row by a slash', () => {
    expect(rateKey(empty)).toBe('/');
    expect(isDefaultRate(empty)).toBe(true);
    expect(rateKey(window1)).toBe('example_system/fixed_window');
    expect(isDefaultRate(window1)).toBe(false);
  });

  it('saves a changed cell with the rest of its row as the program wrote it', () => {
    const kept = { systemId: 'example_system', typologyId: 'fixed_window', sellM2: null, sellUnit: '1234,50' };
    // [row, column, typed, the fields sent]
    const cases: [RateView, string, string, object | null][] = [
      [empty, 'labour', ' 45 ', { labour: '45', labourBasis: 'unit' }],
      [window1, 'labour', '13', { ...kept, labour: '13', labourBasis: 'm2' }],
      [window1, 'labour', '  ', { ...kept, labour: null, labourBasis: null }],
      [empty, 'basis', 'm2', { labour: null, labourBasis: 'm2' }],
      [window1, 'basis', 'unit', { ...kept, labour: '12,50', labourBasis: 'unit' }],
      [window1, 'basis', 'none', { ...kept, labour: '12,50', labourBasis: null }],
      [window1, 'sellM2', '1 000,5', { ...kept, labour: '12,50', sellM2: '1 000,5' }],
      [window1, 'sellUnit', '', { ...kept, labour: '12,50', sellUnit: null }],
      [window1, 'system', 'x', null],
    ];
    for (const [row, column, typed, sent] of cases) {
      const fields = commitFields(row, column, typed);
      if (sent === null) expect(fields, column).toBeNull();
      else expect(fields, `${column} ${typed}`).toMatchObject(sent);
    }
  });

  it('asks once for the typologies of each system named by the rows', () => {
    const door = { ...window1, typologyId: 'door_1' };
    const other = { ...window1, systemId: 'other' };
    expect(systemsToFetch([empty, window1, door, other], new Set())).toEqual(['example_system', 'other']);
    expect(systemsToFetch([empty, window1, door, other], new Set(['example_system']))).toEqual(['other']);
  });
});
