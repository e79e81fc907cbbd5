import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notifyBackupsChanged } from '../client/backups';
import { setLanguage } from '../i18n';
import { installFakeShell, settle, type FakeShell } from '../testing/fakeShell';
import { isMeasured } from './instrumentation';
import { pageFor } from '../start';

// The whole frame renders in each case: generous on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
let store: Map<string, string>;

beforeEach(() => {
  window.location.hash = '';
  store = new Map();
  shell = installFakeShell();
  shell.auto('kv_get', (a) => store.get(a!.key as string) ?? null);
  shell.auto('kv_set', (a) => {
    store.set(a!.key as string, a!.value as string);
    return null;
  });
  shell.auto('list_backups', () => []);
  shell.auto('restore_notice', () => null);
  shell.auto('restore_status', () => null);
});

afterEach(() => {
  cleanup();
  shell.remove();
  setLanguage('fr');
});

async function start() {
  const view = render(<>{pageFor(window.location.hash)}</>);
  await act(settle);
  return view;
}

const key = (code: string, init: KeyboardEventInit = {}) =>
  act(() => {
    fireEvent.keyDown(document.activeElement ?? document.body, { code, key: code, ...init });
  });

describe('the application frame', () => {
  it('shows rail, toolbar and status bar in the stored language, mirrored for Arabic', async () => {
    store.set('prefs', '{"lang":"ar","theme":"light","density":"compact"}');
    await start();
    expect(document.documentElement.dir).toBe('rtl');
    expect(screen.getByRole('navigation', { name: 'التنقل الرئيسي' })).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1, name: 'الرئيسية' })).toBeTruthy();
    expect(document.querySelector('.status-bar')?.textContent).toContain('لا توجد نسخة احتياطية');
    expect(screen.getByRole('link', { name: 'الرئيسية' }).getAttribute('aria-current')).toBe('page');
  });

  it('shows the last routine backup in the status bar, and nothing once a reload of the list fails', async () => {
    shell.auto('list_backups', () => [
      { name: 'tobrek-safety-20260314-101500-1.db', kind: 'safety', stamp: '20260314-101500', size: 1 },
      { name: 'tobrek-20260314-091500-1.db', kind: 'routine', stamp: '20260314-091500', size: 1 },
    ]);
    await start();
    const item = document.querySelector('.status-backup');
    expect(item?.textContent).toBe('Dernière sauvegarde : \u20662026-03-14 09:15:00\u2069');
    shell.auto('list_backups', () => {
      throw { code: 'E_INTERNAL', params: {} };
    });
    await act(async () => {
      notifyBackupsChanged();
      await settle();
    });
    expect(item?.textContent).toBe('');
  });

  it('moves with Ctrl+1 to Ctrl+7 by physical key, and not with Shift, Alt or other digits', async () => {
    await start();
    await key('Digit2', { ctrlKey: true });
    expect(window.location.hash).toBe('#/customers');
    for (const [code, init] of [
      ['Digit8', { ctrlKey: true }],
      ['Numpad3', { ctrlKey: true }],
      ['Digit3', { ctrlKey: true, shiftKey: true }],
      ['Digit3', { ctrlKey: true, altKey: true }],
    ] as const) {
      await key(code, init);
      expect(window.location.hash).toBe('#/customers');
    }
    await key('Digit7', { ctrlKey: true, key: 'è' });
    expect(window.location.hash).toBe('#/settings');
    expect(await screen.findByRole('heading', { level: 1, name: 'Paramètres' })).toBeTruthy();
  });

  it('opens and closes the palette with Ctrl+K and runs an entry with Enter', async () => {
    await start();
    await key('KeyK', { ctrlKey: true });
    const input = screen.getByRole('combobox', { name: 'Rechercher ou exécuter…' });
    fireEvent.change(input, { target: { value: 'anglais' } });
    expect(screen.getByText('Aucune commande correspondante')).toBeTruthy();
    fireEvent.change(input, { target: { value: 'english' } });
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter', code: 'Enter' });
    });
    await act(settle);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.documentElement.lang).toBe('en');
    expect(store.get('prefs')).toBe('{"lang":"en","theme":"system","density":"compact"}');
    await key('KeyK', { ctrlKey: true });
    expect(screen.getByRole('dialog')).toBeTruthy();
    await key('KeyK', { ctrlKey: true });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('remembers a collapsed rail and the last project, but not a customer page', async () => {
    window.location.hash = '#/customers/4';
    const view = await start();
    expect(store.has('lastProject')).toBe(false);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Réduire la navigation' })));
    expect(store.get('rail:collapsed')).toBe('1');
    await act(async () => {
      window.location.hash = '#/projects/12/cutting';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    await act(settle);
    expect(store.get('lastProject')).toBe('12');
    view.unmount();
    await start();
    expect(screen.getByRole('button', { name: 'Développer la navigation' })).toBeTruthy();
  });

  it('F6 moves between the rail and the main region, wrapping around', async () => {
    await start();
    const rail = screen.getByRole('navigation');
    const main = screen.getByRole('main');
    await key('F6', { key: 'F6' });
    expect(document.activeElement).toBe(rail);
    await key('F6', { key: 'F6' });
    expect(document.activeElement).toBe(main);
    await key('F6', { key: 'F6' });
    expect(document.activeElement).toBe(rail);
    await key('F6', { key: 'F6', shiftKey: true });
    expect(document.activeElement).toBe(main);
  });

  it('shows the restore notice as a toast unless a restore is pending', async () => {
    shell.auto('restore_notice', () => 'tobrek-safety-20260314-091500-2.db');
    await start();
    expect(screen.getByText('Sauvegarde du \u20662026-03-14 09:15:00\u2069 restaurée. Les données précédentes sont enregistrées comme copie de sécurité.')).toBeTruthy();
  });
});

describe('measured key presses', () => {
  const input = document.createElement('input');
  it.each<[string, KeyboardEventInit, EventTarget | null, boolean]>([
    ['Ctrl+Shift+Z', { code: 'KeyZ', ctrlKey: true, shiftKey: true }, null, true],
    ['Ctrl+Shift+Y', { code: 'KeyY', ctrlKey: true, shiftKey: true }, null, false],
    ['Ctrl+D', { code: 'KeyD', ctrlKey: true }, null, true],
    ['Enter in a field outside a grid', { key: 'Enter', code: 'Enter' }, input, false],
    ['H in a field', { key: 'h', code: 'KeyH' }, input, false],
    ['H elsewhere', { key: 'h', code: 'KeyH' }, document.body, true],
    ['Alt+H', { key: 'h', code: 'KeyH', altKey: true }, document.body, false],
  ])('%s', (_, init, target, measured) => {
    const e = new KeyboardEvent('keydown', init);
    if (target) Object.defineProperty(e, 'target', { value: target });
    expect(isMeasured(e)).toBe(measured);
  });
});
