// The About section's facts: this build and the system it runs on, and the
// diagnostic report saved where the user chooses.
import { isDesktopShell, shell } from './internals';
import { callCommand } from './command';

// The answer of diag_info: the browser's version stands in "webview" and the
// system's name in "windows".
export type DiagInfo = {
  version: string;
  commit: string;
  webview: string;
  windows: string;
  schema: number;
  dataFolder: string;
};

// The version of the application as the desktop shell reports it; null
// outside it.
export function appVersion(): string | null {
  return shell()?.version ?? null;
}

export function diagInfo(): Promise<DiagInfo> {
  return callCommand('diag_info');
}

// True when the report was saved, false when the dialog was cancelled.
export function saveDiagReport(): Promise<boolean> {
  if (!isDesktopShell()) return Promise.resolve(false);
  return callCommand('diag_save_report');
}
