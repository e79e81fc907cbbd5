// The catalogue screens' rules that need no DOM: gates and pills of the
// system list, the place of a finding, the sources a cell offers, the texts a
// cell shows and the values it sends, the drawing presets and the cases of the
// test bench.
import type {
  DraftOp,
  Location,
  OutputKind,
  TestCaseInput,
  TestCaseView,
  ValidationFinding,
  ValidationReport,
  ValidationStatus,
} from '../../client/catalogue';
import type { DrawingView, LeafView, SystemRow } from '../../client/workspace';
import type { Translate } from '../../i18n';
import type { Status } from '../../widgets/controls';

export type Json = Record<string, unknown>;

export const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
export const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
export const objectsOf = (v: unknown): Json[] => listOf(v).filter(isObject);
export const textOf = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

const FSI = '\u2068';
const PDI = '\u2069';

export const FICTIONAL_SOURCE = { kind: 'fictional' } as const;

// The base itself when free, else base_2, base_3, … the first that is free.
export function uniqueName(base: string, existing: readonly string[]): string {
  const taken = new Set(existing);
  if (!taken.has(base)) return base;
  for (let n = 2; ; n += 1) if (!taken.has(`${base}_${n}`)) return `${base}_${n}`;
}

export const freshKey = (list: string, id: string) => `${list}:${id}`;

// Identifiers of a published system are locked on the page unless added
// since the editor opened; the workspace decides finer.
export function idLocked(locked: boolean, fresh: ReadonlySet<string>, list: string, id: string): boolean {
  return locked && !fresh.has(freshKey(list, id));
}

// Split at "," and ";", trimmed, empty parts dropped.
export function splitList(text: string): string[] {
  return text
    .split(/[,;]/)
    .map((p) => p.trim())
    .filter((p) => p !== '');
}

// --- sources ---------------------------------------------------------------

export type DocSource = { index: number; title: string; pages: string; source: Json };

export function documentSources(doc: Json): DocSource[] {
  return listOf(doc.sources).flatMap((s, index) =>
    isObject(s) && s.kind === 'document' ? [{ index, title: textOf(s.title), pages: textOf(s.pages), source: s }] : [],
  );
}

export type Option = { id: string; label: string };

export function sourceOptions(doc: Json, t: Translate): Option[] {
  return [
    { id: 'fictional', label: t('screens.catalogue.fictional') },
    ...documentSources(doc).map((d) => ({
      id: 'doc:' + d.index,
      label: [d.title, d.pages].filter((p) => p !== '').join(' · '),
    })),
  ];
}

export function sourceOptionId(doc: Json, source: unknown): string {
  if (!isObject(source) || source.kind === 'fictional') return 'fictional';
  const same = documentSources(doc).find((d) => d.title === textOf(source.title));
  return same ? 'doc:' + same.index : 'fictional';
}

export function sourceFromOption(doc: Json, id: string): Json {
  const match = /^doc:(\d+)$/.exec(id);
  const source = match ? listOf(doc.sources)[Number(match[1])] : undefined;
  return isObject(source) ? structuredClone(source) : { ...FICTIONAL_SOURCE };
}

export function sourceLabel(doc: Json, source: unknown, t: Translate): string {
  const id = sourceOptionId(doc, source);
  return sourceOptions(doc, t).find((o) => o.id === id)?.label ?? '';
}

// Fictional markers as the workspace replaces them: objects with the one
// member kind = "fictional", anywhere but under "sources".
export function countFictional(doc: Json): number {
  const count = (v: unknown): number => {
    if (Array.isArray(v)) return v.reduce((n: number, x) => n + count(x), 0);
    if (!isObject(v)) return 0;
    const keys = Object.keys(v);
    if (keys.length === 1 && v.kind === 'fictional') return 1;
    return keys.reduce((n, k) => n + count(v[k]), 0);
  };
  return Object.entries(doc).reduce((n, [k, v]) => (k === 'sources' ? n : n + count(v)), 0);
}

