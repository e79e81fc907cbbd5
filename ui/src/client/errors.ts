// How failures reach the user (a sentence of the tables, in the user's
// language, never a raw code) and how the page's own failures reach the
// program's application log.
import { fill, hasText, rawText, translate, translations, type Values } from '../i18n';
import { callCommand } from './command';
import { isDesktopShell } from './internals';

export function errorText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (typeof value === 'object' && value !== null && 'message' in value) return String(value.message);
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

export const FIELD_LABELS: Record<string, string> = {
  position_code: 'screens.workspace.pos',
  quantity: 'screens.workspace.qty',
  typology_id: 'screens.workspace.typology',
  colour: 'screens.workspace.colour',
  'input:W': 'screens.workspace.width',
  'input:H': 'screens.workspace.height',
  size: 'screens.workspace.size',
  handing: 'screens.workspace.handing',
  glazing: 'screens.workspace.glazing',
  notes: 'screens.workspace.notes',
  name: 'screens.customers.name',
  phone: 'screens.customers.phone',
  length: 'screens.stock.length',
  kerf: 'settings.kerf',
  start_trim: 'settings.startTrim',
  end_trim: 'settings.endTrim',
  min_offcut: 'settings.minOffcut',
  item_id: 'screens.workspace.manual.article',
  article: 'screens.workspace.manual.article',
  start_angle: 'screens.workspace.manual.startAngle',
  end_angle: 'screens.workspace.manual.endAngle',
  convention: 'screens.workspace.manual.convention',
  label: 'screens.workspace.manual.label',
  width: 'screens.workspace.width',
  height: 'screens.workspace.height',
  address: 'screens.customers.address',
  reference: 'screens.projects.reference',
  date: 'screens.projects.date',
  vat: 'settings.devis.vat',
  method: 'settings.devis.method',
  prefix: 'settings.devis.prefix',
  header: 'settings.devis.header',
  footer: 'settings.devis.footer',
  typology: 'screens.workspace.typology',
  labourBasis: 'screens.catalogue.rates.basis',
  labour: 'screens.catalogue.rates.labour',
  sellM2: 'screens.catalogue.rates.sellM2',
  sellUnit: 'screens.catalogue.rates.sellUnit',
  price_override: 'screens.devis.unitPrice',
  unit: 'screens.devis.lineUnit',
  unitPrice: 'screens.devis.linePrice',
  unitCost: 'screens.devis.lineCost',
  price: 'items.fields.price',
  amount: 'items.fields.price',
  discount: 'items.families.discount',
  surcharge: 'items.families.surcharge',
  supplier: 'items.supplier',
  code: 'items.code',
  kind: 'items.kind',
  priceUnit: 'items.unit',
  barLengths: 'items.bars',
  measure: 'items.fields.measure',
  kgPerM: 'items.fields.kgPerM',
  packSize: 'items.fields.packSize',
  system_id: 'screens.workspace.system',
  system: 'screens.workspace.system',
  glass_item_id: 'screens.workspace.glassArticle',
  item: 'screens.workspace.manual.article',
  status: 'screens.stock.status',
  variant: 'screens.devis.variantLabel',
  to: 'screens.workspace.pos',
  columns: 'items.import.mapTitle',
  firstRow: 'items.import.firstRow',
  newKind: 'items.import.newKind',
  defaultUnit: 'items.import.defaultUnit',
  sheet: 'items.import.sheet',
  documents: 'screens.documents.choose',
  language: 'screens.documents.language',
  lists: 'screens.documents.chooseCsv',
  from: 'items.supplier',
  note: 'screens.catalogue.bench.note',
  output: 'screens.catalogue.bench.output',
  sourceDocument: 'screens.catalogue.bench.document',
  sourcePage: 'screens.catalogue.bench.page',
};

export function fieldLabel(field: string): string {
  const key = Object.hasOwn(FIELD_LABELS, field) ? FIELD_LABELS[field] : undefined;
  return key ? translate(key) : field.replace(/^input:/, '');
}

export const LRI = '\u2066';
export const PDI = '\u2069';
export const isolate = (text: string) => LRI + text + PDI;

