import { afterEach, describe, expect, it } from 'vitest';
import { LANGUAGES, setLanguage, TABLES, type Lang } from '../i18n';
import { installFakeShell, settle } from '../testing/fakeShell';
import { FIELD_LABELS, cutForLog, errorText, fieldLabel, issueMessage, logClientError, optIssueMessage } from './errors';

const L = '\u2066';
const P = '\u2069';

afterEach(() => {
  setLanguage('fr');
  delete window.__TOBREK_INTERNALS__;
});

describe('issueMessage', () => {
  it.each<[string, unknown, string]>([
    ['a code without text falls back to the JSON of the value', { code: 'E_NO_SUCH', params: { a: '1' } }, '{"code":"E_NO_SUCH","params":{"a":"1"}}'],
    ['a plain text from the program is shown unchanged', 'database error: disk I/O error', 'database error: disk I/O error'],
    ['an object with a message', { message: 'boom' }, 'boom'],
    ['an id of digits alone stays bare', { code: 'E_NOT_FOUND', params: { id: '12' } }, "Cet élément n'existe plus (id 12)."],
    ['a field is shown by its label', { code: 'E_ENTRY_INVALID', params: { field: 'kerf' } }, 'Trait de scie : cette valeur est illisible.'],
  ])('%s', (_, value, expected) => {
    expect(issueMessage(value)).toBe(expected);
  });

  it.each<[Lang, string, string]>([
    ['fr', "Une erreur interne s'est produite. Rouvrez le projet.", "Une erreur interne s'est produite (ligne 4). Rouvrez le projet."],
    ['en', 'Something went wrong inside the app. Reopen the project.', 'Something went wrong inside the app (row 4). Reopen the project.'],
    ['ar', 'حدث خطأ داخلي في التطبيق. أعد فتح المشروع.', 'حدث خطأ داخلي في التطبيق (الصف 4). أعد فتح المشروع.'],
  ])('names the row of an internal error only when it carries one (%s)', (lang, withoutRow, withRow) => {
    setLanguage(lang);
    expect(issueMessage({ code: 'E_INTERNAL', params: { codes: 'E_STRUCTURE' } })).toBe(withoutRow);
    expect(issueMessage({ code: 'E_INTERNAL', params: { field: 'optimize', id: '' } })).toBe(withoutRow);
    expect(issueMessage({ code: 'E_INTERNAL', params: { id: '4' } })).toBe(withRow);
  });

  it.each<[string, unknown, string]>([
    ['a found kind that names no output', { code: 'E_OUTPUT_KIND_DIM', params: { expected: 'count', found: 'length' } }, "Un résultat de formule n'est pas du type attendu."],
    ['the same with its output', { code: 'E_OUTPUT_KIND_DIM', params: { output_kind: 'cut_length' } }, "Un résultat de formule n'est pas du type attendu (longueur de coupe)."],
    ['a missing row without its id', { code: 'E_NOT_FOUND', params: { what: 'item' } }, "Cet élément n'existe plus."],
    ['brackets without a placeholder stay', { code: 'E_IMPORT_UNKNOWN_UNIT', params: { unit: 'lb' } }, "L’unité « lb » est inconnue (m, bar, kg, piece, m2, pack)."],
  ])('leaves out a part in brackets whose parameter is missing: %s', (_, value, expected) => {
    expect(issueMessage(value)).toBe(expected);
  });

  it('takes what the screen knows for a parameter the error leaves out, never over its own', () => {
    expect(issueMessage({ code: 'E_NOT_FOUND', params: { what: 'item' } }, { id: '7' })).toBe("Cet élément n'existe plus (id 7).");
    expect(issueMessage({ code: 'E_NOT_FOUND', params: { id: '12' } }, { id: '7' })).toBe("Cet élément n'existe plus (id 12).");
  });

  it('isolates parameters that mix digits with other characters, and only those', () => {
    // Fixed texts so the rule is tested apart from the wording of any code.
    const texts = { fr: 'v={{v}} n={{n}} w={{w}} f={{field}} k={{output_kind}} m={{name}}' };
    const message = issueMessageWith(texts.fr, {
      v: '1200x1400',
      n: '12',
      w: 'abc',
      field: 'kerf',
      output_kind: 'cut_length',
      name: 'W',
    });
    expect(message).toBe(`v=${L}1200x1400${P} n=12 w=abc f=Trait de scie k=longueur de coupe m=Largeur`);
  });

  it('keeps a mixed value in order inside an Arabic sentence', () => {
    setLanguage('ar');
    expect(issueMessage({ code: 'E_OFFCUT_NOT_AVAILABLE', params: { code: 'CH-12' } })).toBe(`الباقية ${L}CH-12${P} غير متاحة.`);
  });

  it('labels fields from the table, or by their bare name', () => {
    expect(fieldLabel('kerf')).toBe('Trait de scie');
    expect(fieldLabel('input:T')).toBe('T');
    setLanguage('ar');
    expect(fieldLabel('input:W')).toBe('العرض');
    // The field a manual line's issue names for its article.
    expect(issueMessage({ code: 'E_MANUAL_LINE_INVALID', params: { line: '1', field: 'article' } })).toBe(
      'السطر 1: المادة مفقود أو غير صالح.',
    );
  });

  // The field names the program's commands put in their errors' "field"
  // parameter, where they are fixed words (names built from a formula, an
  // input or a JSON path are shown as they come).
  const SENT_FIELDS = [
    // constructions and manual lines
    'position_code', 'quantity', 'typology_id', 'system_id', 'colour', 'input:W', 'input:H', 'size', 'handing',
    'glazing', 'notes', 'item_id', 'glass_item_id', 'article', 'start_angle', 'end_angle', 'convention', 'label',
    'length', 'kind', 'to', 'price_override',
    // customers, projects, cutting settings, offcut stock
    'name', 'phone', 'address', 'reference', 'date', 'kerf', 'start_trim', 'end_trim', 'min_offcut', 'item', 'status',
    // articles, prices, families, suppliers, the price import
    'code', 'supplier', 'from', 'priceUnit', 'measure', 'barLengths', 'kgPerM', 'packSize', 'price', 'amount',
    'discount', 'surcharge', 'columns', 'firstRow', 'newKind', 'defaultUnit', 'sheet',
    // quotes: settings, rates, free lines, variants
    'vat', 'method', 'prefix', 'header', 'footer', 'typology', 'labourBasis', 'labour', 'sellM2', 'sellUnit', 'unit',
    'unitPrice', 'unitCost', 'variant',
    // documents and the catalogue
    'documents', 'language', 'lists', 'note', 'output', 'sourceDocument', 'sourcePage',
  ];
  // The language's own table, with no fallback to another language.
  const inTable = (lang: string, key: string): unknown =>
    key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], TABLES[lang as 'fr']);
  it.each(LANGUAGES)('has a label in %s for every field the program names', (lang) => {
    setLanguage(lang);
    const missing = SENT_FIELDS.filter((field) => !Object.hasOwn(FIELD_LABELS, field) || typeof inTable(lang, FIELD_LABELS[field]) !== 'string');
    expect(missing).toEqual([]);
    // A label is a word of the page, never the program's own field name.
    const raw = SENT_FIELDS.filter((field) => fieldLabel(field) === field);
    expect(raw).toEqual([]);
  });

  it('wraps every parameter of an optimiser finding, digits alone included', () => {
    expect(optIssueMessageWith('n={{n}}', { n: '12' })).toBe(`n=${L}12${P}`);
  });
});