// --- roles -------------------------------------------------------------------

export type RoleOutput = { kind: string; position: string | null; name: string | null };

export function formatOutputs(outputs: unknown): string {
  return objectsOf(outputs)
    .map((o) => (o.position == null ? textOf(o.kind) : `${textOf(o.kind)}:${textOf(o.position)}`))
    .join(', ');
}

export function parseOutputs(text: string, current: unknown): RoleOutput[] {
  const before = objectsOf(current);
  return splitList(text).map((part) => {
    const [kind, position = null] = part.split(':').map((p) => p.trim());
    const same = before.find((o) => o.kind === kind && (o.position ?? null) === position);
    return { kind, position, name: same && typeof same.name === 'string' ? same.name : null };
  });
}

export const LANGS = ['fr', 'ar', 'en'] as const;

export function namesWith(names: unknown, lang: (typeof LANGS)[number], text: string): Json | null {
  const now = isObject(names) ? names : {};
  const next = Object.fromEntries(LANGS.map((l) => [l, l === lang ? text : textOf(now[l])]));
  return LANGS.every((l) => next[l] === '') ? null : next;
}

// --- rules -------------------------------------------------------------------

export function endsWith(ends: unknown, which: 'start' | 'end', text: string): Json | null {
  if (text.trim() === '') return null;
  const now = isObject(ends) ? ends : {};
  const other = which === 'start' ? 'end' : 'start';
  return { [which]: text, [other]: typeof now[other] === 'string' ? now[other] : '90' };
}

export function boundsWith(bounds: unknown, which: 'min' | 'max', text: string): Json | null {
  const now = isObject(bounds) ? bounds : {};
  const other = which === 'min' ? 'max' : 'min';
  const edited = text.trim() === '' ? null : text.trim();
  const kept = typeof now[other] === 'string' ? now[other] : null;
  if (edited === null && kept === null) return null;
  return { [which]: edited, [other]: kept, source: now.source ?? { ...FICTIONAL_SOURCE } };
}

export function roundingWith(rounding: unknown, member: 'mode' | 'increment' | 'source', value: unknown): Json {
  const now = isObject(rounding) ? rounding : {};
  return {
    mode: now.mode ?? 'half_even',
    increment: now.increment ?? '1mm',
    source: now.source ?? { ...FICTIONAL_SOURCE },
    [member]: value,
  };
}

export const ROUNDING_MODES = ['half_even', 'half_away_from_zero', 'floor', 'ceil'] as const;
export const OUTPUT_KINDS: OutputKind[] = ['cut_length', 'glass_dimension', 'gasket_length', 'piece_count', 'accessory_count'];

export function countPolicyWith(policy: unknown, choice: string): Json | null {
  if (choice === 'none') return null;
  if (choice === 'exact') return { kind: 'exact' };
  const now = isObject(policy) && policy.kind === 'rounded' ? policy : {};
  return { kind: 'rounded', mode: choice, source: now.source ?? { ...FICTIONAL_SOURCE } };
}

export function countChoice(policy: unknown): string {
  if (!isObject(policy)) return 'none';
  return policy.kind === 'rounded' ? textOf(policy.mode) : 'exact';
}

export function targetId(target: unknown): string {
  if (!isObject(target)) return '';
  return target.kind === 'glass' ? 'glass:' + textOf(target.position) : `${textOf(target.kind)}:${textOf(target.id)}`;
}

export function targetFromId(id: string): Json {
  const at = id.indexOf(':');
  const kind = id.slice(0, at);
  const rest = id.slice(at + 1);
  return kind === 'glass' ? { kind: 'glass', position: rest } : { kind, id: rest };
}

// --- drawing -----------------------------------------------------------------

type Leaf = { kind: string; hinge?: string; opens?: string };

