// The rows of the cutting settings, the view they are filled from and the
// field a refusal belongs to.
export type CuttingKey = 'kerf' | 'start_trim' | 'end_trim' | 'min_offcut';
export type CuttingMember = 'kerf' | 'startTrim' | 'endTrim' | 'minOffcut';
export type CuttingTexts = Record<CuttingMember, string>;

export const CUTTING_ROWS: { key: CuttingKey; member: CuttingMember; label: string; hint: string }[] = [
  { key: 'kerf', member: 'kerf', label: 'settings.kerf', hint: 'settings.kerfHelp' },
  { key: 'start_trim', member: 'startTrim', label: 'settings.startTrim', hint: 'settings.startTrimHelp' },
  { key: 'end_trim', member: 'endTrim', label: 'settings.endTrim', hint: 'settings.endTrimHelp' },
  { key: 'min_offcut', member: 'minOffcut', label: 'settings.minOffcut', hint: 'settings.minOffcutHelp' },
];

export type CuttingSettingsView = {
  kerf: string | null;
  startTrim: string | null;
  endTrim: string | null;
  minOffcut: string | null;
  ready: boolean;
  missing: string[];
};

export const emptyCuttingTexts = (): CuttingTexts => ({ kerf: '', startTrim: '', endTrim: '', minOffcut: '' });

export function fillCuttingTexts(view: unknown): CuttingTexts {
  const v = (typeof view === 'object' && view !== null ? view : {}) as Record<string, unknown>;
  const text = (m: CuttingMember) => (typeof v[m] === 'string' ? (v[m] as string) : '');
  return { kerf: text('kerf'), startTrim: text('startTrim'), endTrim: text('endTrim'), minOffcut: text('minOffcut') };
}

// The setting a refusal names in its `field` parameter, if it is one of the four.
export function fieldOfError(e: unknown): CuttingKey | null {
  if (typeof e !== 'object' || e === null) return null;
  const params = (e as { params?: unknown }).params;
  const field = typeof params === 'object' && params !== null ? (params as { field?: unknown }).field : undefined;
  return CUTTING_ROWS.some((r) => r.key === field) ? (field as CuttingKey) : null;
}
