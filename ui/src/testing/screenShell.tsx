// A screen rendered as the page starts it, on a fake shell that answers the
// calls every screen makes at start (preferences, backup notices), so that a
// test answers only the calls its screen is about.
import { act, cleanup, render } from '@testing-library/react';
import { resetClient } from '../client/client';
import { setLanguage } from '../i18n';
import { pageFor } from '../start';
import { installFakeShell, settle, type FakeShell } from './fakeShell';

export function setUpScreenShell(): FakeShell {
  resetClient();
  const shell = installFakeShell();
  shell.auto('kv_get', (a) => (a!.key === 'prefs' ? '{"lang":"en","theme":"light","density":"compact"}' : null));
  shell.auto('kv_set', () => null);
  shell.auto('list_backups', () => []);
  for (const c of ['restore_notice', 'restore_status', 'backup_auto_status']) shell.auto(c, () => null);
  return shell;
}

export function tearDownScreenShell(shell: FakeShell): void {
  cleanup();
  shell.remove();
  setLanguage('fr');
  window.location.hash = '';
}

export async function startScreen(hash: string): Promise<void> {
  window.location.hash = hash;
  render(<>{pageFor(hash)}</>);
  await act(settle);
}

// The waiting calls of one command, and the newest of them answered or
// refused once every callback it makes ready has run.
export function callsOf(shell: FakeShell) {
  const pending = (command: string) => shell.calls.filter((c) => c.command === command);
  const settleLast = async (command: string, end: (call: FakeShell['calls'][number]) => void) => {
    const call = pending(command).at(-1)!;
    await act(async () => {
      end(call);
      await settle();
    });
    return call;
  };
  return {
    pending,
    answer: (command: string, value: unknown) => settleLast(command, (call) => call.answer(value)),
    refuse: (command: string, error: unknown) => settleLast(command, (call) => call.fail(error)),
  };
}