export const LEAF_PRESETS: Record<string, Leaf[]> = {
  fixed: [{ kind: 'fixed' }],
  casement: [{ kind: 'casement', hinge: 'handed' }],
  casement2: [
    { kind: 'casement', hinge: 'left' },
    { kind: 'casement', hinge: 'right' },
  ],
  door: [{ kind: 'door', hinge: 'handed' }],
  sliding2: [
    { kind: 'sliding', opens: 'right' },
    { kind: 'sliding', opens: 'left' },
  ],
  fixedCasement: [{ kind: 'fixed' }, { kind: 'casement', hinge: 'handed' }],
};

const sameLeaf = (a: Json, b: Leaf) =>
  (['kind', 'hinge', 'opens'] as const).every((m) => (a[m] ?? null) === (b[m] ?? null));

export function presetOf(drawing: unknown): string {
  if (!isObject(drawing)) return 'none';
  const leaves = listOf(drawing.leaves);
  const found = Object.entries(LEAF_PRESETS).find(
    ([, preset]) => preset.length === leaves.length && preset.every((p, i) => isObject(leaves[i]) && sameLeaf(leaves[i], p)),
  );
  return found ? found[0] : 'custom';
}

export function lengthInputs(typology: Json): string[] {
  return objectsOf(typology.inputs)
    .filter((i) => i.dim === 'length')
    .map((i) => textOf(i.name));
}

export function presetDrawing(typology: Json, preset: string): Json {
  const now = isObject(typology.drawing) ? typology.drawing : {};
  const lengths = lengthInputs(typology);
  return {
    width_input: typeof now.width_input === 'string' ? now.width_input : (lengths[0] ?? ''),
    height_input: typeof now.height_input === 'string' ? now.height_input : (lengths[1] ?? lengths[0] ?? ''),
    leaves: structuredClone(LEAF_PRESETS[preset]),
    source: now.source ?? { ...FICTIONAL_SOURCE },
  };
}

const SCHEMATIC_W = 1000;
const SCHEMATIC_H = 1250;
const side = (v: unknown): 'left' | 'right' | null => (v === 'left' || v === 'handed' ? 'left' : v === 'right' ? 'right' : null);

// The preview of a typology's drawing: a fixed frame split into equal leaves,
// the last taking what the division leaves over.
export function schematicView(drawing: unknown): DrawingView | null {
  if (!isObject(drawing)) return null;
  const leaves = objectsOf(drawing.leaves);
  if (leaves.length === 0) return null;
  const each = Math.floor(SCHEMATIC_W / leaves.length);
  return {
    widthUm: SCHEMATIC_W,
    heightUm: SCHEMATIC_H,
    widthLabel: textOf(drawing.width_input),
    heightLabel: textOf(drawing.height_input),
    handedMissing: false,
    accessibleLabelKey: 'screens.catalogue.ty.drawingLabel',
    accessibleParams: {},
    leaves: leaves.map((l, i): LeafView => ({
      xUm: i * each,
      widthUm: i === leaves.length - 1 ? SCHEMATIC_W - i * each : each,
      kind: (['fixed', 'casement', 'door', 'sliding'].includes(textOf(l.kind)) ? l.kind : 'fixed') as LeafView['kind'],
      hinge: side(l.hinge),
      opens: l.opens === 'left' || l.opens === 'right' ? l.opens : null,
    })),
  };
}

// --- the system list -----------------------------------------------------------

export type Pill = { status: Status; key: string; values?: Record<string, unknown> };

export function statusPills(row: SystemRow, status: ValidationStatus | undefined): Pill[] {
  if (row.bundled) return [{ status: 'draft', key: 'screens.catalogue.state.example' }];
  const pills: Pill[] = [];
  if (row.published) {
    const revision = status?.revision ?? row.latestRevision;
    pills.push(
      status?.state === 'validated'
        ? { status: 'validated', key: 'screens.catalogue.state.validated', values: { revision } }
        : { status: 'draft', key: 'screens.catalogue.state.published', values: { revision } },
    );
  }
  if (row.hasDraft) pills.push({ status: 'warning', key: 'screens.catalogue.state.draft' });
  return pills;
}

