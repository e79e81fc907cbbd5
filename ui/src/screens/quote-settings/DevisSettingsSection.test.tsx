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

  it.each([
    {
      error: { code: 'E_DEVIS_SETTING', params: { field: 'vat' } },
      told: /^Could not read the devis settings: The devis setting VAT rate \(%\) is not valid\.$/,
    },
    {
      error: { code: 'E_INTERNAL', params: { field: 'devis:settings' } },
      told: /^Could not read the devis settings: /,
    },
  ])('says when the stored settings are damaged, and offers the defaults to save over them: $error.code', async ({ error, told }) => {
    await startScreen('#/settings');
    await calls.refuse('ws_devis_settings_get', error);
    expect(alerts()).toEqual([expect.stringMatching(told)]);
    expect(field('VAT rate (%)').value).toBe('20');
    expect(field('Coefficient').value).toBe('1');
    expect(field('Number prefix').value).toBe('D');
    await save();
    expect(calls.pending('ws_devis_settings_set').at(-1)!.args).toEqual({ settings: defaults });
    await calls.answer('ws_devis_settings_set', defaults);
    expect(alerts()).toEqual([]);
  });

  it('keeps saving off when the settings could not be reached, so that no default is saved over them', async () => {
    await startScreen('#/settings');
    await calls.refuse('ws_devis_settings_get', 'database error: disk I/O error');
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
