// The page's keyboard model: Ctrl shortcuts by physical key code (any
// layout), nothing page-wide while a dialog is open, screen keys inert in
// text fields.
import { useEffect, useRef } from 'react';
import { ROUTES, navigate } from './routes';

export function dialogOpen(): HTMLElement | null {
  return document.querySelector<HTMLElement>('[role="dialog"], [role="alertdialog"]');
}

// Ctrl alone (Shift only when the key asks for it).
export function ctrlOnly(e: KeyboardEvent, shift = false): boolean {
  return e.ctrlKey && !e.altKey && !e.metaKey && e.shiftKey === shift;
}

export function inTextField(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.matches('input, textarea, select') || target.isContentEditable);
}

// For screen keys: not in a text field, not already handled, no dialog open.
export function screenKeyApplies(e: KeyboardEvent): boolean {
  return !e.defaultPrevented && !inTextField(e.target) && dialogOpen() === null;
}

export function useGlobalKeys(paletteOpen: boolean, setPaletteOpen: (open: boolean) => void): void {
  const state = useRef({ paletteOpen, setPaletteOpen });
  state.current = { paletteOpen, setPaletteOpen };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!ctrlOnly(e)) return;
      const open = dialogOpen();
      if (e.code === 'KeyK') {
        const palette = open?.closest('[data-palette]') ?? (open?.hasAttribute('data-palette') ? open : null);
        if (open && !palette) return;
        e.preventDefault();
        state.current.setPaletteOpen(!state.current.paletteOpen);
        return;
      }
      const digit = /^Digit([1-7])$/.exec(e.code);
      if (digit && !open) {
        e.preventDefault();
        navigate(ROUTES[Number(digit[1]) - 1]);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

// F6 and Shift+F6 move between the screen's panes, or the rail and the
// main region when the screen has none; both wrap around.
export function useRegionCycling(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'F6' || e.ctrlKey || e.altKey || e.metaKey || dialogOpen()) return;
      let candidates = [...document.querySelectorAll<HTMLElement>('[data-pane]')];
      if (candidates.length === 0) candidates = [...document.querySelectorAll<HTMLElement>('[data-region]')];
      if (candidates.length === 0) return;
      e.preventDefault();
      const at = candidates.findIndex((c) => c.contains(document.activeElement));
      const n = candidates.length;
      const next = at < 0 ? (e.shiftKey ? n - 1 : 0) : (at + (e.shiftKey ? n - 1 : 1)) % n;
      candidates[next].focus();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

// Ctrl+N runs the screen's "new" action, text fields included.
export function useNewShortcut(action: () => void): void {
  const latest = useRef(action);
  latest.current = action;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!ctrlOnly(e) || e.code !== 'KeyN' || dialogOpen()) return;
      e.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