// The reason a button is off (a dictionary key), or null when it is on.
export function publishGate(row: SystemRow | undefined, hasDraft: boolean): string | null {
  if (!row) return 'screens.catalogue.pickSystem';
  if (row.bundled || !hasDraft) return 'screens.catalogue.gate.needDraft';
  return null;
}

export function validateGate(row: SystemRow | undefined, status: ValidationStatus | undefined): string | null {
  if (!row) return 'screens.catalogue.pickSystem';
  if (row.bundled) return 'screens.catalogue.gate.example';
  if (status?.state === 'validated') return 'screens.catalogue.gate.validated';
  if (!row.published || !status || status.revision === null) return 'screens.catalogue.gate.needPublished';
  return null;
}

export function supplierSuggestions(rows: SystemRow[]): string[] {
  return [...new Set(rows.map((r) => r.supplier).filter((s) => s !== ''))];
}

// --- the report ----------------------------------------------------------------

export type Tagged = { finding: ValidationFinding; kind: 'error' | 'warning' };

// The errors, then the warnings, of a report, those kept by `keep`.
export function taggedFindings(report: ValidationReport, keep: (f: ValidationFinding) => boolean = () => true): Tagged[] {
  return [
    ...report.errors.filter(keep).map((finding) => ({ finding, kind: 'error' as const })),
    ...report.warnings.filter(keep).map((finding) => ({ finding, kind: 'warning' as const })),
  ];
}

const wordOr = (t: Translate, has: (k: string) => boolean, key: string, fallback: string) =>
  has(key) ? t(key) : fallback;

export function placeText(location: Location, doc: Json | null, t: Translate, has: (k: string) => boolean): string {
  const parts: string[] = [];
  if (location.typology !== null) {
    const typology = doc ? objectsOf(doc.typologies).find((ty) => ty.id === location.typology) : undefined;
    const name = typology && typeof typology.name === 'string' ? typology.name : location.typology;
    parts.push(t('screens.catalogue.report.typology', { name }));
  } else {
    parts.push(wordOr(t, has, 'screens.catalogue.tab.' + location.tab, location.tab));
  }
  parts.push(wordOr(t, has, 'screens.catalogue.report.section.' + location.section, location.section));
  if (location.row !== null) parts.push(t('screens.catalogue.report.row', { n: location.row + 1 }));
  if (location.column !== null) {
    parts.push(wordOr(t, has, 'screens.catalogue.report.column.' + location.column, location.column));
  }
  return parts.join(' ' + t('screens.catalogue.report.sep') + ' ');
}

// The reasons the program gives with some findings, in the user's words;
// another reason is shown as the program wrote it.
const REASONS: Record<string, string> = {
  'a supplier catalogue has no fictional sources': 'supplierFictional',
  'an example or test fixture has only fictional sources': 'exampleFictional',
  'an example cannot use ceil or floor': 'exampleRounds',
  'only a supplier system can be published': 'onlySupplier',
  'piece_count needs a cut_length or glass_dimension role': 'pieceCountRole',
  'output_kind not declared on the role': 'kindNotDeclared',
  'glass position not declared on the role': 'glassNotDeclared',
  'no condition has this span': 'noSpan',
  'the condition is no longer always true': 'notAlwaysTrue',
  'binding_hash differs: the condition, its context, ranges or constants changed': 'hashDiffers',
};

// What a finding leaves to the document it was found in: a rule with no
// rounding for its kind names the rule, not the kind, so the kind is read
// from the rule the finding points at.
export function knownFindingParams(finding: { path?: string; params: Record<string, string> }, doc: Json | null): Record<string, string> {
  if (doc === null || finding.params.output_kind !== undefined || finding.path === undefined) return {};
  const at = /^typologies\[(\d+)\]\.rules\[(\d+)\]\.output_kind$/.exec(finding.path);
  if (at === null) return {};
  const rule = objectsOf(objectsOf(doc.typologies)[Number(at[1])]?.rules)[Number(at[2])];
  const kind = rule === undefined ? '' : textOf(rule.output_kind);
  return kind === '' ? {} : { output_kind: kind };
}

