// Panes side by side whose widths the user sets with the dividers between
// them (keyboard or pointer), and an optional results pane underneath. The
// page remembers the sizes per layout in the interface store.
import { useDirection } from '@radix-ui/react-direction';
import {
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
} from 'react';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { uiStore } from '../../client/uiStore';
import {
  BOTTOM_MAX,
  BOTTOM_MIN,
  BOTTOM_START,
  BOTTOM_STEP,
  KEY_STEP,
  MIN_PANE,
  clampBottom,
  moveDivider,
  parseBottom,
  parseWeights,
} from './paneMath';
import './panes.css';

export type Pane = { id: string; label: string; weight?: number; minSize?: number; content: ReactNode };

export type PaneLayoutProps = {
  id: string;
  variant?: string;
  panes: Pane[];
  bottom?: ReactNode;
  bottomLabel?: string;
  bottomResizable?: boolean;
  bottomCollapsed?: boolean;
  className?: string;
};

const ownWeights = (panes: Pane[]) => panes.map((p) => p.weight ?? 1);
const save = (key: string, text: string) => void uiStore.set(key, text).catch(() => undefined);

export function PaneLayout({
  id,
  variant,
  panes,
  bottom,
  bottomLabel,
  bottomResizable = false,
  bottomCollapsed = false,
  className,
}: PaneLayoutProps) {
  const { t } = useT();
  const rtl = useDirection() === 'rtl';
  const storageKey = variant ? `layout:${id}:${variant}` : `layout:${id}`;
  const bottomKey = `layout:${id}:bottom`;
  const [weights, setWeights] = useState(() => ownWeights(panes));
  const [fraction, setFraction] = useState(BOTTOM_START);
  const layoutRef = useRef<HTMLDivElement>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const panesRef = useRef(panes);
  panesRef.current = panes;
  const weightsRef = useRef(weights);
  weightsRef.current = weights;
  const mins = panes.map((p) => p.minSize ?? MIN_PANE);

  const fresh = useFresh();

  useEffect(() => {
    // The stored weights of another layout key or pane count are stale.
    fresh.renew('weights');
    const count = panesRef.current.length;
    setWeights(ownWeights(panesRef.current));
    fresh(uiStore.get(storageKey), 'weights')
      .then((text) => {
        const stored = parseWeights(text, count);
        if (stored) setWeights(stored);
      })
      .catch(() => undefined);
  }, [storageKey, panes.length, fresh]);

  useEffect(() => {
    if (!bottomResizable) return;
    fresh.renew('bottom');
    fresh(uiStore.get(bottomKey), 'bottom')
      .then((text) => {
        const stored = parseBottom(text);
        if (stored !== null) setFraction(stored);
      })
      .catch(() => undefined);
    // Read once, when the pane first shows as resizable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bottomResizable]);

  const rowWidth = () => rowRef.current?.getBoundingClientRect().width ?? 0;

  const setAndSaveWeights = (next: number[]) => {
    setWeights(next);
    save(storageKey, JSON.stringify(next));
  };

  const onDividerKey = (i: number) => (e: KeyboardEvent) => {
    if (e.key !== 'ArrowRight' && e.key !== 'ArrowLeft') return;
    e.preventDefault();
    // The divider follows the arrow: in right-to-left rows pane i is on the right.
    const toRight = e.key === 'ArrowRight';
    const d = (toRight !== rtl ? 1 : -1) * KEY_STEP;
    setAndSaveWeights(moveDivider(weightsRef.current, mins, i, d, rowWidth()));
  };

  const onDividerDown = (i: number) => (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const handle = e.currentTarget;
    handle.setPointerCapture?.(e.pointerId);
    const startX = e.clientX;
    const start = weightsRef.current;
    const width = rowWidth();
    let last = start;
    const move = (ev: globalThis.PointerEvent) => {
      const d = (ev.clientX - startX) * (rtl ? -1 : 1);
      last = moveDivider(start, mins, i, d, width);
      setWeights(last);
    };
    const up = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      handle.removeEventListener('pointercancel', up);
      save(storageKey, JSON.stringify(last));
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
    handle.addEventListener('pointercancel', up);
  };

  const setAndSaveFraction = (next: number) => {
    const value = clampBottom(next);
    setFraction(value);
    save(bottomKey, String(value));
  };

  const onBottomKey = (e: KeyboardEvent) => {
    const steps: Record<string, number> = {
      ArrowUp: fraction + BOTTOM_STEP,
      ArrowDown: fraction - BOTTOM_STEP,
      Home: BOTTOM_MIN,
      End: BOTTOM_MAX,
    };
    if (!(e.key in steps)) return;
    e.preventDefault();
    setAndSaveFraction(steps[e.key]);
  };

  const onBottomDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || !layoutRef.current) return;
    e.preventDefault();
    const handle = e.currentTarget;
    handle.setPointerCapture?.(e.pointerId);
    const box = layoutRef.current.getBoundingClientRect();
    let last = fraction;
    const at = (y: number) => clampBottom(box.height > 0 ? (box.bottom - y) / box.height : fraction);
    const move = (ev: globalThis.PointerEvent) => {
      last = at(ev.clientY);
      setFraction(last);
    };
    const up = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      handle.removeEventListener('pointercancel', up);
      setAndSaveFraction(last);
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
    handle.addEventListener('pointercancel', up);
  };

  const resultsLabel = bottomLabel ?? t('shell.results');
  const sized = bottom !== undefined && bottomResizable && !bottomCollapsed;
  const bottomClass = ['pane-bottom', sized ? 'sized' : bottomCollapsed ? 'collapsed' : 'stretchable'].join(' ');

  return (
    <div ref={layoutRef} className={`pane-layout ${className ?? ''}`}>
      <div ref={rowRef} className="pane-row">
        {panes.map((pane, i) => (
          <PaneWithDivider
            key={pane.id}
            pane={pane}
            weight={weights[i] ?? 1}
            divider={
              i + 1 < panes.length ? (
                <div
                  role="separator"
                  aria-orientation="vertical"
                  aria-label={panes[i + 1].label}
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={Math.round((100 * weights[i]) / (weights[i] + weights[i + 1]))}
                  tabIndex={0}
                  className="pane-divider vertical"
                  onKeyDown={onDividerKey(i)}
                  onPointerDown={onDividerDown(i)}
                />
              ) : null
            }
          />
        ))}
      </div>
      {bottom !== undefined && (
        <>
          {sized && (
            <div
              role="separator"
              aria-orientation="horizontal"
              aria-label={t('shell.resizeBottom', { name: resultsLabel })}
              aria-valuemin={10}
              aria-valuemax={70}
              aria-valuenow={Math.round(fraction * 100)}
              tabIndex={0}
              className="pane-divider horizontal"
              onKeyDown={onBottomKey}
              onPointerDown={onBottomDown}
            />
          )}
          <section
            data-pane
            tabIndex={-1}
            aria-label={resultsLabel}
            className={bottomClass}
            style={sized ? { blockSize: `${fraction * 100}%` } : undefined}
          >
            {bottom}
          </section>
        </>
      )}
    </div>
  );
}

function PaneWithDivider({ pane, weight, divider }: { pane: Pane; weight: number; divider: ReactNode }) {
  return (
    <>
      <section
        data-pane
        tabIndex={-1}
        aria-label={pane.label}
        className="pane"
        style={{ flexGrow: weight, minInlineSize: pane.minSize ?? MIN_PANE }}
      >
        {pane.content}
      </section>
      {divider}
    </>
  );
}
