import { describe, expect, it } from 'vitest';
import type { SystemRow } from '../../client/workspace';
import type { ValidationFinding } from '../../client/catalogue';
import {
  acknowledging,
  blockingGroups,
  boundsWith,
  caseOfForm,
  countFictional,
  emptyForm,
  groupsTellMore,
  knownFindingParams,
  endsWith,
  namesWith,
  parseOutputs,
  placeText,
  reasonText,
  presetDrawing,
  presetOf,
  publishGate,
  schematicView,
  statusPills,
  uniqueName,
  unmetConditions,
  validateGate,
} from './logic';

const t = (key: string, values?: Record<string, unknown>) => (values ? `${key}${JSON.stringify(values)}` : key);

describe('values a cell sends', () => {
  it('names a new row with the first free suffix', () => {
    expect(uniqueName('input', [])).toBe('input');
    expect(uniqueName('profile', ['profile', 'profile_2'])).toBe('profile_3');
  });

  it('reads role outputs as kind and position, keeping the names of the same outputs', () => {
    const current = [
      { kind: 'glass_dimension', position: 'width', name: 'Glass W' },
      { kind: 'piece_count', position: null, name: null },
    ];
    expect(parseOutputs('cut_length, glass_dimension:width; piece_count,,', current)).toEqual([
      { kind: 'cut_length', position: null, name: null },
      { kind: 'glass_dimension', position: 'width', name: 'Glass W' },
      { kind: 'piece_count', position: null, name: null },
    ]);
  });

  it.each([
    ['clearing one angle drops both', { start: '45', end: '45' }, 'start', ' ', null],
    ['the other angle defaults to 90', null, 'end', '45', { start: '90', end: '45' }],
    ['the other angle is kept', { start: '45', end: '90' }, 'end', '30', { start: '45', end: '30' }],
  ] as const)('angles: %s', (_, ends, which, text, sent) => {
    expect(endsWith(ends, which, text)).toEqual(sent);
  });

  it('sends bounds with the other bound and the source kept, and null once both are blank', () => {
    const source = { kind: 'document', title: 'C' };
    expect(boundsWith({ min: '10mm', max: null, source }, 'max', ' 20mm ')).toEqual({ min: '10mm', max: '20mm', source });
    expect(boundsWith(null, 'min', '5mm')).toEqual({ min: '5mm', max: null, source: { kind: 'fictional' } });
    expect(boundsWith({ min: '10mm', max: null, source }, 'min', '')).toBeNull();
  });

  it('sends null for a role whose three names are cleared', () => {
    expect(namesWith({ fr: 'Haut', en: 'Top' }, 'fr', 'Traverse')).toEqual({ fr: 'Traverse', ar: '', en: 'Top' });
    expect(namesWith({ en: 'Top' }, 'en', '')).toBeNull();
  });

  it('counts the fictional markers the workspace replaces, never those under sources', () => {
    const doc = {
      sources: [{ kind: 'fictional' }],
      constants: [{ id: 'A', source: { kind: 'fictional' } }],
      typologies: [{ rules: [{ source: { kind: 'fictional' }, rounding: { source: { kind: 'fictional', x: 1 } } }] }],
    };
    expect(countFictional(doc)).toBe(2);
  });
});

describe('drawing presets', () => {
  it('knows a preset whatever the order of a leaf’s members, else custom or none', () => {
    expect(presetOf(null)).toBe('none');
    expect(presetOf({ leaves: [{ opens: 'right', kind: 'sliding' }, { kind: 'sliding', opens: 'left' }] })).toBe('sliding2');
    expect(presetOf({ leaves: [{ kind: 'sliding', opens: 'left' }, { kind: 'sliding', opens: 'right' }] })).toBe('custom');
  });

  it('starts a preset drawing from the first two length inputs and the fictional source', () => {
    const typology = {
      inputs: [
        { name: 'N', dim: 'count' },
        { name: 'W', dim: 'length' },
        { name: 'H', dim: 'length' },
      ],
    };
    expect(presetDrawing(typology, 'sliding2')).toEqual({
      width_input: 'W',
      height_input: 'H',
      leaves: [
        { kind: 'sliding', opens: 'right' },
        { kind: 'sliding', opens: 'left' },
      ],
      source: { kind: 'fictional' },
    });
  });

  it('previews equal leaves, the last taking the rest, handed drawn as left', () => {
    const view = schematicView({ width_input: 'W', height_input: 'H', leaves: [{ kind: 'fixed' }, { kind: 'casement', hinge: 'handed' }, { kind: 'door', hinge: 'right' }] });
    expect(view?.leaves.map((l) => [l.xUm, l.widthUm, l.hinge])).toEqual([
      [0, 333, null],
      [333, 333, 'left'],
      [666, 334, 'right'],
    ]);
    expect(schematicView({ leaves: [] })).toBeNull();
  });
});

const row = (over: Partial<SystemRow>): SystemRow => ({
  id: 'mine',
  name: 'Mine',
  supplier: 'Alu',
  bundled: false,
  latestRevision: 2,
  hasDraft: false,
  published: true,
  ...over,
});

