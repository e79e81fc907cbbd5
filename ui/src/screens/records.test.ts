// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CUSTOMER_TEXTS, PROJECT_TEXTS, fieldsToSend, named, textsOf } from './records';

describe('the texts a form sends', () => {
  it('trims the name and sends empty or blank optional texts as null', () => {
    expect(fieldsToSend({ name: '  Atlas  ', phone: '   ', address: '', notes: ' a ' }, CUSTOMER_TEXTS)).toEqual({
      name: 'Atlas',
      phone: null,
      address: null,
      notes: 'a',
    });
    expect(fieldsToSend({ name: 'P', date: ' 2024-03-05 ' }, PROJECT_TEXTS)).toEqual({
      name: 'P',
      reference: null,
      date: '2024-03-05',
      notes: null,
    });
  });

  it('fills a form from a row, absent values as empty texts, and needs a name that is not blank', () => {
    expect(textsOf({ name: 'A', phone: null }, CUSTOMER_TEXTS)).toEqual({ name: 'A', phone: '', address: '', notes: '' });
    expect(named({ name: '   ' })).toBe(false);
  });
});
