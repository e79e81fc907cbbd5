// Small interface state kept across sessions: in the workspace's key-value
// table inside the desktop application, in local storage (prefixed) in a
// plain browser. Callers ignore failures and start from their defaults.
import { callCommand } from './command';
import { isDesktopShell } from './internals';

const PREFIX = 'tobrek:';

// Writes of one key leave the page one after another, each after the
// program's answer to the previous one, so the last value chosen is the one
// stored even when the transport could reorder two calls.
const tails = new Map<string, Promise<unknown>>();

export function serialised(key: string, write: () => Promise<unknown>): Promise<void> {
  const prev = tails.get(key) ?? Promise.resolve();
  const call = prev.then(write, write);
  const tail = call.catch(() => undefined);
  tails.set(key, tail);
  void tail.then(() => {
    if (tails.get(key) === tail) tails.delete(key);
  });
  return call.then(() => undefined);
}

function localGet(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function localSet(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage full or refused: the interface keeps working from memory.
  }
}

export async function kvGet(key: string): Promise<string | null> {
  const v = await callCommand('kv_get', { key });
  return typeof v === 'string' ? v : null;
}

export function kvSet(key: string, value: string): Promise<void> {
  return serialised(key, () => callCommand('kv_set', { key, value }));
}

export const uiStore = {
  get(key: string): Promise<string | null> {
    if (isDesktopShell()) return kvGet(key);
    return Promise.resolve(localGet(PREFIX + key));
  },
  set(key: string, value: string): Promise<void> {
    if (isDesktopShell()) return kvSet(key, value);
    localSet(PREFIX + key, value);
    return Promise.resolve();
  },
};

export const localPrefs = { get: () => localGet('prefs'), set: (text: string) => localSet('prefs', text) };