describe('the system list', () => {
  it('shows the example alone, else the published state and the draft', () => {
    expect(statusPills(row({ bundled: true }), undefined).map((p) => p.key)).toEqual(['screens.catalogue.state.example']);
    const validated = statusPills(row({ hasDraft: true }), { system: 'mine', state: 'validated', revision: 1 });
    expect(validated.map((p) => [p.key, p.values?.revision])).toEqual([
      ['screens.catalogue.state.validated', 1],
      ['screens.catalogue.state.draft', undefined],
    ]);
    expect(statusPills(row({}), undefined)[0]).toMatchObject({ key: 'screens.catalogue.state.published', values: { revision: 2 } });
  });

  it.each([
    ['nothing selected', undefined, undefined, 'screens.catalogue.pickSystem'],
    ['the example', row({ bundled: true }), undefined, 'screens.catalogue.gate.example'],
    ['validated', row({}), { system: 'mine', state: 'validated', revision: 2 }, 'screens.catalogue.gate.validated'],
    ['never published', row({ published: false }), { system: 'mine', state: 'unvalidated', revision: null }, 'screens.catalogue.gate.needPublished'],
    ['published', row({}), { system: 'mine', state: 'unvalidated', revision: 2 }, null],
  ] as const)('the validated mark is gated: %s', (_, r, status, reason) => {
    expect(validateGate(r, status)).toBe(reason);
  });

  it('publishes only a draft of a system of the workshop', () => {
    expect(publishGate(row({ bundled: true }), true)).toBe('screens.catalogue.gate.needDraft');
    expect(publishGate(row({}), false)).toBe('screens.catalogue.gate.needDraft');
    expect(publishGate(row({}), true)).toBeNull();
  });
});

describe('the report', () => {
  it('places a finding by typology name, section, row counted from 1 and column', () => {
    const doc = { typologies: [{ id: 'fixed', name: 'Fixed window' }] };
    const has = (k: string) => !k.endsWith('.schema_version');
    const at = { tab: 'typologies' as const, typology: 'fixed', section: 'rules', row: 0, column: 'formula' };
    expect(placeText(at, doc, t, has)).toBe(
      'screens.catalogue.report.typology{"name":"Fixed window"} screens.catalogue.report.sep screens.catalogue.report.section.rules screens.catalogue.report.sep screens.catalogue.report.row{"n":1} screens.catalogue.report.sep screens.catalogue.report.column.formula',
    );
    expect(placeText(at, null, t, has)).toContain('{"name":"fixed"}');
    const general = { tab: 'general' as const, typology: null, section: 'schema_version', row: null, column: null };
    expect(placeText(general, doc, t, has)).toBe('screens.catalogue.tab.general screens.catalogue.report.sep schema_version');
  });

  it('groups the blocking findings by kind, each with its count and where to act on it', () => {
    const at = (row: number) => ({ tab: 'typologies' as const, typology: 'fixed', section: 'rules', row, column: 'source' });
    const f = (code: string, row: number, reason?: string): ValidationFinding => ({
      code,
      params: reason === undefined ? {} : { reason },
      path: `typologies[0].rules[${row}].source`,
      span: null,
      location: at(row),
    });
    const fictional = 'a supplier catalogue has no fictional sources';
    const groups = blockingGroups([f('E_PROVENANCE', 0, fictional), f('E_SYNTAX', 1), f('E_PROVENANCE', 2, fictional), f('E_PROVENANCE', 3, 'other')]);
    expect(groups.map((g) => [g.finding.code, g.count, g.act, g.step])).toEqual([
      ['E_PROVENANCE', 2, { tab: 'general', typology: null, section: 'sources', row: null, column: null }, 'screens.catalogue.cite'],
      ['E_SYNTAX', 1, at(1), null],
      ['E_PROVENANCE', 1, at(3), null],
    ]);
    expect(groupsTellMore(groups.slice(1))).toBe(false);
    expect(groupsTellMore(groups)).toBe(true);
  });

  it.each([
    [{}, null],
    [{ reason: 'a supplier catalogue has no fictional sources' }, 'screens.catalogue.report.reason.supplierFictional'],
    [{ reason: 'binding_hash differs: the condition, its context, ranges or constants changed' }, 'screens.catalogue.report.reason.hashDiffers'],
    [{ reason: 'a reason not known here' }, '\u2066a reason not known here\u2069'],
  ])('words the reason %j', (params, text) => {
    expect(reasonText({ params }, t)).toBe(text);
  });

  it('names the failing cases of a refused mark, "#" and the id for one not listed', () => {
    const texts = unmetConditions({ conditions: 'case_fails, origin,', cases: '3, 9', typologies: '' }, [{ id: 3, name: 'Fixed' }], t);
    expect(texts).toEqual([
      'screens.catalogue.validateDlg.reasons.case_fails{"typologies":"","cases":"\u2068Fixed\u2069, #9"}',
      'screens.catalogue.validateDlg.reasons.origin{"typologies":"","cases":"\u2068Fixed\u2069, #9"}',
    ]);
  });
});

