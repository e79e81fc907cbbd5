// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildMapping, columnLetter, optionsFromStored, parseStoredMapping, roleOf, roleValue, type ImportOptions } from './importLogic';

const base: ImportOptions = {
  supplier: '  Alu ',
  sheet: 1,
  firstRow: '2',
  columns: [],
  decimal: 'comma',
  roundHalfUp: false,
  newCodes: 'skip',
  newKind: 'profile',
  defaultUnit: 'piece',
};

describe('the import mapping', () => {
  it.each([
    ['1', 0],
    ['3', 2],
    ['0', 0],
    ['-4', 0],
    ['', 0],
  ])('sends the first data row %j as the row index %i', (typed, index) => {
    expect(buildMapping({ ...base, firstRow: typed })).toMatchObject({ firstRow: index, supplier: 'Alu', sheet: 1 });
  });

  it('shows and reads every role of a column select', () => {
    for (const value of ['ignore', 'code', 'name', 'unit', 'price:all', 'price:7']) expect(roleValue(roleOf(value))).toBe(value);
    expect(roleOf('price:7')).toEqual({ role: 'price', finishId: 7 });
    expect(roleValue({ role: 'price' })).toBe('price:all');
    expect(roleValue(undefined)).toBe('ignore');
  });

  it('labels columns A to Z, then by their number', () => {
    expect([0, 25, 26, 29].map(columnLetter)).toEqual(['A', 'Z', '27', '30']);
  });
});

describe('a stored mapping', () => {
  it.each([null, '', 'not json', '[]', '{"columns":3}', '{"decimal":"dot"}'])('counts as none when it is %j', (text) => {
    expect(parseStoredMapping(text)).toBeNull();
  });

  it('gives its roles by position and its options of the right type, never its supplier or sheet', () => {
    const stored = parseStoredMapping(
      JSON.stringify({
        supplier: 'Other',
        sheet: 4,
        firstRow: 2,
        columns: [{ role: 'code' }, { role: 'price', finishId: 3 }, { role: 'price', finishId: null }, { role: 'name' }, { role: 'unit' }],
        decimal: 'dot',
        roundHalfUp: 'yes',
        newCodes: 'create',
        newKind: 'gasket',
        defaultUnit: 'm2',
      }),
    );
    const seven = optionsFromStored(base, stored, 7);
    expect(seven.columns.map(roleValue)).toEqual(['code', 'price:3', 'price:all', 'name', 'unit', 'ignore', 'ignore']);
    expect(seven).toMatchObject({ supplier: '  Alu ', sheet: 1, firstRow: '3', decimal: 'dot', roundHalfUp: false, newCodes: 'create', newKind: 'profile', defaultUnit: 'm2' });
    expect(optionsFromStored(base, stored, 3).columns.map(roleValue)).toEqual(['code', 'price:3', 'price:all']);
    expect(optionsFromStored(base, null, 2)).toEqual({ ...base, columns: [{ role: 'ignore' }, { role: 'ignore' }] });
  });
});
