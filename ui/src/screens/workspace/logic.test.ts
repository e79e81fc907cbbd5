// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  catalogueNote,
  commitOp,
  firstIssueLine,
  isSquareAngle,
  mergeReply,
  neighbourAfterDelete,
  rowSystems,
  systemCell,
  systemOptions,
  traceOutputs,
} from './logic';
import { CATALOGUE, row } from './testRows';
import type { ResultsView, SystemRow } from '../../client/workspace';

const catalogues = new Map([['example_system', CATALOGUE]]);

describe('merging an edit answer', () => {
  it('drops removed rows, replaces changed ones by id, adds new ones and sorts by sort key', () => {
    const rows = [row(1), row(2), row(3)];
    const merged = mergeReply(rows, {
      removed: [2],
      changed: [row(9, { sortKey: 1 }), row(3, { sortKey: 2, positionCode: 'X' })],
    });
    expect(merged.map((r) => [r.id, r.sortKey, r.positionCode])).toEqual([
      [1, 0, 'P1'],
      [9, 1, 'P9'],
      [3, 2, 'X'],
    ]);
    expect(rows.map((r) => r.id)).toEqual([1, 2, 3]);
  });
});

describe('the operation a grid commit sends', () => {
  const manual = row(4, { kind: 'manual', typologyId: null });
  const cases: [string, ReturnType<typeof row>, string, string, unknown][] = [
    ['a size with x', row(1), 'width', '1200x1400', { SetSize: { id: 1, text: '1200x1400' } }],
    ['a size with ×', row(1), 'height', '1200 × 1400', { SetSize: { id: 1, text: '1200 × 1400' } }],
    ['a size with *', row(1), 'width', '1200*1400', { SetSize: { id: 1, text: '1200*1400' } }],
    ['a width alone on a typology with a drawing', row(1), 'width', '1200', { UpdateFields: { id: 1, fields: { 'input:W': '1200' } } }],
    ['a height on a drawing naming other inputs', row(1, { typologyId: 'odd' }), 'height', '7', { UpdateFields: { id: 1, fields: { 'input:K': '7' } } }],
    ['a width on a typology without a drawing', row(1, { typologyId: 'plain' }), 'width', '1200', { UpdateFields: { id: 1, fields: { 'input:W': '1200' } } }],
    ['a width on a manual row', manual, 'width', '900', { UpdateFields: { id: 4, fields: { 'input:W': '900' } } }],
    ['the position code', row(1), 'positionCode', 'F1', { UpdateFields: { id: 1, fields: { position_code: 'F1' } } }],
    ['the quantity', row(1), 'quantity', '3', { UpdateFields: { id: 1, fields: { quantity: '3' } } }],
    ['the system', row(1), 'system', 'alu_x', { UpdateFields: { id: 1, fields: { system_id: 'alu_x' } } }],
    ['the colour', row(1), 'colour', 'RAL 9016', { UpdateFields: { id: 1, fields: { colour: 'RAL 9016' } } }],
    ['a typology', row(1), 'typology', 'door_1', { UpdateFields: { id: 1, fields: { typology_id: 'door_1' } } }],
    ['the manual choice', row(1), 'typology', '@manual', { UpdateFields: { id: 1, fields: { kind: 'manual' } } }],
    ['a typology on a manual row', manual, 'typology', 'door_1', { UpdateFields: { id: 4, fields: { kind: 'catalogue', typology_id: 'door_1' } } }],
  ];
  it.each(cases)('%s', (_name, r, column, text, op) => {
    expect(commitOp(r, column, text, { catalogues })).toEqual(op);
  });
});