export function reasonText(finding: { params: Record<string, string> }, t: Translate): string | null {
  const reason = finding.params.reason;
  if (reason === undefined || reason === '') return null;
  const key = REASONS[reason];
  return key ? t('screens.catalogue.report.reason.' + key) : '\u2066' + reason + PDI;
}

// Findings that block, one entry per kind (code and reason) in the order
// met, with how many there are and where to act on them: the place of the
// first, or for fictional sources of a supplier system the documents, where
// one is added and then cited in their place (the step's label).
export type Blocking = { finding: ValidationFinding; count: number; act: Location; step: string | null };

export function blockingGroups(errors: readonly ValidationFinding[]): Blocking[] {
  const groups = new Map<string, Blocking>();
  for (const finding of errors) {
    const reason = finding.params.reason ?? '';
    const key = finding.code + '\u0000' + reason;
    const known = groups.get(key);
    if (known) {
      known.count += 1;
      continue;
    }
    const fictional = REASONS[reason] === 'supplierFictional';
    groups.set(key, {
      finding,
      count: 1,
      act: fictional ? { tab: 'general', typology: null, section: 'sources', row: null, column: null } : finding.location,
      step: fictional ? 'screens.catalogue.cite' : null,
    });
  }
  return [...groups.values()];
}

// Whether the groups say more than the findings listed one by one.
export const groupsTellMore = (groups: readonly Blocking[]) => groups.some((g) => g.count > 1 || g.step !== null);

// --- acknowledging an always-true condition ----------------------------------------

export const ACK_MIN = 10;

// What acknowledging a finding with a reason becomes: refused on the page
// (a reason too short, a finding without the rule, span or binding it needs),
// or the one operation that records it on its rule, under the typology at `base`.
export type Acknowledging = { kind: 'tooShort' } | { kind: 'cannot' } | { kind: 'send'; op: DraftOp };

export function acknowledging(finding: ValidationFinding, typology: Json, base: string, reason: string): Acknowledging {
  const trimmed = reason.trim();
  // Counted in characters, not UTF-16 units.
  if ([...trimmed].length < ACK_MIN) return { kind: 'tooShort' };
  const row = finding.location.row;
  const rule = row === null ? undefined : objectsOf(typology.rules)[row];
  const bindingHash = finding.params.binding_hash;
  if (row === null || !rule || !finding.span || bindingHash === undefined) return { kind: 'cannot' };
  const value = { reason: trimmed, condition_text: finding.params.condition ?? '', span: finding.span, binding_hash: bindingHash };
  const pointer = `${base}/rules/${row}/acknowledgements`;
  return Array.isArray(rule.acknowledgements)
    ? { kind: 'send', op: { op: 'insert', pointer, index: rule.acknowledgements.length, value } }
    : { kind: 'send', op: { op: 'set', pointer, value: [value] } };
}

// The unmet conditions of a refused validated mark, each as its sentence.
export function unmetConditions(
  params: Record<string, unknown>,
  cases: readonly { id: number; name: string }[],
  t: Translate,
): string[] {
  const parts = (v: unknown) => splitList(textOf(v).replace(/;/g, ','));
  const caseNames = parts(params.cases)
    .map((id) => {
      const name = cases.find((c) => String(c.id) === id)?.name;
      // A name in another script than the sentence keeps its own order.
      return name === undefined ? '#' + id : FSI + name + PDI;
    })
    .join(', ');
  return textOf(params.conditions)
    .split(',')
    .map((c) => c.trim())
    .filter((c) => c !== '')
    .map((c) =>
      t('screens.catalogue.validateDlg.reasons.' + c, { typologies: textOf(params.typologies), cases: caseNames }),
    );
}

