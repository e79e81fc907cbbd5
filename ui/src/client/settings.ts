// The workshop's cutting settings and rounding as the program answers them.
export type CuttingSettingsView = {
  kerf: string | null;
  startTrim: string | null;
  endTrim: string | null;
  minOffcut: string | null;
  ready: boolean;
  missing: string[];
};

export type RoundingSetting = { outputKind: string; mode: string; increment: string };
