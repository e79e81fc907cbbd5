// The command palette's list and its search.
import { LANGUAGES, LANGUAGE_NAMES, type Lang, type Translate } from '../../i18n';
import { DENSITIES, THEMES, type Prefs } from '../prefs';
import { ROUTES, navigate, type Route } from '../routes';
import { undoRedoLabel, type ScreenActions } from '../screenActions';
import { openQuickAdd } from '../../items/itemsStore';

export type PaletteCommand = { id: string; label: string; shortcut?: string; run: () => void };

export type PaletteContext = {
  t: Translate;
  lang: Lang;
  setPref: <K extends keyof Prefs>(name: K, value: Prefs[K]) => void;
  actions: ScreenActions | null;
  backup: () => void;
  go?: (route: Route) => void;
};

export function paletteCommands({ t, lang, setPref, actions, backup, go = navigate }: PaletteContext): PaletteCommand[] {
  const list: PaletteCommand[] = ROUTES.map((route, i) => ({
    id: 'nav.' + route,
    label: t('palette.go', { name: t('nav.' + route) }),
    shortcut: 'Ctrl+' + (i + 1),
    run: () => go(route),
  }));
  for (const l of LANGUAGES) {
    list.push({ id: 'lang.' + l, label: t('palette.language', { name: LANGUAGE_NAMES[l] }), run: () => setPref('lang', l) });
  }
  for (const th of THEMES) {
    list.push({ id: 'theme.' + th, label: t('palette.theme', { name: t('theme.' + th) }), run: () => setPref('theme', th) });
  }
  for (const d of DENSITIES) {
    list.push({ id: 'density.' + d, label: t('palette.density', { name: t('density.' + d) }), run: () => setPref('density', d) });
  }
  if (actions) {
    const a = actions;
    list.push({ id: 'ws.undo', label: undoRedoLabel('undo', a.undoLabel, lang), shortcut: 'Ctrl+Z', run: () => a.canUndo && a.undo() });
    list.push({ id: 'ws.redo', label: undoRedoLabel('redo', a.redoLabel, lang), shortcut: 'Ctrl+Y', run: () => a.canRedo && a.redo() });
    if (!a.historyOnly) {
      list.push({ id: 'ws.duplicate', label: t('screens.workspace.duplicate'), shortcut: 'Ctrl+D', run: () => a.hasRow && a.duplicate() });
      list.push({ id: 'ws.remove', label: t('screens.workspace.remove'), shortcut: 'Ctrl+Delete', run: () => a.hasRow && a.remove() });
      const newManual = a.newManual;
      if (newManual) list.push({ id: 'ws.newManual', label: t('screens.workspace.manual.new'), run: () => newManual() });
    }
  }
  list.push({ id: 'items.new', label: t('palette.newItem'), run: () => openQuickAdd() });
  list.push({ id: 'backup', label: t('palette.backup'), run: backup });
  return list;
}

export function foldForSearch(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

function inOrder(haystack: string, needle: string): boolean {
  let at = 0;
  for (const ch of needle) {
    at = haystack.indexOf(ch, at);
    if (at < 0) return false;
    at += ch.length;
  }
  return true;
}

export function matchCommands<T extends { label: string }>(commands: T[], query: string): T[] {
  const q = foldForSearch(query.trim());
  if (q === '') return commands;
  const exact: T[] = [];
  const loose: T[] = [];
  for (const c of commands) {
    const label = foldForSearch(c.label);
    if (label.includes(q)) exact.push(c);
    else if (inOrder(label, q)) loose.push(c);
  }
  return [...exact, ...loose];
}
