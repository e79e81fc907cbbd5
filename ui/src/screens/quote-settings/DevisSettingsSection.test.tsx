import { act, fireEvent, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DevisSettings } from '../../client/quotes';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { callsOf, setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';

vi.setConfig({ testTimeout: 30_000 });
// A refused field is brought into view; the test's document has no layout.
Element.prototype.scrollIntoView = () => undefined;

let shell: FakeShell;
let calls: ReturnType<typeof callsOf>;

beforeEach(() => {
  shell = setUpScreenShell();
  calls = callsOf(shell);
  shell.auto('ws_devis_logo_get', () => null);
});

afterEach(() => tearDownScreenShell(shell));

const defaults: DevisSettings = {
  vatBp: 2000,
  method: { kind: 'coefficient', value: 10_000 },
  prefix: 'D',
  header: '',
  footer: '',
  showDrawing: false,
  showComponents: false,
};

const section = () => document.getElementById('set-devis') as HTMLElement;
const field = (name: string) => within(section()).getByRole('textbox', { name }) as HTMLInputElement;
const saveButton = () => within(section()).getByRole('button', { name: 'Save devis settings' }) as HTMLButtonElement;
const type = (name: string, value: string) => act(async () => void fireEvent.change(field(name), { target: { value } }));
const save = () =>
  act(async () => {
    fireEvent.click(saveButton());
    await settle();
  });
const alerts = () => within(section()).queryAllByRole('alert').map((a) => a.textContent);

describe('the quote settings section', () => {
  it('keeps what is typed while the settings load, fills the rest, and saves only once they are read', async () => {
    await startScreen('#/settings');
    expect(saveButton().disabled).toBe(true);
    await type('VAT rate (%)', '20.5');
    await calls.answer('ws_devis_settings_get', { ...defaults, header: 'Atelier' });
    expect(field('VAT rate (%)').value).toBe('20.5');
    expect(field('Header text').value).toBe('Atelier');
    expect(field('Coefficient').value).toBe('1');
    expect(field('Number prefix').value).toBe('D');
    expect(saveButton().disabled).toBe(false);
    await save();
    expect(calls.pending('ws_devis_settings_set')[0].args).toEqual({ settings: { ...defaults, vatBp: 2050, header: 'Atelier' } });
    await calls.answer('ws_devis_settings_set', { ...defaults, vatBp: 2050, header: 'Atelier' });
    expect(field('VAT rate (%)').value).toBe('20.5');
  });

  // The stored row as the page reads it: the settings' own, and the
  // preferences every screen reads.
  const storedRow = (row: () => string) =>
    shell.auto('kv_get', (a) => (a!.key === 'devis:settings' ? row() : a!.key === 'prefs' ? '{"lang":"en","theme":"light","density":"compact"}' : null));
  const shop: DevisSettings = {
    vatBp: 1000,
    method: { kind: 'markup', value: 3500 },
    prefix: 'Dv',
    header: 'Atelier Nord',
    footer: 'Merci',
    showDrawing: true,
    showComponents: false,
  };
  const damaged = 'The saved devis settings could not all be read. Check them and save; until then no devis can be priced or issued.';

  it.each([
    {
      what: 'a VAT out of range',
      error: { code: 'E_DEVIS_SETTING', params: { field: 'vat' } },
      row: { ...shop, vatBp: -500 },
      shown: { vat: '20', prefix: 'Dv', header: 'Atelier Nord' },
      reset: 'VAT rate (%)',
      saved: { ...shop, vatBp: 2000 },
    },
    {
      what: 'members that do not read or are out of range',
      error: { code: 'E_INTERNAL', params: { field: 'devis:settings' } },
      row: { ...shop, prefix: 'D1', header: 12 },
      shown: { vat: '10', prefix: 'D', header: '' },
      reset: 'Number prefix and Header text',
      saved: { ...shop, prefix: 'D', header: '' },
    },
  ])('keeps the good stored settings and names those reset, so that a save repairs the row: $what', async ({ error, row, shown, reset, saved }) => {
    storedRow(() => JSON.stringify(row));
    await startScreen('#/settings');
    await calls.refuse('ws_devis_settings_get', error);
    expect(alerts()).toEqual([`${damaged} Back to their defaults: ${reset}.`]);
    expect([field('VAT rate (%)').value, field('Number prefix').value, field('Header text').value]).toEqual([shown.vat, shown.prefix, shown.header]);
    expect(field('Markup (%)').value).toBe('35');
    await save();
    expect(calls.pending('ws_devis_settings_set').at(-1)!.args).toEqual({ settings: saved });
    await calls.answer('ws_devis_settings_set', saved);
    expect(alerts()).toEqual([]);
  });

  it.each([
    { what: 'the settings', refusal: 'database error: disk I/O error', row: (): string => '{}' },
    {
      what: 'the stored row',
      refusal: { code: 'E_DEVIS_SETTING', params: { field: 'vat' } },
      row: (): string => {
        throw 'database error: disk I/O error';
      },
    },
  ])('keeps saving off when $what could not be reached, so that no default is saved over them', async ({ refusal, row }) => {
    storedRow(row);
    await startScreen('#/settings');
    await calls.refuse('ws_devis_settings_get', refusal);
    expect(alerts()).toEqual(['Could not read the devis settings: database error: disk I/O error']);
    expect(saveButton().disabled).toBe(true);
  });

  it('shows each refusal under its field, beside its help, or beside the button, keeping what was typed', async () => {
    await startScreen('#/settings');
    await calls.answer('ws_devis_settings_get', defaults);
    await type('VAT rate (%)', '20.555');
    await type('Coefficient', 'x');
    await save();
    expect(calls.pending('ws_devis_settings_set')).toHaveLength(0);
    // Both at once, each with its help still there; the first refused field
    // takes the focus.
    expect(alerts()).toEqual(['The devis setting VAT rate (%) is not valid.', 'The devis setting Pricing method is not valid.']);
    expect(within(section()).getByText('Between 0 and 100, for example 20.')).toBeTruthy();
    expect(document.activeElement).toBe(field('VAT rate (%)'));
    // A message goes when its own field changes, not before.
    await type('Coefficient', '1.2');
    expect(alerts()).toEqual(['The devis setting VAT rate (%) is not valid.']);

    await type('VAT rate (%)', '20');
    await type('Number prefix', ' d ');
    await save();
    expect(calls.pending('ws_devis_settings_set').at(-1)!.args).toMatchObject({ settings: { vatBp: 2000, prefix: 'd' } });
    await calls.refuse('ws_devis_settings_set', { code: 'E_DEVIS_SETTING', params: { field: 'header' } });
    expect(alerts()).toEqual(['The devis setting Header text is not valid.']);
    expect(field('Number prefix').value).toBe(' d ');

    await save();
    await calls.refuse('ws_devis_settings_set', 'database error: database is locked');
    expect(alerts()).toEqual(['Could not save the devis settings: database error: database is locked']);
  });
});
