// The quote settings form without the DOM: the number texts of its fields
// in the interface's language, the form filled from the stored settings, the
// record a save sends, and the field a refusal belongs to.
import { codeOf, paramOf } from '../../client/errors';
import type { DevisSettings, Method } from '../../client/quotes';

export type MethodKind = Method['kind'];
export const METHOD_KINDS: MethodKind[] = ['coefficient', 'markup', 'perM2', 'fixed'];

// Decimal places of a method's value; the rate methods have none.
export const METHOD_DECIMALS: Partial<Record<MethodKind, number>> = { coefficient: 4, markup: 2 };
export const VAT_DECIMALS = 2;
// The longest header or footer, in characters.
export const TEXT_LIMIT = 1000;
// A coefficient below 1 (in ten-thousandths) sells below cost.
export const UNIT_COEFFICIENT = 10_000;

export type DevisField = 'vat' | 'method' | 'prefix' | 'header' | 'footer';
export const DEVIS_FIELDS: DevisField[] = ['vat', 'method', 'prefix', 'header', 'footer'];

export type DevisForm = {
  vatText: string;
  methodKind: MethodKind;
  valueText: string;
  prefix: string;
  header: string;
  footer: string;
  showDrawing: boolean;
  showComponents: boolean;
};

export const emptyDevisForm = (): DevisForm => ({
  vatText: '',
  methodKind: 'coefficient',
  valueText: '',
  prefix: '',
  header: '',
  footer: '',
  showDrawing: false,
  showComponents: false,
});

const markOf = (lang: string) => (lang === 'en' ? '.' : ',');

// A scaled integer with `decimals` places: the whole part, then the mark and
// the fraction without its trailing zeros when there is one.
export function formatScaledNumber(value: number, decimals: number, lang: string): string {
  const scale = 10 ** decimals;
  const whole = Math.trunc(value / scale);
  const fraction = Math.abs(value % scale);
  const sign = value < 0 && whole === 0 ? '-' : '';
  if (fraction === 0) return sign + String(whole);
  const digits = String(fraction).padStart(decimals, '0').replace(/0+$/, '');
  return sign + String(whole) + markOf(lang) + digits;
}

// In English the comma only ever groups thousands, as in a unit price: a
// text with commas must be grouped digits ("1,000", "12,345.5"), and "."
// alone marks the decimals. French and Arabic take either mark, no grouping.
const ENGLISH_GROUPED = /^[1-9]\d{0,2}(?:,\d{3})+(?:\.\d*)?$/;
const PLAIN = /^(\d{1,9})(?:[.,](\d*))?$/;
const ENGLISH_PLAIN = /^(\d{1,9})(?:\.(\d*))?$/;

// A typed number with at most `decimals` places as a scaled integer, or null
// when it is not one: 1 to 9 digits, then the decimal mark and the fraction
// (which may be empty); no sign. Ranges are the program's to check.
export function parseScaledNumber(text: string, decimals: number, lang: string): number | null {
  let typed = text.trim();
  if (lang === 'en' && ENGLISH_GROUPED.test(typed)) typed = typed.replaceAll(',', '');
  const match = (lang === 'en' ? ENGLISH_PLAIN : PLAIN).exec(typed);
  if (!match) return null;
  const fraction = match[2] ?? '';
  if (fraction.length > decimals) return null;
  return Number(match[1]) * 10 ** decimals + Number(fraction.padEnd(decimals, '0') || '0');
}

export function fillDevisForm(settings: DevisSettings, lang: string): DevisForm {
  const method = settings.method;
  const decimals = METHOD_DECIMALS[method.kind];
  return {
    vatText: formatScaledNumber(settings.vatBp, VAT_DECIMALS, lang),
    methodKind: method.kind,
    valueText: decimals !== undefined && 'value' in method ? formatScaledNumber(method.value, decimals, lang) : '',
    prefix: settings.prefix,
    header: settings.header,
    footer: settings.footer,
    showDrawing: settings.showDrawing,
    showComponents: settings.showComponents,
  };
}

// The form filled from settings read while the user was typing: what they
// edited stays, the rest comes from the program, so that a save never sends
// an empty text over a stored one. A method and its value go together.
export function mergeDevisForm(loaded: DevisForm, typed: DevisForm, edited: ReadonlySet<keyof DevisForm>): DevisForm {
  const merged = { ...loaded };
  const keep = <K extends keyof DevisForm>(key: K) => {
    merged[key] = typed[key];
  };
  for (const key of edited) keep(key);
  if (edited.has('methodKind') || edited.has('valueText')) {
    keep('methodKind');
    keep('valueText');
  }
  return merged;
}

export type BuiltSettings = { settings: DevisSettings } | { unreadable: ('vat' | 'method')[] };

// The record a save sends, or every field whose number cannot be read.
export function buildDevisSettings(form: DevisForm, lang: string): BuiltSettings {
  const unreadable: ('vat' | 'method')[] = [];
  const vatBp = parseScaledNumber(form.vatText, VAT_DECIMALS, lang);
  if (vatBp === null) unreadable.push('vat');
  let method: Method;
  if (form.methodKind === 'coefficient' || form.methodKind === 'markup') {
    const value = parseScaledNumber(form.valueText, METHOD_DECIMALS[form.methodKind]!, lang);
    if (value === null) unreadable.push('method');
    method = { kind: form.methodKind, value: value ?? 0 };
  } else {
    method = { kind: form.methodKind };
  }
  if (unreadable.length > 0 || vatBp === null) return { unreadable };
  return {
    settings: {
      vatBp,
      method,
      prefix: form.prefix.trim(),
      header: form.header,
      footer: form.footer,
      showDrawing: form.showDrawing,
      showComponents: form.showComponents,
    },
  };
}

