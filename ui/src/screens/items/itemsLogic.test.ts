// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { FamilyView, ItemView } from '../../client/articles';
import { filterItems, inputOf, planEdit, supplierKeys } from './itemsLogic';

const price = (finishId: number | null, edit: string) => ({ finishId, centimes: 0, amount: edit + ' DH', edit, net: edit + ' DH' });

function item(id: number, over: Partial<ItemView> = {}): ItemView {
  return {
    id,
    kind: 'profile',
    supplier: 'Alu',
    code: 'P' + id,
    name: 'Dormant',
    measure: null,
    familyId: null,
    family: null,
    priceUnit: 'm',
    barLengths: ['6000mm'],
    kgPerM: '1.25',
    packSize: null,
    origin: 'quick',
    prices: [],
    ...over,
  };
}

const families: FamilyView[] = [
  { id: 7, supplier: '', name: 'Poignées', discountBp: 1000, surchargeBp: 0, discount: '10 %', surcharge: '0 %' },
];

describe('the filters of the articles', () => {
  const items = [
    item(1, { code: 'AB-1', name: 'Dormant', prices: [price(null, '1,00')] }),
    item(2, { kind: 'glass', supplier: '', code: 'V-44', name: 'Feuilleté', familyId: 7 }),
    item(3, { kind: 'accessory', supplier: 'Zeta', code: 'H-1', name: 'Poignée dormant' }),
  ];
  const all = { search: '', kind: 'all', supplier: 'all', familyId: null, noPrice: false };
  it.each([
    ['nothing', {}, [1, 2, 3]],
    ['the search, in code and name, any case, trimmed', { search: '  DORMANT ' }, [1, 3]],
    ['the search across code and name', { search: 'ab-1 dor' }, [1]],
    ['the kind', { kind: 'glass' }, [2]],
    ['the empty supplier as "-"', { supplier: '-' }, [2]],
    ['the family', { familyId: 7 }, [2]],
    ['no price only', { noPrice: true }, [2, 3]],
    ['all of them at once', { kind: 'accessory', supplier: 'Zeta', search: 'h-' }, [3]],
  ])('keep what %s asks for', (_, f, ids) => {
    expect(filterItems(items, { ...all, ...f }).map((i) => i.id)).toEqual(ids);
  });

  it('offer each supplier once, ordered by code units, the empty one as "-"', () => {
    expect(supplierKeys([...items, item(4, { supplier: 'alu' }), item(5)])).toEqual(['-', 'Alu', 'Zeta', 'alu']);
  });
});

describe('a committed cell of the articles grid', () => {
  const priced = item(1, { prices: [price(null, '12,50'), price(3, '4,00')] });
  it.each([
    ['the same price text, trimmed', 'p:all', ' 12,50 ', null],
    ['a new price for all finishes', 'p:all', '13', [
      { command: 'prices_set', item: 1, finish: null, amount: '13' },
      { command: 'prices_set', item: 1, finish: null, amount: '12,50' },
    ]],
    ['an emptied price of a finish', 'p:3', '  ', [
      { command: 'prices_clear', item: 1, finish: 3 },
      { command: 'prices_set', item: 1, finish: 3, amount: '4,00' },
    ]],
    ['a first price of a finish', 'p:9', '2', [
      { command: 'prices_set', item: 1, finish: 9, amount: '2' },
      { command: 'prices_clear', item: 1, finish: 9 },
    ]],
  ])('%s', (_, column, value, steps) => {
    const plan = planEdit(priced, column, value, families);
    if (steps === null) expect(plan).toEqual({ kind: 'none' });
    else expect(plan).toEqual({ kind: 'edit', edit: { do: steps[0], undo: steps[1] } });
  });

  it('sends the listed record back in English with the edited name or family, and undoes to the listed one', () => {
    const before = inputOf(priced);
    expect(before).toMatchObject({ kgPerM: '1.25', barLengths: ['6000mm'], lang: 'en' });
    expect(planEdit(priced, 'name', ' Ouvrant ', families)).toEqual({
      kind: 'edit',
      edit: { do: { command: 'items_update', id: 1, input: { ...before, name: 'Ouvrant' } }, undo: { command: 'items_update', id: 1, input: before } },
    });
    const filed = item(1, { familyId: 7 });
    expect(planEdit(filed, 'family', 'none', families)).toMatchObject({ edit: { do: { input: { familyId: null } } } });
    expect(planEdit(priced, 'family', '7', families)).toMatchObject({ edit: { do: { input: { familyId: 7 } } } });
  });

  it('refuses a family typed that names no listed family, rather than clearing it', () => {
    expect(planEdit(item(1, { familyId: 7 }), 'family', 'Poign', families)).toEqual({ kind: 'refuse', reason: 'family' });
  });
});