describe('what a finding leaves to its document', () => {
  const doc = { typologies: [{ rules: [{ output_kind: 'profile_cut' }, { output_kind: 'glass' }] }] };
  const at = (path: string, params: Record<string, string> = {}) => ({ path, params });
  it.each([
    ['the kind of the rule it points at', at('typologies[0].rules[1].output_kind'), doc, { output_kind: 'glass' }],
    ['nothing when it carries the kind itself', at('typologies[0].rules[1].output_kind', { output_kind: 'gasket' }), doc, {}],
    ['nothing without the document', at('typologies[0].rules[0].output_kind'), null, {}],
    ['nothing for a rule the document lacks', at('typologies[0].rules[5].output_kind'), doc, {}],
    ['nothing for another member', at('typologies[0].rules[0].target.id'), doc, {}],
  ])('%s', (_, finding, document, expected) => {
    expect(knownFindingParams(finding, document)).toEqual(expected);
  });
});

describe('acknowledging an always-true condition', () => {
  const span = { start: 0, end: 8 };
  const base = (over: Partial<ValidationFinding> = {}, params: Record<string, string> = {}): ValidationFinding => ({
    code: 'E_CONDITION_CONSTANT',
    params: { value: 'true', condition: 'W > 10mm', binding_hash: 'ab12', ...params },
    path: 'typologies[1].rules[1].condition',
    span,
    location: { tab: 'typologies', typology: 'door', section: 'rules', row: 1, column: 'condition' },
    ...over,
  });
  const typology = (acks?: unknown[]) => ({ id: 'door', rules: [{ id: 'r0' }, { id: 'r1', ...(acks ? { acknowledgements: acks } : {}) }] });
  const ack = (reason: string, condition = 'W > 10mm') => ({ reason, condition_text: condition, span, binding_hash: 'ab12' });
  const pointer = '/typologies/1/rules/1/acknowledgements';
  const ten = 'Always so.';

  it.each([
    ['nine characters, spaces around', base(), typology(), '  Always so ', { kind: 'tooShort' }],
    ['nine characters of two UTF-16 units each', base(), typology(), '𝑥'.repeat(9), { kind: 'tooShort' }],
    ['ten characters, trimmed, onto a rule without a list', base(), typology(), ` ${ten} `, { kind: 'send', op: { op: 'set', pointer, value: [ack(ten)] } }],
    ['ten characters onto a rule with a list', base(), typology([ack('earlier reason')]), ten, { kind: 'send', op: { op: 'insert', pointer, index: 1, value: ack(ten) } }],
    ['no condition text', base({}, { condition: '' }), typology([]), ten, { kind: 'send', op: { op: 'insert', pointer, index: 0, value: ack(ten, '') } }],
    ['no rule position', base({ location: { ...base().location, row: null } }), typology(), ten, { kind: 'cannot' }],
    ['a rule no longer there', base({ location: { ...base().location, row: 2 } }), typology(), ten, { kind: 'cannot' }],
    ['no span', base({ span: null }), typology(), ten, { kind: 'cannot' }],
    ['no binding', { ...base(), params: { value: 'true', condition: 'W > 10mm' } }, typology(), ten, { kind: 'cannot' }],
  ])('%s', (_, finding, ty, reason, expected) => {
    expect(acknowledging(finding, ty, '/typologies/1', reason)).toEqual(expected);
  });
});

describe('a case of the bench', () => {
  it('keeps what the typology has, trimmed, with ends only when both are typed', () => {
    const doc = {
      typologies: [
        {
          id: 'fixed',
          inputs: [{ name: 'W' }, { name: 'H' }],
          roles: [
            { id: 'top', outputs: [{ kind: 'cut_length', position: null }] },
            { id: 'glass', outputs: [{ kind: 'glass_dimension', position: 'width' }] },
          ],
        },
      ],
    };
    const form = {
      ...emptyForm('fixed'),
      name: ' Case ',
      inputs: { W: ' 1200mm ', H: '', X: '5' },
      values: { 'top|cut_length|': '1194', 'glass|glass_dimension|width': ' 1100 ', 'gone|cut_length|': '3' },
      starts: { 'top|cut_length|': '45' },
      page: ' 12 ',
      note: '  ',
    };
    expect(caseOfForm(form, doc)).toEqual({
      typology: 'fixed',
      name: 'Case',
      inputs: { W: '1200mm' },
      expected: [
        { role: 'top', kind: 'cut_length', value: '1194' },
        { role: 'glass', kind: 'glass_dimension', position: 'width', value: '1100' },
      ],
      sourceDocument: '',
      sourcePage: '12',
      note: null,
    });
    form.ends = { 'top|cut_length|': '45' };
    expect(caseOfForm(form, doc).expected[0].ends).toEqual(['45', '45']);
  });
});