// The settings a workspace uses until they are first saved; the form starts
// from them when the stored ones cannot be read, so that a save repairs them.
export const DEFAULT_DEVIS_SETTINGS: DevisSettings = {
  vatBp: 2000,
  method: { kind: 'coefficient', value: UNIT_COEFFICIENT },
  prefix: 'D',
  header: '',
  footer: '',
  showDrawing: false,
  showComponents: false,
};

// The field of the form each typed member belongs to.
export const FIELD_OF_MEMBER: Partial<Record<keyof DevisForm, DevisField>> = {
  vatText: 'vat',
  methodKind: 'method',
  valueText: 'method',
  prefix: 'prefix',
  header: 'header',
  footer: 'footer',
};

// The value field's hint: a warning while a coefficient sells below cost.
export function valueHintKey(form: DevisForm, lang: string): string {
  if (form.methodKind === 'coefficient') {
    const value = parseScaledNumber(form.valueText, 4, lang);
    if (value !== null && value < UNIT_COEFFICIENT) return 'settings.devis.belowCost';
  }
  return 'settings.devis.' + form.methodKind + 'Help';
}

// The field of the form a refusal names, if it names one.
export function devisFieldOfError(e: unknown): DevisField | null {
  const field = paramOf(e, 'field');
  return DEVIS_FIELDS.find((f) => f === field) ?? null;
}

// The members of the stored settings in their declared order, which is also
// the order of the record's array form.
export const DEVIS_MEMBERS = ['vatBp', 'method', 'prefix', 'header', 'footer', 'showDrawing', 'showComponents'] as const;
export type DevisMember = (typeof DEVIS_MEMBERS)[number];

// The label of each member, as the form shows it.
export const MEMBER_LABELS: Record<DevisMember, string> = {
  vatBp: 'settings.devis.vat',
  method: 'settings.devis.method',
  prefix: 'settings.devis.prefix',
  header: 'settings.devis.header',
  footer: 'settings.devis.footer',
  showDrawing: 'settings.devis.showDrawing',
  showComponents: 'settings.devis.showComponents',
};

// The field a refusal names for each member of the record.
const FIELD_OF_SETTING: Partial<Record<DevisMember, DevisField>> = {
  vatBp: 'vat',
  method: 'method',
  prefix: 'prefix',
  header: 'header',
  footer: 'footer',
};

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const integerIn = (v: unknown, low: number, high: number): v is number => Number.isSafeInteger(v) && (v as number) >= low && (v as number) <= high;
const text = (v: unknown) => (typeof v === 'string' && [...v].length <= TEXT_LIMIT ? v : undefined);
const flag = (v: unknown) => (typeof v === 'boolean' ? v : undefined);

// A stored method in any of the forms the program reads: {kind, value},
// [kind, value], the kind as a one-member object.
function storedMethod(v: unknown): Method | undefined {
  let kind: unknown;
  let value: unknown;
  if (Array.isArray(v) && v.length === 2) [kind, value] = v;
  else if (isRecord(v)) ({ kind, value } = v);
  else return undefined;
  if (isRecord(kind)) {
    const names = Object.keys(kind);
    kind = names.length === 1 && kind[names[0]] === null ? names[0] : undefined;
  }
  if (kind === 'coefficient') return integerIn(value, 1, 1_000_000) ? { kind, value } : undefined;
  if (kind === 'markup') return integerIn(value, 0, 100_000) ? { kind, value } : undefined;
  if (kind === 'perM2' || kind === 'fixed') return value === undefined || value === null ? { kind } : undefined;
  return undefined;
}

// Each member as stored, when it reads and lies within the bounds the
// program keeps settings in; else nothing.
const STORED: { [K in DevisMember]: (v: unknown) => DevisSettings[K] | undefined } = {
  vatBp: (v) => (integerIn(v, 0, 10_000) ? v : undefined),
  method: storedMethod,
  prefix: (v) => (typeof v === 'string' && /^[A-Za-z]{1,6}$/.test(v) ? v : undefined),
  header: text,
  footer: text,
  showDrawing: flag,
  showComponents: flag,
};

export type SalvagedSettings = { settings: DevisSettings; reset: DevisMember[] };

// The stored settings the program refused, member by member: what reads and
// is in bounds is kept, the rest takes its default and is named in `reset`
// (a member the row does not hold takes its default as on any read). The
// program names the first member out of bounds in its refusal; that one is
// reset whatever is read here.
export function salvageDevisSettings(stored: string | null, refusal: unknown): SalvagedSettings {
  let parsed: unknown = {};
  try {
    if (stored !== null) parsed = JSON.parse(stored);
  } catch {
    parsed = undefined;
  }
  const members = Array.isArray(parsed)
    ? Object.fromEntries(parsed.slice(0, DEVIS_MEMBERS.length).map((v, i) => [DEVIS_MEMBERS[i], v]))
    : isRecord(parsed)
      ? parsed
      : undefined;
  const refused = devisFieldOfError(refusal);
  const settings: Record<string, unknown> = { ...DEFAULT_DEVIS_SETTINGS };
  const reset: DevisMember[] = [];
  for (const member of DEVIS_MEMBERS) {
    if (members !== undefined && !Object.hasOwn(members, member)) continue;
    const value = members === undefined ? undefined : STORED[member](members[member]);
    if (value === undefined || FIELD_OF_SETTING[member] === refused) reset.push(member);
    else settings[member] = value;
  }
  return { settings: settings as DevisSettings, reset };
}

// Whether a failed read of the settings says the stored row itself is bad:
// out of its bounds, or not readable at all.
export function storedDamaged(e: unknown): boolean {
  const code = codeOf(e);
  return code === 'E_DEVIS_SETTING' || (code === 'E_INTERNAL' && paramOf(e, 'field') === 'devis:settings');
}
