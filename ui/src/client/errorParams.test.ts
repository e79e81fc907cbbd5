// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { TABLES, type Lang } from '../i18n';

// The parameters the program puts into each coded error it sends, code by
// code, as its error constructors build them (app/: store/error.cpp and the
// domains' helpers; core/: the findings' details, plus role, output_kind and
// position that a line's calculation adds to a failed output). A new
// parameter or code on the program's side gets its line here.
const SLOT = ['role', 'output_kind', 'position'];
const SENT: Record<string, readonly string[]> = {
  // The formula language and the catalogue's findings.
  E_CANCELLED: [],
  E_INVALID_CHARACTER: ['name', 'max'],
  E_FORMULA_TOO_LONG: [],
  E_TOO_MANY_TOKENS: [],
  E_TOO_COMPLEX: [],
  E_TOO_DEEP: [],
  E_IDENT_TOO_LONG: ['name', 'max'],
  E_LITERAL_TOO_LONG: [],
  E_INVALID_SUFFIX: [],
  E_RESERVED_WORD: ['name'],
  E_CONFUSABLE_NAME: ['name', 'other'],
  E_UNKNOWN_FUNCTION: [],
  E_ARITY: ['got'],
  E_SYNTAX: [],
  E_DIMENSION: ['left', 'right', 'hint'],
  E_UNIT_REQUIRED: ['expected', 'hint'],
  E_OUTPUT_KIND_DIM: ['expected', 'found', 'hint', ...SLOT],
  E_LITERAL_ONLY_COMPARISON: [],
  E_VALUE_TOO_COMPLEX: [...SLOT],
  E_DIVISION_BY_ZERO: [...SLOT],
  E_UNKNOWN_VARIABLE: ['name', ...SLOT],
  E_VARIABLE_NOT_IN_SCOPE: ['name'],
  E_DEPENDENCY_CYCLE: ['cycle'],
  E_DEPENDENCY_TOO_DEEP: ['max'],
  E_CATALOGUE_TOO_LARGE: ['max'],
  // The optimiser's own (limit) is shown by its own text on the cutting screen.
  E_TOO_MANY_ITEMS: ['max', 'limit'],
  E_STRUCTURE: ['reason', 'message', 'typology', ...SLOT],
  E_UNIT_DIM_MISMATCH: [],
  E_INVALID_INCREMENT: [...SLOT],
  E_COUNT_NOT_INTEGER: [...SLOT],
  E_NON_POSITIVE_OUTPUT: [...SLOT],
  E_ROUNDS_TO_ZERO: [...SLOT],
  E_OUT_OF_RANGE: ['name', 'min', 'max', 'value'],
  E_SUB_NANOMETRE: ['value', ...SLOT],
  E_NO_ROUNDING_POLICY: [...SLOT],
  E_MISSING_QUANTITY_RULE: ['result', 'rule', 'point', ...SLOT],
  E_FIELD_NOT_APPLICABLE: [...SLOT],
  E_DUPLICATE_ID: ['name'],
  E_UNKNOWN_REFERENCE: ['id', 'name', 'typology', 'reason', 'field', 'role'],
  E_REQUIRED: [],
  E_RULE_CONFLICT: ['other'],
  E_RULE_GAP: ['result', 'rule', 'rules', 'point', ...SLOT],
  E_RULE_OVERLAP_AT_POINT: ['result', 'rules', 'point', ...SLOT],
  E_CONDITION_CONSTANT: ['condition', 'point', 'value', 'acknowledged', 'binding_hash'],
  E_STALE_ACKNOWLEDGEMENT: ['reason'],
  E_WORKSHOP_RANGE_EXCEEDS_SUPPLIER: [],
  E_EXAMPLE_CANNOT_BE_VALIDATED: ['system', 'validation'],
  E_PROVENANCE: ['field', 'status', 'reason', 'mode'],
  E_INVALID_ANGLE: ['value'],
  E_NO_MEASURING_CONVENTION: [...SLOT],
  E_INCOMPLETE_GLASS: ['role', 'point', ...SLOT],
  E_OUT_OF_BOUNDS: ['which', 'bound', 'limit', 'value', 'source', ...SLOT],
  E_DEPENDENCY_FAILED: ['result', 'cause', 'rule', 'needs', ...SLOT],
  E_TEST_FIXTURE_NOT_LOADABLE: [],
  E_SNAPSHOT_HASH_MISMATCH: [],
  E_DRAWING_INPUT_UNKNOWN: ['name'],
  E_DRAWING_LEAF_INVALID: [],
  E_DRAWING_LEAF_COUNT: ['max'],
  W_CONDITION_CONSTANT_UNVERIFIED: ['condition', 'point', 'value'],
  W_NOT_APPLICABLE_IN_WORKSHOP_RANGE: [...SLOT],
  W_GAP_CHECK_UNVERIFIED: [...SLOT, 'point'],
  W_SAMPLING_FALLBACK: ['points', ...SLOT],
  W_BOUND_REACHABLE: [...SLOT, 'point'],
  W_NAME_MISSING: ['id'],
  // The application's codes.
  E_NOT_FOUND: ['id', 'what'],
  E_INTERNAL: ['id', 'field', 'codes', 'message', 'detail'],
  E_NO_TYPOLOGY: [],
  E_UNKNOWN_FIELD: ['field'],
  E_ENTRY_AMBIGUOUS: ['field'],
  E_ENTRY_THOUSANDS: ['field'],
  E_ENTRY_INVALID: ['field'],
  E_ENTRY_NOT_POSITIVE: ['field'],
  E_ENTRY_DECIMALS: ['field'],
  E_QUANTITY_RANGE: ['field'],
  E_TEXT_TOO_LONG: ['field', 'limit'],
  E_UNDO_CONFLICT: [],
  E_NOTHING_TO_UNDO: [],
  E_NOTHING_TO_REDO: [],
  E_ROUNDING_DUPLICATE_KIND: ['output_kind'],
  E_ROUNDING_KIND_NOT_SETTABLE: ['output_kind'],
  E_PLAN_CORRUPT: ['plan', 'label'],
  E_ENTRY_NEGATIVE: ['field'],
  E_JOB_TOO_LARGE: ['what', 'value', 'limit'],
  E_CUTTING_SETTING_MISSING: ['field'],
  E_NOTHING_READY: [],
  E_POSITION_DUPLICATE: ['codes'],
  E_PLAN_INCOMPLETE: [],
  E_PLAN_OUT_OF_DATE: [],
  E_NO_PLAN: [],
  E_ALREADY_RELEASED: [],
  E_OFFCUT_GONE: ['codes'],
  E_RELEASE_LOCKED: ['codes'],
  E_OFFCUT_NOT_AVAILABLE: ['code'],
  E_NO_BAR_LENGTH: ['article', 'line'],
  E_ARTICLE_MISSING: ['profile'],
  E_PACK_TOO_LARGE: ['bytes', 'limit', 'mb', 'limitMb'],
  E_DOC_MISSING: [],
  E_DOC_PATH_REFUSED: [],
  E_PRINT_FAILED: ['reason'],
  E_MONEY_FORMAT: ['field'],
  E_MONEY_RANGE: ['field'],
  E_MONEY_DECIMALS: ['field'],
  E_PERCENT_FORMAT: ['field'],
  E_PERCENT_RANGE: ['field'],
  E_PERCENT_DECIMALS: ['field'],
  E_QTY_FORMAT: ['field'],
  E_QTY_RANGE: ['field'],
  E_QTY_DECIMALS: ['field'],
  E_SYSTEM_UNAVAILABLE: ['system', 'reason'],
  E_SYSTEM_NOT_PUBLISHED: ['system'],
  E_SYSTEM_EXISTS: ['system'],
  E_SYSTEM_PUBLISHED: ['system'],
  E_NO_DRAFT: ['system'],
  E_DRAFT_INVALID: ['path', 'codes'],
  E_DRAFT_PATH: ['path'],
  E_ID_LOCKED: ['path'],
  E_IN_USE: ['projects'],
  E_PUBLISH_BLOCKED: ['count', 'codes'],
  E_PRICE_UNIT_AMBIGUOUS: ['code', 'count'],
  E_KG_PER_M_REQUIRED: ['code'],
  E_PACK_SIZE_REQUIRED: ['field', 'code'],
  E_ITEM_EXISTS: ['supplier', 'code'],
  E_ITEM_KIND_CONFLICT: ['supplier', 'codes'],
  E_ITEM_IN_USE: ['projects', 'offcuts', 'systems'],
  E_ITEM_FIELD: ['field'],
  E_NAME_EXISTS: ['name'],
  E_FINISH_IN_USE: ['count'],
  E_TEST_INVALID: ['field'],
  E_TEST_COVERAGE: ['role', 'output_kind'],
  E_NOT_VALIDATABLE: ['conditions', 'typologies', 'cases'],
  E_NOT_PUBLISHED: ['system'],
  E_IMPORT_NO_FILE: [],
  E_IMPORT_FILE_TOO_BIG: [],
  E_IMPORT_PASTE_TOO_BIG: [],
  E_IMPORT_UNCOMPRESSED_TOO_BIG: [],
  E_IMPORT_TOO_MANY_ROWS: ['max'],
  E_IMPORT_TOO_MANY_COLUMNS: ['max'],
  E_IMPORT_CELL_TOO_LONG: ['max', 'row'],
  E_IMPORT_TEXT_TOO_BIG: ['max'],
  E_IMPORT_AMBIGUOUS_NUMBER: ['value', 'separator'],
  E_IMPORT_NOT_UTF8: [],
  E_IMPORT_UNREADABLE: [],
  E_IMPORT_MAPPING: ['field'],
  E_IMPORT_CODE_MISSING: [],
  E_IMPORT_DUPLICATE_CODE: ['code'],
  E_IMPORT_UNKNOWN_UNIT: ['unit'],
  E_IMPORT_NO_PRICE: ['code'],
  E_IMPORT_ALREADY_REVERTED: [],
  E_IMPORT_CHANGED: [],
  E_MANUAL_LINE_INVALID: ['line', 'field'],
  E_MANUAL_PIECE_TOO_LONG: ['line', 'article', 'length', 'longest'],
  E_NOT_MANUAL: [],
  E_COST_UNIT: [],
  E_DEVIS_NO_PRICE: ['line'],
  E_DEVIS_SETTING: ['field'],
  E_PRICE_MISSING: ['articles'],
  E_DEVIS_CORRUPT: ['number'],
  E_DEVIS_VERSION: ['number', 'found'],
  E_LOGO_TYPE: [],
  E_LOGO_TOO_LARGE: [],
  E_BACKUP_UNKNOWN: [],
  E_BACKUP_INVALID: [],
  E_BACKUP_NEWER: [],
  E_RESTORE_INCOMPLETE: [],
};

