// A stand-in for the program's side of the command channel: every call is
// recorded and stays unanswered until the test answers it.
import { forgetRestoredBackup } from '../client/backups';
import type { ShellInternals } from '../client/internals';

export type PendingCall = {
  command: string;
  args: Record<string, unknown> | undefined;
  answer: (value?: unknown) => void;
  fail: (error: unknown) => void;
};

export type FakeShell = {
  calls: PendingCall[];
  sent: () => string[];
  // Answers every call whose command matches at once from now on.
  auto: (command: string, answer: (args: Record<string, unknown> | undefined) => unknown) => void;
  setTheme: ShellInternals['setTheme'];
  remove: () => void;
};

export function installFakeShell(label = 'main'): FakeShell {
  // A new shell is a new page: its restore notice is read anew.
  forgetRestoredBackup();
  const calls: PendingCall[] = [];
  const autos = new Map<string, (args: Record<string, unknown> | undefined) => unknown>();
  const setTheme = (async () => null) as ShellInternals['setTheme'];
  const internals: ShellInternals = {
    label,
    version: '0.1.0',
    invoke<T>(command: string, args?: Record<string, unknown>) {
      // A test's answers stand in for the program's, of whatever type the
      // caller names.
      const taken = (v: unknown) => v as T;
      const auto = autos.get(command);
      if (auto) {
        try {
          return Promise.resolve(taken(auto(args)));
        } catch (e) {
          return Promise.reject(e);
        }
      }
      return new Promise<T>((resolve, reject) =>
        calls.push({ command, args, answer: (v) => resolve(taken(v)), fail: reject }),
      );
    },
    listen: () => () => undefined,
    setTheme: (theme) => fake.setTheme(theme),
  };
  window.__TOBREK_INTERNALS__ = internals;
  const fake: FakeShell = {
    calls,
    sent: () => calls.map((c) => c.command),
    auto: (command, answer) => autos.set(command, answer),
    setTheme,
    remove: () => {
      delete window.__TOBREK_INTERNALS__;
    },
  };
  return fake;
}

// Lets every promise callback that is ready run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
