import { useEffect } from 'react';
import { shell } from '../shell/internals';

type KeyRecord = { key: string; code: string; ctrl: boolean; shift: boolean };

declare global {
  interface Window {
    __tobrekKeys?: KeyRecord[];
  }
}

// The screen keys the page will act on; the placeholder records every key
// that reaches it so the window's key handling can be checked.
const pageKeys = /^(Digit[1-7]|KeyN|KeyZ|KeyY)$/;

export function Home() {
  useEffect(() => {
    const seen: KeyRecord[] = (window.__tobrekKeys = []);
    const onKey = (e: KeyboardEvent) => {
      seen.push({ key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey });
      if ((e.ctrlKey && pageKeys.test(e.code)) || e.key === 'F6') e.preventDefault();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  const label = shell()?.label ?? '';
  return (
    <main className="home" data-window={label}>
      <h1>Tobrek Cut</h1>
    </main>
  );
}