// --- the test bench -------------------------------------------------------------

export type Slot = { key: string; role: string; kind: OutputKind; position: 'width' | 'height' | null };

export const slotKey = (role: string, kind: string, position: string | null) => `${role}|${kind}|${position ?? ''}`;

export function typologyOf(doc: Json | null, id: string): Json | undefined {
  return doc ? objectsOf(doc.typologies).find((ty) => ty.id === id) : undefined;
}

export function outputSlots(doc: Json | null, typology: string): Slot[] {
  const ty = typologyOf(doc, typology);
  if (!ty) return [];
  return objectsOf(ty.roles).flatMap((role) =>
    objectsOf(role.outputs).map((o) => {
      const position = o.position === 'width' || o.position === 'height' ? o.position : null;
      return { key: slotKey(textOf(role.id), textOf(o.kind), position), role: textOf(role.id), kind: o.kind as OutputKind, position };
    }),
  );
}

export type CaseForm = {
  typology: string;
  name: string;
  inputs: Record<string, string>;
  values: Record<string, string>;
  starts: Record<string, string>;
  ends: Record<string, string>;
  document: string;
  page: string;
  note: string;
};

export const emptyForm = (typology: string): CaseForm => ({
  typology,
  name: '',
  inputs: {},
  values: {},
  starts: {},
  ends: {},
  document: '',
  page: '',
  note: '',
});

export function formOfCase(view: TestCaseView): CaseForm {
  const form = emptyForm(view.typology);
  form.name = view.name;
  form.inputs = { ...view.inputs };
  form.document = view.sourceDocument;
  form.page = view.sourcePage;
  form.note = view.note ?? '';
  for (const e of view.expected) {
    const key = slotKey(e.role, e.kind, e.position ?? null);
    form.values[key] = e.value;
    if (e.ends) {
      form.starts[key] = e.ends[0];
      form.ends[key] = e.ends[1];
    }
  }
  return form;
}

export function sameForm(a: CaseForm, b: CaseForm): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function caseOfForm(form: CaseForm, doc: Json | null): TestCaseInput {
  const ty = typologyOf(doc, form.typology);
  const inputs: Record<string, string> = {};
  for (const input of ty ? objectsOf(ty.inputs) : []) {
    const name = textOf(input.name);
    const text = (form.inputs[name] ?? '').trim();
    if (text !== '') inputs[name] = text;
  }
  const expected = outputSlots(doc, form.typology).flatMap((slot) => {
    const value = (form.values[slot.key] ?? '').trim();
    if (value === '') return [];
    const start = (form.starts[slot.key] ?? '').trim();
    const end = (form.ends[slot.key] ?? '').trim();
    return [
      {
        role: slot.role,
        kind: slot.kind,
        ...(slot.position !== null ? { position: slot.position } : {}),
        value,
        ...(slot.kind === 'cut_length' && start !== '' && end !== '' ? { ends: [start, end] as [string, string] } : {}),
      },
    ];
  });
  const note = form.note.trim();
  return {
    typology: form.typology,
    name: form.name.trim(),
    inputs,
    expected,
    sourceDocument: form.document,
    sourcePage: form.page.trim(),
    note: note === '' ? null : note,
  };
}

// The revisions a case can run against, newest first, and the default.
export function runTargets(
  hasDraft: boolean,
  row: SystemRow | undefined,
  status: ValidationStatus | undefined,
): { options: string[]; fallback: string } {
  const latest = status?.revision ?? (row?.published ? row.latestRevision : null) ?? null;
  const options = hasDraft ? ['draft'] : [];
  for (let n = latest ?? 0; n >= 1; n -= 1) options.push(String(n));
  return { options, fallback: hasDraft || latest === null ? 'draft' : String(latest) };
}
