// What the current screen offers to the toolbar, the palette and the status
// bar (undo, redo, row actions, the line summary). One value or null.
import { useSyncExternalStore } from 'react';
import type { Summary } from '../client/workspace';
import { hasText, translate } from '../i18n';

export type ScreenActions = {
  canUndo: boolean;
  canRedo: boolean;
  undoLabel: string | null;
  redoLabel: string | null;
  hasRow: boolean;
  summary: Summary | null;
  historyOnly: boolean;
  undo: () => void;
  redo: () => void;
  duplicate: () => void;
  remove: () => void;
  newManual?: () => void;
};

let current: ScreenActions | null = null;
const listeners = new Set<() => void>();

export function publishScreenActions(actions: ScreenActions | null): void {
  current = actions;
  for (const l of listeners) l();
}

function subscribe(l: () => void) {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function useScreenActions(): ScreenActions | null {
  return useSyncExternalStore(subscribe, () => current);
}

// Whether some screen has its actions out: a caller is not rendered again
// for every change of the actions themselves.
export function useScreenActionsShown(): boolean {
  return useSyncExternalStore(subscribe, () => current !== null);
}

export function undoRedoLabel(which: 'undo' | 'redo', label?: string | null, lang?: string): string {
  const key = label ? 'screens.workspace.labels.' + label : null;
  if (key && hasText(key, lang)) {
    return translate(`screens.workspace.${which}Named`, { action: translate(key, undefined, lang) }, lang);
  }
  return translate('screens.workspace.' + which, undefined, lang);
}
