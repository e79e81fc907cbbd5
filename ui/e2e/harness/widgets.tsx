// A test page that shows the shared widgets with scripted data, so browser
// tests and benchmarks can drive them in a real Chromium. The query chooses
// what shows: ?show=grid|empty|big|widgets and ?lang=fr|ar|en.
import { StrictMode, useCallback, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import '../../src/i18n';
import { PrefsProvider } from '../../src/shell/prefs';
import { DataGrid, type FocusRequest, type GridColumn } from '../../src/widgets/grid/DataGrid';
import { Toasts } from '../../src/widgets/Toasts';
import { Showcase } from './showcase';
import '../../src/styles.css';
import './harness.css';

type Line = { id: string; name: string; type: string; width: string; height: string; note: string; qty: string };

type Pending = { resolve: (failure: string | null) => void };

// What the tests read and steer.
const harness = {
  commits: [] as string[][],
  newRows: [] as string[],
  selected: [] as string[],
  activated: [] as string[],
  active: [] as (string | null)[],
  slow: false,
  slowNewRow: false,
  failWith: null as string | null,
  pending: [] as Pending[],
  pendingNewRow: [] as (() => void)[],
  release(failure: string | null = null) {
    this.pending.shift()?.resolve(failure);
  },
  releaseNewRow() {
    this.pendingNewRow.shift()?.();
  },
  mount: (_count: number) => 0,
  // Key press to focus moved, and key press to the next painted frame, in ms.
  moves: [] as { focus: number; frame: number }[],
};
Object.assign(window, { __harness: harness });

const typologies = [
  { id: 'T-PF', label: 'Porte-fenêtre' },
  { id: 'T-CF', label: 'Châssis fixe' },
  { id: 'T-FO', label: 'Fenêtre oscillo-battante' },
  { id: 'T-F2', label: 'Fenêtre 2 vantaux' },
];
const typologyLabel = (id: string) => typologies.find((t) => t.id === id)?.label ?? id;

const columns: GridColumn<Line>[] = [
  { id: 'name', header: 'Repère', cell: (r) => r.name, width: 120, edit: {} },
  {
    id: 'type',
    header: 'Typologie',
    cell: (r) => typologyLabel(r.type),
    edit: { kind: 'typology', options: typologies, text: (r) => typologyLabel(r.type) },
  },
  { id: 'width', header: 'Largeur', cell: (r) => r.width, width: 100, numeric: true, edit: {} },
  { id: 'height', header: 'Hauteur', cell: (r) => r.height, width: 100, numeric: true, edit: {} },
  { id: 'note', header: 'Note', cell: (r) => r.note },
  {
    id: 'qty',
    header: 'Qté',
    cell: (r) => r.qty,
    width: 70,
    numeric: true,
    edit: { locked: (r) => r.name === 'VERROU' },
  },
];

function makeLines(count: number): Line[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `L${i + 1}`,
    name: i === 2 ? 'VERROU' : `F${i + 1}`,
    type: typologies[i % typologies.length].id,
    width: String(1000 + 10 * i),
    height: String(1200 + 10 * i),
    note: i % 3 === 0 ? 'Oscillo-battant, poignée centrée' : '',
    qty: String(1 + (i % 4)),
  }));
}

function LinesGrid({ count, newRows }: { count: number; newRows: boolean }) {
  const [lines, setLines] = useState(() => makeLines(count));
  const [selected, setSelected] = useState<string | null>(null);
  const [request, setRequest] = useState<FocusRequest | null>(null);

  const onCommit = useCallback((key: string, columnId: string, value: string, how: string) => {
    harness.commits.push([key, columnId, value, how]);
    const apply = (failure: string | null) => {
      if (failure === null) {
        setLines((all) => all.map((l) => (l.id === key ? { ...l, [columnId]: value } : l)));
      }
      return failure;
    };
    if (!harness.slow) return Promise.resolve(apply(harness.failWith));
    return new Promise<string | null>((resolve) => {
      harness.pending.push({ resolve: (failure) => resolve(apply(failure)) });
    });
  }, []);

  const onNewRow = useCallback(async (takeTyped: () => string) => {
    if (harness.slowNewRow) await new Promise<void>((go) => harness.pendingNewRow.push(go));
    const id = `N${harness.newRows.length + 1}`;
    setLines((all) => [...all, { id, name: '', type: '', width: '', height: '', note: '', qty: '1' }]);
    const typed = takeTyped();
    harness.newRows.push(typed);
    setRequest((r) => ({ key: id, columnId: 'name', text: typed || undefined, n: (r?.n ?? 0) + 1 }));
  }, []);

  return (
    <DataGrid
      columns={columns}
      rows={lines}
      rowKey={(l) => l.id}
      label="Lignes"
      selectedKey={selected}
      onSelect={(key) => {
        harness.selected.push(key);
        setSelected(key);
      }}
      onActivate={(key) => harness.activated.push(key)}
      onCommit={onCommit}
      onNewRow={newRows ? onNewRow : undefined}
      focusRequest={request}
      onActiveChange={(key) => harness.active.push(key)}
      className="harness-grid"
    />
  );
}

function App({ show, count }: { show: string; count: number }) {
  const body = useMemo(() => {
    if (show === 'widgets') return <Showcase />;
    if (show === 'empty') {
      return (
        <>
          <button type="button">avant</button>
          <DataGrid columns={columns} rows={[]} rowKey={(l: Line) => l.id} label="Vide" />
        </>
      );
    }
    return <LinesGrid count={count} newRows={show !== 'big'} />;
  }, [show, count]);
  return <main className="harness">{body}</main>;
}

const params = new URLSearchParams(window.location.search);
// The page's own preferences choose the language and the direction.
localStorage.setItem('prefs', JSON.stringify({ lang: params.get('lang') ?? 'fr', theme: 'light', density: 'compact' }));
const show = params.get('show') ?? 'grid';
const root = createRoot(document.getElementById('root')!);

let drawn = 0;
function draw(count: number) {
  drawn += 1;
  flushSync(() =>
    root.render(
      <StrictMode>
        <PrefsProvider>
          <Toasts>
            <App key={drawn} show={show} count={count} />
          </Toasts>
        </PrefsProvider>
      </StrictMode>,
    ),
  );
}

// Draws the grid anew with `count` rows and gives the time the drawing took
// in milliseconds, up to the DOM being laid out.
harness.mount = (count: number) => {
  const start = performance.now();
  draw(count);
  void document.body.offsetHeight;
  return performance.now() - start;
};
draw(Number(params.get('rows') ?? (show === 'big' ? 500 : 5)));

let keyAt = 0;
window.addEventListener('keydown', (e) => (keyAt = e.timeStamp), true);
window.addEventListener('focusin', () => {
  if (!keyAt) return;
  const at = keyAt;
  keyAt = 0;
  const focus = performance.now() - at;
  requestAnimationFrame(() => setTimeout(() => harness.moves.push({ focus, frame: performance.now() - at })));
});
