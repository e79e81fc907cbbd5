// @vitest-environment node
// The page's folders stand in layers, bottom first; a file imports its own
// folder and the folders of lower layers, never a peer on its own layer or
// one above. The page's own modules also import one another in no circle.
// Test code (*.test.ts(x) and testing/) may import any folder; the page's
// code never imports testing/. A new folder takes its layer here.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const LAYERS: readonly (readonly string[])[] = [
  ['i18n'], // the texts and their lookup
  ['client'], // the command call, the program's records, small stored state
  ['widgets'], // controls, dialogs, grids, panes, toasts
  ['bars', 'drawing', 'items'], // shared pieces of several screens
  ['documents'], // the printed documents and their frame
  ['print'], // the print windows' pages
  ['shell'], // the frame: rail, toolbar, status bar, palette, routes, keys, preferences
  ['screens'], // one folder per screen; screens may use one another's parts
  ['.'], // main.tsx and start.tsx: the page put together
];

type Graph = Map<string, string[]>;

const folderOf = (file: string) => (file.includes('/') ? file.slice(0, file.indexOf('/')) : '.');
const isTest = (file: string) => /\.test\.tsx?$/.test(file) || folderOf(file) === 'testing';

// Each import of a file that breaks the order, as "from -> to".
function layerBreaks(graph: Graph): string[] {
  const rank = new Map(LAYERS.flatMap((folders, i) => folders.map((f) => [f, i] as const)));
  const found: string[] = [];
  for (const file of graph.keys()) {
    const folder = folderOf(file);
    if (folder !== 'testing' && !rank.has(folder)) found.push(`${file}: ${folder}/ has no layer`);
  }
  for (const [file, targets] of graph) {
    if (isTest(file)) continue;
    const from = folderOf(file);
    for (const target of targets) {
      const to = folderOf(target);
      if (to === from) continue;
      const ok = rank.has(from) && rank.has(to) && rank.get(to)! < rank.get(from)!;
      if (!ok) found.push(`${file} -> ${target}`);
    }
  }
  return [...new Set(found)];
}

// The circles of imports among the page's own modules, each once, as the
// files in import order starting from the smallest name.
function importCircles(graph: Graph): string[] {
  const code = new Map([...graph].filter(([f]) => !isTest(f)));
  const state = new Map<string, 'open' | 'done'>();
  const path: string[] = [];
  const circles = new Set<string>();
  const visit = (file: string) => {
    state.set(file, 'open');
    path.push(file);
    for (const next of code.get(file) ?? []) {
      if (!code.has(next)) continue;
      if (state.get(next) === 'open') {
        const circle = path.slice(path.indexOf(next));
        const start = circle.indexOf([...circle].sort()[0]);
        circles.add([...circle.slice(start), ...circle.slice(0, start)].join(' -> '));
      } else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, 'done');
  };
  for (const file of [...code.keys()].sort()) if (!state.has(file)) visit(file);
  return [...circles];
}

const SOURCE = dirname(fileURLToPath(import.meta.url));
const IMPORT = /(?:^|[\s;])(?:import|export)\s[^'";]*?from\s*['"](\.[^'"]+)['"]|(?:^|[\s;])import\s*\(?\s*['"](\.[^'"]+)['"]/g;

function pageGraph(): Graph {
  const files: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.(tsx?|css)$/.test(name)) files.push(relative(SOURCE, path));
    }
  };
  walk(SOURCE);
  const known = new Set(files);
  const resolve = (from: string, specifier: string) => {
    const base = normalize(join(dirname(from), specifier));
    return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((f) => known.has(f)) ?? base;
  };
  return new Map(
    files.map((file) => {
      const text = readFileSync(join(SOURCE, file), 'utf8');
      return [file, [...text.matchAll(IMPORT)].map((m) => resolve(file, m[1] ?? m[2]))];
    }),
  );
}

describe('the order of the page folders', () => {
  const graph = pageGraph();

  it('holds for every import of the page', () => {
    expect(graph.get('main.tsx')).toContain('start.tsx');
    expect(layerBreaks(graph)).toEqual([]);
  });

  it('leaves no circle of imports among the page modules', () => {
    expect(importCircles(graph)).toEqual([]);
  });

  it.each<[string, [string, string[]][], string[]]>([
    ['a lower folder is allowed', [['widgets/a.tsx', ['client/b.ts', 'i18n/index.ts', 'widgets/c.ts']]], []],
    ['a higher folder is refused', [['widgets/a.tsx', ['shell/prefs.tsx']]], ['widgets/a.tsx -> shell/prefs.tsx']],
    ['a peer folder is refused', [['items/a.tsx', ['bars/b.tsx']]], ['items/a.tsx -> bars/b.tsx']],
    ['the page put together may use any folder', [['start.tsx', ['screens/x/A.tsx', 'shell/B.tsx']]], []],
    ['a test may use any folder', [['client/a.test.ts', ['testing/fakeShell.ts', 'start.tsx']]], []],
    ['the page never imports test support', [['client/a.ts', ['testing/fakeShell.ts']]], ['client/a.ts -> testing/fakeShell.ts']],
    ['a folder without a layer is named', [['extra/a.ts', []]], ['extra/a.ts: extra/ has no layer']],
  ])('%s', (_, files, expected) => {
    expect(layerBreaks(new Map(files))).toEqual(expected);
  });

  it.each<[string, [string, string[]][], string[]]>([
    ['two modules that import each other', [['s/b.ts', ['s/a.ts']], ['s/a.ts', ['s/b.ts']], ['s/c.ts', ['s/a.ts']]], ['s/a.ts -> s/b.ts']],
    ['a longer circle, named once', [['c.ts', ['a.ts']], ['a.ts', ['b.ts']], ['b.ts', ['c.ts']]], ['a.ts -> b.ts -> c.ts']],
    ['no circle through a test', [['a.ts', ['a.test.ts']], ['a.test.ts', ['a.ts']]], []],
  ])('finds %s', (_, files, expected) => {
    expect(importCircles(new Map(files))).toEqual(expected);
  });
});
