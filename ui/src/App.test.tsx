import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import type { ShellInternals } from './shell/internals';

function fakeShell(label: string) {
  const invoke = vi.fn<ShellInternals['invoke']>().mockResolvedValue(null);
  window.__TOBREK_INTERNALS__ = {
    label,
    version: '0.8.1',
    invoke,
    listen: () => () => undefined,
    setTheme: async () => null,
  };
  return invoke;
}

afterEach(() => {
  cleanup();
  delete window.__TOBREK_INTERNALS__;
  window.location.hash = '';
});

describe('the page frame', () => {
  it('shows the home placeholder with the window it runs in', () => {
    fakeShell('main');
    render(<App />);
    expect(screen.getByRole('heading', { name: 'Tobrek Cut' })).toBeTruthy();
    expect(document.querySelector('[data-window="main"]')).toBeTruthy();
  });

  it('signals print_ready exactly once, after the fonts are ready', async () => {
    let fontsLoaded!: () => void;
    const ready = new Promise<void>((resolve) => (fontsLoaded = resolve));
    Object.defineProperty(document, 'fonts', { value: { ready }, configurable: true });
    const invoke = fakeShell('print-0');
    window.location.hash = '#/print';
    render(<App />);
    expect(screen.getByText('PRINT-SAMPLE-PAGE-2')).toBeTruthy();
    await act(async () => undefined);
    expect(invoke).not.toHaveBeenCalled();
    await act(async () => fontsLoaded());
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('print_ready');
  });

  it('keeps the screen shortcuts from the browser but not ordinary keys', () => {
    render(<App />);
    const shortcut = new KeyboardEvent('keydown', { key: 'n', code: 'KeyN', ctrlKey: true, cancelable: true });
    const plain = new KeyboardEvent('keydown', { key: 'n', code: 'KeyN', cancelable: true });
    window.dispatchEvent(shortcut);
    window.dispatchEvent(plain);
    expect(shortcut.defaultPrevented).toBe(true);
    expect(plain.defaultPrevented).toBe(false);
    expect(window.__tobrekKeys?.map((k) => k.ctrl)).toEqual([true, false]);
  });
});
