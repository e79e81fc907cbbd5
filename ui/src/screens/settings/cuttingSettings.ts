// The rows of the cutting settings, the view they are filled from and the
// field a refusal belongs to.
import type { CuttingSettingsView } from '../../client/settings';
import { paramOf } from '../../client/errors';
import { localNumber } from '../../i18n/numbers';

export type CuttingKey = 'kerf' | 'start_trim' | 'end_trim' | 'min_offcut';
export type CuttingMember = 'kerf' | 'startTrim' | 'endTrim' | 'minOffcut';
export type CuttingTexts = Record<CuttingMember, string>;

export const CUTTING_ROWS: { key: CuttingKey; member: CuttingMember; label: string; hint: string }[] = [
  { key: 'kerf', member: 'kerf', label: 'settings.kerf', hint: 'settings.kerfHelp' },
  { key: 'start_trim', member: 'startTrim', label: 'settings.startTrim', hint: 'settings.startTrimHelp' },
  { key: 'end_trim', member: 'endTrim', label: 'settings.endTrim', hint: 'settings.endTrimHelp' },
  { key: 'min_offcut', member: 'minOffcut', label: 'settings.minOffcut', hint: 'settings.minOffcutHelp' },
];

export const emptyCuttingTexts = (): CuttingTexts => ({ kerf: '', startTrim: '', endTrim: '', minOffcut: '' });

// The stored texts with the language's decimal mark, which the program reads
// back as typed.
export function fillCuttingTexts(view: CuttingSettingsView, lang: string): CuttingTexts {
  const text = (m: CuttingMember) => localNumber(view[m] ?? '', lang);
  return { kerf: text('kerf'), startTrim: text('startTrim'), endTrim: text('endTrim'), minOffcut: text('minOffcut') };
}

// The setting a refusal names in its `field` parameter, if it is one of the four.
export function fieldOfError(e: unknown): CuttingKey | null {
  const field = paramOf(e, 'field');
  return CUTTING_ROWS.find((r) => r.key === field)?.key ?? null;
}