// The code of a coded error value ({code, params}), else null.
export function codeOf(value: unknown): string | null {
  if (typeof value !== 'object' || value === null || !('code' in value)) return null;
  return typeof value.code === 'string' ? value.code : null;
}

// The parameters of a coded error value, as texts where they are texts.
export function paramsOf(value: unknown): Values {
  if (typeof value !== 'object' || value === null || !('params' in value)) return {};
  const params = value.params;
  if (typeof params !== 'object' || params === null) return {};
  return Object.fromEntries(Object.entries(params));
}

// One parameter of a coded error value, when it is a text.
export function paramOf(value: unknown, name: string): string | undefined {
  const v = paramsOf(value)[name];
  return typeof v === 'string' ? v : undefined;
}

// A digit next to a non-digit (6000mm, 1200x1400) would be reordered inside
// a right-to-left sentence; digits alone or text without digits is safe.
const MIXED = /\d\D|\D\d/;
const UNISOLATED = new Set(['output_kind', 'field', 'name']);

// `known`: what the screen knows that the error does not carry (the row or
// article an error is about), for texts that name it; the error's own
// parameters come first.
export function issueMessage(value: unknown, known?: Values): string {
  const code = codeOf(value);
  const key = code === null ? null : 'issues.' + code;
  const params = { ...known, ...paramsOf(value) };
  if (typeof params.output_kind === 'string' && hasText('rounding.kind.' + params.output_kind)) {
    params.output_kind = translate('rounding.kind.' + params.output_kind);
  }
  if (typeof params.field === 'string') params.field = fieldLabel(params.field);
  if (params.name === 'W') params.name = translate('screens.workspace.width');
  else if (params.name === 'H') params.name = translate('screens.workspace.height');
  if (key === null || !hasText(key)) return errorText(value);
  for (const [name, v] of Object.entries(params)) {
    if (!UNISOLATED.has(name) && typeof v === 'string' && MIXED.test(v)) params[name] = isolate(v);
  }
  // A part in brackets that names what the error does not carry, and the
  // screen does not know, is left out rather than shown as a placeholder: most
  // internal errors name no row, a formula's kind found wrong while it is
  // typed names no output.
  const absent = (name: string) => params[name] === undefined || params[name] === null || params[name] === '';
  const text = rawText(key, translations.language) ?? '';
  return fill(
    text.replace(BRACKETED, (part) => ([...part.matchAll(PLACEHOLDER)].some((m) => absent(m[1])) ? '' : part)),
    params,
  );
}

const BRACKETED = /\s*\([^()]*\)/g;
const PLACEHOLDER = /\{\{\s*([^{}]+?)\s*\}\}/g;

export function optIssueMessage(value: unknown): string {
  const code = codeOf(value);
  const key = code === null ? null : 'screens.cutting.opt.' + code;
  if (key === null || !hasText(key)) return issueMessage(value);
  const params = paramsOf(value);
  for (const name of Object.keys(params)) params[name] = isolate(params[name] == null ? '' : String(params[name]));
  return translate(key, params);
}

export function describeError(e: unknown): string {
  if (e instanceof Error) return `${e.name}: ${e.message}\n${e.stack ?? ''}`;
  return String(e);
}

const LOG_LIMIT = 1300;

// The first LOG_LIMIT code units, one fewer when the cut would split a
// surrogate pair: half a pair is no text, and the program refuses the call.
export function cutForLog(text: string): string {
  if (text.length <= LOG_LIMIT) return text;
  const last = text.charCodeAt(LOG_LIMIT - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? LOG_LIMIT - 1 : LOG_LIMIT);
}

// Never raises and never logs its own failure: a print window may not call
// the log, and a failed call reported as an error would come straight back.
export function logClientError(source: string, text: string): void {
  if (!isDesktopShell()) return;
  try {
    callCommand('log_client_error', { source, text: cutForLog(text) }).catch(() => undefined);
  } catch {
    // Nothing to do: logging is best effort.
  }
}

export function installErrorLoggers(): void {
  window.addEventListener('error', (e: ErrorEvent) => {
    logClientError('window.onerror', e.error != null ? describeError(e.error) : String(e.message));
  });
  window.addEventListener('unhandledrejection', (e: PromiseRejectionEvent) => {
    logClientError('unhandledrejection', describeError(e.reason));
  });
}
