// The About section's facts: this build and the system it runs on, and the
// diagnostic report saved where the user chooses.
import { isDesktopShell, shell } from './internals';
import { callCommand } from './command';
import type { DiagInfo } from './commands';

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
