// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { translateIn, type Lang } from '../../i18n';
import type { ScreenActions } from '../screenActions';
import { matchCommands, paletteCommands } from './commands';

const noop = () => undefined;
const list = (lang: Lang, actions: ScreenActions | null = null) =>
  paletteCommands({ t: (k, v) => translateIn(lang, k, v), lang, setPref: noop, actions, backup: noop });

const actions = (over: Partial<ScreenActions>): ScreenActions => ({
  canUndo: true,
  canRedo: false,
  undoLabel: 'insert',
  redoLabel: null,
  hasRow: false,
  summary: null,
  historyOnly: false,
  undo: noop,
  redo: noop,
  duplicate: noop,
  remove: noop,
  ...over,
});

describe('the palette list', () => {
  it('holds routes, languages, themes, densities, the new item and backup, with history entries only for a screen that offers them', () => {
    expect(list('fr').map((c) => c.id)).toEqual([
      'nav.home', 'nav.customers', 'nav.cutting', 'nav.documents', 'nav.catalogue', 'nav.stock', 'nav.settings',
      'lang.fr', 'lang.ar', 'lang.en', 'theme.light', 'theme.dark', 'theme.system',
      'density.compact', 'density.comfortable', 'items.new', 'backup',
    ]);
    const devis = list('en', actions({ historyOnly: true })).map((c) => c.id);
    expect(devis).toContain('ws.undo');
    expect(devis).toContain('ws.redo');
    expect(devis).not.toContain('ws.duplicate');
    expect(devis).not.toContain('ws.remove');
    const ws = list('en', actions({ newManual: noop }));
    expect(ws.find((c) => c.id === 'ws.undo')?.label).toBe('Undo: add row');
    expect(ws.find((c) => c.id === 'ws.redo')?.label).toBe('Redo');
    expect(ws.map((c) => c.id)).toContain('ws.newManual');
    expect(list('ar')[0]).toMatchObject({ label: 'انتقل إلى الرئيسية', shortcut: 'Ctrl+1' });
    expect(list('en').find((c) => c.id === 'lang.ar')?.label).toBe('Language: العربية');
  });
});

describe('matchCommands', () => {
  it.each<[string, Lang, string, string[]]>([
    ['accents ignored', 'fr', 'parametres', ['nav.settings']],
    ['a query of spaces gives everything', 'fr', '   ', list('fr').map((c) => c.id)],
    ['nothing matches', 'en', 'zzz', []],
  ])('%s', (_, lang, query, ids) => {
    expect(matchCommands(list(lang), query).map((c) => c.id)).toEqual(ids);
  });

  it('lists letters found in order after every plain substring match', () => {
    const found = matchCommands(list('en'), 'gst').map((c) => c.id);
    expect(found).toContain('nav.settings');
    const items = [{ label: 'Go to Settings' }, { label: 'gst plain' }, { label: 'GsT upper' }];
    expect(matchCommands(items, 'gst').map((c) => c.label)).toEqual(['gst plain', 'GsT upper', 'Go to Settings']);
  });
});
