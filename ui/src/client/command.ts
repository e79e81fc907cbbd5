// The raw command call. Resolves with the program's answer, or rejects with
// its error value: {code, params} for a coded error, else a text.
import { shell } from './internals';
import type { AnswerOf, ArgsOf, Command } from './commands';

export const NO_CHANNEL = 'no command channel outside the desktop application';

export function callCommand<C extends Command>(command: C, args?: ArgsOf<C>): Promise<AnswerOf<C>> {
  const s = shell();
  if (!s) return Promise.reject(NO_CHANNEL);
  try {
    return s.invoke<AnswerOf<C>>(command, args);
  } catch (e) {
    return Promise.reject(e);
  }
}
