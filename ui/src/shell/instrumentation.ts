// Counters kept on the window for outside inspection of input latency;
// nothing in the page or the program reads them.
declare global {
  interface Window {
    __tobrekLatency?: number[];
    __tobrekMarks?: number;
    __tobrekPending?: number;
    __tobrekPointerEvents?: number;
  }
}

const queue: number[] = [];

function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.matches('input, textarea, select') || target.isContentEditable;
}

function inGrid(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[role="grid"]') !== null;
}

export function isMeasured(e: KeyboardEvent): boolean {
  if (e.altKey || e.metaKey) return false;
  if (e.ctrlKey) {
    if (e.shiftKey) return e.code === 'KeyZ';
    return ['KeyZ', 'KeyY', 'KeyD', 'Delete'].includes(e.code);
  }
  if (e.shiftKey && e.key !== 'Tab') return false;
  if ((e.key === 'Enter' || e.key === 'Tab') && inGrid(e.target)) return true;
  return e.code === 'KeyH' && !inTextField(e.target);
}

export function installInstrumentation(): void {
  window.__tobrekLatency = [];
  window.__tobrekPointerEvents = 0;
  window.__tobrekMarks = 0;
  window.__tobrekPending = 0;
  queue.length = 0;
  const count = () => (window.__tobrekPointerEvents = (window.__tobrekPointerEvents ?? 0) + 1);
  window.addEventListener('pointerdown', count, true);
  window.addEventListener('mousedown', count, true);
  window.addEventListener(
    'click',
    (e) => {
      if (e.detail !== 0) count();
    },
    true,
  );
  window.addEventListener(
    'keydown',
    (e) => {
      if (!isMeasured(e)) return;
      queue.push(e.timeStamp);
      window.__tobrekMarks = (window.__tobrekMarks ?? 0) + 1;
      window.__tobrekPending = queue.length;
    },
    true,
  );
}

export function completeMeasuredInput(): void {
  const stamp = queue.shift();
  window.__tobrekPending = queue.length;
  if (stamp === undefined) return;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      (window.__tobrekLatency ??= []).push(performance.now() - stamp);
    }),
  );
}