describe('errorText', () => {
  it.each<[unknown, string]>([
    ['text', 'text'],
    [new Error('failed'), 'failed'],
    [{ message: 7 }, '7'],
    [{ code: 'X' }, '{"code":"X"}'],
    [null, 'null'],
  ])('%j', (value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});

describe('logClientError', () => {
  it('sends the first 1300 code units and swallows a refusal', async () => {
    const shell = installFakeShell('print-0');
    logClientError('window.onerror', 'x'.repeat(5000));
    await settle();
    expect(shell.calls[0].command).toBe('log_client_error');
    expect((shell.calls[0].args!.text as string).length).toBe(1300);
    shell.calls[0].fail('Command log_client_error not allowed by ACL');
    await settle();
  });

  it.each<[string, string, number]>([
    ['a pair that the cut would split is left out whole', 'x'.repeat(1299) + '😀' + 'y', 1299],
    ['a pair that ends at the cut stays', 'x'.repeat(1298) + '😀' + 'y', 1300],
    ['a text at the limit stays whole', 'x'.repeat(1298) + '😀', 1300],
  ])('cuts at a whole character: %s', (_, text, length) => {
    const cut = cutForLog(text);
    expect(cut.length).toBe(length);
    expect(text.startsWith(cut)).toBe(true);
    // Half a pair has no UTF-8 form.
    expect(() => encodeURIComponent(cut)).not.toThrow();
  });

  it('sends nothing outside the program', () => {
    expect(() => logClientError('s', 't')).not.toThrow();
  });
});

// Runs issueMessage against a code whose French text is `text`.
function issueMessageWith(text: string, params: Record<string, string>): string {
  const issues = TABLES.fr.issues as Record<string, string>;
  issues.E_TEST_ONLY = text;
  try {
    return issueMessage({ code: 'E_TEST_ONLY', params });
  } finally {
    delete issues.E_TEST_ONLY;
  }
}

function optIssueMessageWith(text: string, params: Record<string, string>): string {
  const screens = TABLES.fr.screens as Record<string, Record<string, unknown>>;
  const cutting = (screens.cutting ??= {}) as Record<string, Record<string, string>>;
  const opt = (cutting.opt ??= {});
  opt.E_TEST_ONLY = text;
  try {
    return optIssueMessage({ code: 'E_TEST_ONLY', params });
  } finally {
    delete opt.E_TEST_ONLY;
  }
}
