// The shell internals object that the program injects into each of its
// windows before any page script runs: the window's label, the program's
// version, the command call, the event subscription and the window theme.
// The window's token stays inside it.
export type ShellEvent = { event: string; payload: unknown };

export interface ShellInternals {
  readonly label: string;
  readonly version: string;
  // Resolves with the command's answer, of the type its caller names (the
  // command table in client/commands.ts); rejects with the error value: an
  // object {code, params} or a text.
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  // null: the window follows the system.
  setTheme(theme: 'light' | 'dark' | null): Promise<unknown>;
}

declare global {
  interface Window {
    __TOBREK_INTERNALS__?: ShellInternals;
  }
}

export function shell(): ShellInternals | null {
  return window.__TOBREK_INTERNALS__ ?? null;
}

export function isDesktopShell(): boolean {
  return shell() !== null;
}