// Placeholders the page fills itself where the error leaves them out.
const PAGE_FILLED: Record<string, readonly string[]> = {
  // issueMessage drops the "(row …)" part of an internal error without an id.
  E_INTERNAL: ['id'],
  // The quote screen builds this one from the cost record's missing-price
  // entries (screens/quotes/Summary.tsx); the program never sends it.
  E_COST_UNIT: ['article', 'unit'],
};

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*([^{}]+?)\s*\}\}/g)].map((m) => m[1]);

describe('the texts of coded errors', () => {
  const codes = Object.keys(TABLES.fr.issues);

  it('list what the program sends for every code the tables hold, and nothing the tables lack', () => {
    expect(codes.filter((code) => !Object.hasOwn(SENT, code))).toEqual([]);
    expect(Object.keys(SENT).filter((code) => !codes.includes(code))).toEqual([]);
  });

  it.each<Lang>(['fr', 'en', 'ar'])('use only placeholders that the error carries or the page fills (%s)', (lang) => {
    const issues = TABLES[lang].issues as Record<string, string>;
    const unfilled = codes.flatMap((code) =>
      placeholders(issues[code])
        .filter((name) => !SENT[code]?.includes(name) && !PAGE_FILLED[code]?.includes(name))
        .map((name) => `${code} {{${name}}}`),
    );
    expect(unfilled).toEqual([]);
  });
});
