import { DirectionProvider } from '@radix-ui/react-direction';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { PaneLayout, type Pane } from './PaneLayout';

const panes: Pane[] = [
  { id: 'list', label: 'Liste', content: 'a' },
  { id: 'detail', label: 'Détail', content: 'b' },
];

// The row is 600 pixels wide, whatever jsdom lays out.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const box = { x: 0, y: 0, top: 0, left: 0, width: 600, height: 500, right: 600, bottom: 500 };
    return { ...box, toJSON: () => box } as DOMRect;
  });
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const stored = (key: string) => localStorage.getItem(`tobrek:${key}`);
const flush = () => act(async () => undefined);

function layout(dir: 'ltr' | 'rtl' = 'ltr', extra: Partial<Parameters<typeof PaneLayout>[0]> = {}) {
  return render(
    <DirectionProvider dir={dir}>
      <PaneLayout id="customers" panes={panes} {...extra} />
    </DirectionProvider>,
  );
}

const grow = () => [...document.querySelectorAll<HTMLElement>('.pane')].map((p) => Number(p.style.flexGrow));

// jsdom has no PointerEvent: a mouse event of the pointer's type carries the
// coordinates the layout reads.
function pointer(target: Element, type: string, clientX: number, clientY = 0) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY, button: 0 });
  Object.defineProperty(event, 'pointerId', { value: 1 });
  fireEvent(target, event);
}

describe('the pane layout', () => {
  it('a drag of 250 px in a 600 px row moves only 180 px, and is stored once on release', async () => {
    layout();
    await flush();
    const divider = screen.getByRole('separator', { name: 'Détail' });
    pointer(divider, 'pointerdown', 300);
    pointer(divider, 'pointermove', 450);
    pointer(divider, 'pointermove', 550);
    expect(stored('layout:customers')).toBeNull();
    pointer(divider, 'pointerup', 550);
    const saved = JSON.parse(stored('layout:customers')!) as number[];
    expect(saved[0]).toBeCloseTo(1.6, 9);
    expect(saved[1]).toBeCloseTo(0.4, 9);
    expect(grow()[0]).toBeCloseTo(1.6, 9);
    expect(divider.getAttribute('aria-valuenow')).toBe('80');
  });

  it.each([
    ['ltr', 'ArrowRight', 'grows'],
    ['ltr', 'ArrowLeft', 'narrows'],
    ['rtl', 'ArrowRight', 'narrows'],
    ['rtl', 'ArrowLeft', 'grows'],
  ] as const)('in %s, %s: the first pane %s by 16 px, stored at once', async (dir, key, way) => {
    layout(dir);
    await flush();
    fireEvent.keyDown(screen.getByRole('separator'), { key });
    const expected = way === 'grows' ? 1 + 16 / 300 : 1 - 16 / 300;
    expect(grow()[0]).toBeCloseTo(expected, 9);
    expect(JSON.parse(stored('layout:customers')!)[0]).toBeCloseTo(expected, 9);
  });

  it('in right to left, a drag follows the pointer', async () => {
    layout('rtl');
    await flush();
    const divider = screen.getByRole('separator');
    // The first pane is on the right: moving the pointer right narrows it.
    pointer(divider, 'pointerdown', 300);
    pointer(divider, 'pointermove', 330);
    pointer(divider, 'pointerup', 330);
    expect(grow()[0]).toBeCloseTo(0.9, 9);
  });

  it.each([
    ['weights of the right count', '[3,1]', [3, 1]],
    ['weights of the wrong count are ignored', '[1,2,3]', [1, 1]],
    ['weights with a 0 are ignored', '[0,2]', [1, 1]],
  ])('%s', async (_name, text, expected) => {
    localStorage.setItem('tobrek:layout:customers:manual', text);
    layout('ltr', { variant: 'manual' });
    await flush();
    expect(grow()).toEqual(expected);
  });

  it('End on the bottom divider stores "0.7", and Up from there stays at 0.7', async () => {
    layout('ltr', { bottom: 'résultats', bottomResizable: true });
    await flush();
    const divider = screen.getByRole('separator', { name: 'Redimensionner Résultats' });
    expect(divider.getAttribute('aria-valuenow')).toBe('40');
    fireEvent.keyDown(divider, { key: 'End' });
    expect(stored('layout:customers:bottom')).toBe('0.7');
    fireEvent.keyDown(divider, { key: 'ArrowUp' });
    expect(stored('layout:customers:bottom')).toBe('0.7');
    expect(divider.getAttribute('aria-valuenow')).toBe('70');
    fireEvent.keyDown(divider, { key: 'Home' });
    fireEvent.keyDown(divider, { key: 'ArrowUp' });
    expect(stored('layout:customers:bottom')).toBe('0.15');
    expect(screen.getByRole('region', { name: 'Résultats' }).style.blockSize).toBe('15%');
  });

  it('reads a stored bottom fraction only within its bounds', async () => {
    localStorage.setItem('tobrek:layout:customers:bottom', '0.55');
    layout('ltr', { bottom: 'r', bottomResizable: true });
    await flush();
    expect(screen.getByRole('separator', { name: /Résultats/ }).getAttribute('aria-valuenow')).toBe('55');
    cleanup();
    localStorage.setItem('tobrek:layout:customers:bottom', '0.9');
    layout('ltr', { bottom: 'r', bottomResizable: true });
    await flush();
    expect(screen.getByRole('separator', { name: /Résultats/ }).getAttribute('aria-valuenow')).toBe('40');
  });

  it('marks every pane for F6, named by its label, focusable by program only', () => {
    layout('ltr', { bottom: 'r', bottomLabel: 'Rapport' });
    const names = [...document.querySelectorAll('[data-pane]')].map((p) => [p.getAttribute('aria-label'), p.getAttribute('tabindex')]);
    expect(names).toEqual([
      ['Liste', '-1'],
      ['Détail', '-1'],
      ['Rapport', '-1'],
    ]);
    // Without a resizable bottom there is no stored height and no divider for it.
    expect(screen.getAllByRole('separator')).toHaveLength(1);
  });
});