describe('the texts and choices of the grid', () => {
  const systems: SystemRow[] = [
    { id: 'example_system', name: 'Example', supplier: '', bundled: true, latestRevision: 1, hasDraft: false, published: true },
    { id: 'draft_only', name: 'Draft', supplier: 'Alu', bundled: false, latestRevision: null, hasDraft: true, published: false },
    { id: 'alu_x', name: 'Alu X', supplier: 'Maker', bundled: false, latestRevision: 3, hasDraft: false, published: true },
  ];
  it('names a system by name, supplier and revision, leaving blanks out; its id when unknown; nothing on a manual row', () => {
    expect(systemCell(row(1), systems)).toBe('Example · r1');
    expect(systemCell(row(1, { systemId: 'alu_x' }), systems)).toBe('Alu X · Maker · r3');
    expect(systemCell(row(1, { systemId: 'gone' }), systems)).toBe('gone');
    expect(systemCell(row(1, { kind: 'manual' }), systems)).toBe('');
  });
  it('offers the bundled and the published systems only', () => {
    expect(systemOptions(systems).map((o) => o.id)).toEqual(['example_system', 'alu_x']);
  });
  it('lists the rows’ systems once each, in byte order', () => {
    expect(rowSystems([row(1, { systemId: 'b' }), row(2, { systemId: 'B' }), row(3, { systemId: 'b' })])).toEqual(['B', 'b']);
  });
});

describe('the outputs a trace can be asked for', () => {
  it('takes pieces, both glass sides and length accessories, without repeats', () => {
    const results = {
      pieces: [{ role: 'top' }, { role: 'top' }, { role: 'side' }],
      glass: [{ role: 'pane' }],
      lengthAccessories: [{ role: 'gasket' }],
      accessories: [{ role: 'hinge' }],
    } as unknown as ResultsView;
    expect(traceOutputs(results)).toEqual([
      'top:cut_length',
      'side:cut_length',
      'pane:glass_dimension:width',
      'pane:glass_dimension:height',
      'gasket:gasket_length',
    ]);
    expect(traceOutputs({ pieces: [], glass: [], lengthAccessories: [], accessories: [] })).toEqual([]);
    expect(traceOutputs(null)).toEqual([]);
  });
});

describe('small rules of the screen', () => {
  it('tells a square angle text', () => {
    for (const text of ['', '  ', '90', ' 90 ', '90.', '90,000', '90.0', null]) expect(isSquareAngle(text), String(text)).toBe(true);
    for (const text of ['45', '90.5', '900', '090', '9O', '90 0']) expect(isSquareAngle(text), text).toBe(false);
  });
  it('finds the line a manual row’s first issue names', () => {
    const issue = (line: string) => ({ code: 'E_MANUAL_LINE_INVALID', params: { line, field: 'article' } });
    expect(firstIssueLine(row(1, { kind: 'manual', issues: [issue('4')] }))).toBe(4);
    expect(firstIssueLine(row(1, { kind: 'manual', issues: [issue('4a')] }))).toBeNull();
    expect(firstIssueLine(row(1, { kind: 'catalogue', issues: [issue('4')] }))).toBeNull();
    expect(firstIssueLine(row(1, { kind: 'manual' }))).toBeNull();
  });
  it('puts the cursor on the row after a deleted one, else the one before', () => {
    const rows = [row(1), row(2), row(3)];
    expect(neighbourAfterDelete(rows, 2)?.id).toBe(3);
    expect(neighbourAfterDelete(rows, 3)?.id).toBe(2);
    expect(neighbourAfterDelete([row(1)], 1)).toBeNull();
  });
  it("notes example data, a maker's system not validated, and a view not loaded yet", () => {
    const system = (origin: string, validation: string) => ({ ...CATALOGUE, system: { ...CATALOGUE.system, origin, validation } });
    expect(catalogueNote(undefined)).toBe('catalogueUnvalidated');
    expect(catalogueNote(CATALOGUE)).toBe('exampleData');
    expect(catalogueNote(system('example', 'validated'))).toBe('exampleData');
    expect(catalogueNote(system('supplier', 'unvalidated'))).toBe('catalogueUnvalidated');
    expect(catalogueNote(system('supplier', 'validated'))).toBeNull();
  });
});
