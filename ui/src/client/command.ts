// The raw command call. Resolves with the program's answer, or rejects with
// its error value: {code, params} for a coded error, else a text.
import { shell } from '../shell/internals';

export type Args = Record<string, unknown>;

export const NO_CHANNEL = 'no command channel outside the desktop application';

export function callCommand<T = unknown>(command: string, args?: Args): Promise<T> {
  const s = shell();
  if (!s) return Promise.reject(NO_CHANNEL);
  try {
    return s.invoke(command, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}
