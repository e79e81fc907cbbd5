// The texts of the customer and project forms and the rule for the texts the
// screens send back.

export type Texts = Record<string, string>;

// Trimmed, and null when nothing is left: an optional text never reaches the
// program as blanks.
export function emptyToNull(text: string | null | undefined): string | null {
  const trimmed = (text ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

export const CUSTOMER_TEXTS = ['name', 'phone', 'address', 'notes'] as const;
export const PROJECT_TEXTS = ['name', 'reference', 'date', 'notes'] as const;

// The four texts of a form, from a row (an absent value gives the empty text).
export function textsOf(row: Record<string, unknown>, keys: readonly string[]): Texts {
  return Object.fromEntries(keys.map((k) => [k, typeof row[k] === 'string' ? (row[k] as string) : '']));
}

// What a form sends: the name trimmed, every other text through emptyToNull.
export function fieldsToSend(texts: Texts, keys: readonly string[]): Record<string, string | null> {
  return Object.fromEntries(keys.map((k) => [k, k === 'name' ? (texts.name ?? '').trim() : emptyToNull(texts[k])]));
}

export const named = (texts: Texts) => (texts.name ?? '').trim() !== '';
