// Starts the real program for a browser test: headless, on a temporary data
// folder, its windows handed to this harness instead of a browser of its
// own. Pages opened here receive the same injected internals object (label,
// token, command call) as the program's own windows, so every call goes
// through the program's server, permissions and command switch.
//
// A test file takes `programForEachTest()`: one Chromium for the file and,
// for each test, the program started anew on a data folder of its own. The
// program has no way to forget its data while it runs, and none may be
// added for tests alone; its start is cheap (well under a second), while
// Chromium's is not, so only the program restarts.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Duplex } from 'node:stream';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';

const root = resolve(import.meta.dirname, '..', '..');

export type Program = {
  origin: string;
  dataDir: string;
  // A page of the program at a hash route ('' for the home screen), as the
  // window with this label (default "main"). `before` runs on the page's
  // document before any of the page's script does: to store, through the
  // program's commands, what the page reads as it starts (its preferences)
  // without loading the page twice.
  open: (route?: string, label?: string, before?: (page: Page) => Promise<unknown>) => Promise<Page>;
  // A document of the program's origin with the window's internals and
  // nothing of the page: to call the program's commands as a page does
  // (to prepare data) without starting a page.
  commands: (label?: string) => Promise<Page>;
  // What the program wrote on its standard error stream so far.
  stderr: () => string;
  // Ends the program as closing its window does, after closing its pages
  // (and the browser, when it launched its own); the program's exit code.
  // The data folder is removed unless it was given.
  stop: () => Promise<number | null>;
};

export type StartOptions = {
  // Window labels to hand out; "main" when not given.
  windows?: string[];
  // A data folder to keep (to start the program again on it).
  dataDir?: string;
  // Extra arguments for the program.
  args?: string[];
  // The folder the program is started in.
  cwd?: string;
  // Environment variables set for the program, after the display is taken
  // away (a test that sets one gives the program a desktop of its own).
  env?: Record<string, string>;
  // A browser to open the pages in, kept open on stop; when not given, the
  // program launches one of its own on its first page.
  browser?: Browser;
};

// Chromium starts its address bar's pop-up pages (two renderers) for every
// window, and each test page is a window of its own: they cost more CPU than
// the page under test, and the harness has no address bar. Only the last
// --disable-features given counts, so this one repeats what Playwright
// disables itself.
const disabledFeatures = [
  'AimEnabled',
  'AvoidCorsURLLoaderRestartOnRedirect',
  'AvoidUnnecessaryBeforeUnloadCheckSync',
  'DestroyProfileOnBrowserClose',
  'HttpsFirstBalancedModeAutoEnable',
  'HttpsUpgrades',
  'LensOverlay',
  'MediaRouter',
  'NetworkTimeServiceQuerying',
  'OptimizationHints',
  'PaintHolding',
  'PreconnectToSearch',
  'SuppressFullscreenFromUnfocusedView',
  'ThirdPartyStoragePartitioning',
  'WebUIOmniboxPopup',
  'WebUIOmniboxAimPopup',
  'WebUIOmniboxFullPopup',
];

// Debian's Chromium, kept off the network this machine does not have.
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--disable-features=${disabledFeatures.join(',')}`,
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
}

// Starting a page's renderer takes most of a second on a loaded machine, so
// each browser keeps one fresh page (in a context of its own, nothing loaded)
// ready for the next open, started while the test goes on.
const sparePages = new WeakMap<Browser, Promise<Page>>();

function freshPage(browser: Browser): Promise<Page> {
  const page = sparePages.get(browser) ?? browser.newPage();
  const next = browser.newPage();
  // The browser may close before the spare is taken.
  next.catch(() => undefined);
  sparePages.set(browser, next);
  return page;
}

export function programPath(): string {
  const build = process.env.TOBREK_BUILD_DIR ?? join(root, 'build');
  const path = process.env.TOBREK_PROGRAM ?? join(build, 'app', 'tobrek-cut');
  if (!existsSync(path)) throw new Error(`no program at ${path}: build it first (scripts/build)`);
  return path;
}

const startDeadline = 60_000;
// A loaded machine may take long to end the program after a long optimisation.
const stopDeadline = 60_000;

export async function startProgram(options: StartOptions = {}): Promise<Program> {
  const windows = options.windows ?? ['main'];
  const ownDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), 'tobrek-e2e-'));
  const env: Record<string, string | undefined> = { ...process.env, TOBREK_HARNESS_FD: '3', TOBREK_HARNESS_WINDOWS: windows.join(',') };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  Object.assign(env, options.env);
  const child = spawn(programPath(), ['--data-dir', dataDir, ...(options.args ?? [])], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    env,
    cwd: options.cwd,
  });
  let errors = '';
  child.stderr?.setEncoding('utf8').on('data', (text: string) => (errors += text));
  const exited = new Promise<number | null>((done) => child.once('exit', (code) => done(code)));
  const channel = child.stdio[3] as Duplex;

  const cleanUp = () => {
    if (ownDir) rmSync(dataDir, { recursive: true, force: true });
  };
  let handover: { origin: string; scripts: Record<string, string> };
  try {
    handover = await new Promise((ready, fail) => {
      let line = '';
      const timer = setTimeout(() => fail(new Error(`the program did not start in time\n${errors}`)), startDeadline);
      channel.setEncoding('utf8');
      channel.on('data', (text: string) => {
        line += text;
        const end = line.indexOf('\n');
        if (end < 0) return;
        clearTimeout(timer);
        try {
          ready(JSON.parse(line.slice(0, end)));
        } catch (e) {
          fail(e);
        }
      });
      void exited.then((code) => {
        clearTimeout(timer);
        fail(new Error(`the program ended with code ${code} before it was up\n${errors}`));
      });
    });
  } catch (e) {
    child.kill('SIGKILL');
    cleanUp();
    throw e;
  }

  let browser = options.browser;
  const ownBrowser = browser === undefined;
  const pages = new Set<Page>();
  const launch = async () => (browser ??= await launchChromium());

  const withInternals = async (label: string) => {
    const script = handover.scripts[label];
    if (script === undefined) throw new Error(`no window labelled ${label} was asked for`);
    // A context of its own per page: nothing the browser keeps for one
    // origin carries over to another page or program.
    const page = await freshPage(await launch());
    pages.add(page);
    page.once('close', () => pages.delete(page));
    await page.addInitScript({ content: script });
    return page;
  };

  return {
    origin: handover.origin,
    dataDir,
    stderr: () => errors,
    commands: async (label = 'main') => {
      const page = await withInternals(label);
      // Served by the browser itself: the program has no such document.
      const empty = `${handover.origin}/e2e-commands.html`;
      await page.route(empty, (r) => r.fulfill({ contentType: 'text/html; charset=utf-8', body: '<!doctype html><title></title>' }));
      await page.goto(empty);
      await page.unroute(empty);
      return page;
    },
    open: async (route = '', label = 'main', before) => {
      const page = await withInternals(label);
      let failed: unknown;
      if (before) {
        // The page's script is held back until `before` is done: the
        // document is there, with the window's internals, and nothing of
        // the page has run yet.
        const held = `${handover.origin}/assets/*.js`;
        await page.route(held, async (r) => {
          await before(page).catch((e: unknown) => (failed = e ?? new Error('failed before the page started')));
          await r.continue();
          await page.unroute(held);
        });
      }
      await page.goto(`${handover.origin}/index.html${route}`);
      if (failed !== undefined) throw failed;
      return page;
    },
    stop: async () => {
      if (ownBrowser) await browser?.close();
      else await Promise.all([...pages].map((page) => page.close()));
      channel.destroy();
      const timer = setTimeout(() => child.kill('SIGKILL'), stopDeadline);
      const code = await exited;
      clearTimeout(timer);
      cleanUp();
      return code;
    },
  };
}

// The program a test file's tests use, started anew for each test.
export type TestProgram = Omit<Program, 'stop'> & {
  // Ends the program and starts it again on the same data folder, as a
  // user closing and opening it does; `meanwhile` runs while it is stopped
  // (to change its files as another program would).
  restart: (meanwhile?: () => void) => Promise<void>;
};

export type ForEachTestOptions = Omit<StartOptions, 'dataDir' | 'browser' | 'cwd'> & {
  // What every test starts from, made once the program is up (on its fresh
  // data folder) through its own commands.
  prepare?: (program: TestProgram) => Promise<void>;
};

// One Chromium for the test file; for each test, the program on a data
// folder of its own, stopped after the test (which fails unless the
// program ends with code 0) and its folder removed. `keepData()`, called
// inside a describe block, keeps one program and folder through the tests
// of that block: a story told in steps, each test taking up the data the
// one before left.
export function programForEachTest(options: ForEachTestOptions = {}): TestProgram & { keepData: () => void } {
  const { prepare, ...start } = options;
  let browser: Browser | undefined;
  let current: Program | undefined;
  let dataDir = '';
  let keeping = 0;

  const up = async () => {
    current = await startProgram({ ...start, dataDir, browser });
  };
  const begin = async () => {
    dataDir = mkdtempSync(join(tmpdir(), 'tobrek-e2e-'));
    await up();
    if (prepare) await prepare(program);
  };
  const end = async () => {
    const running = current;
    current = undefined;
    try {
      if (running) expect(await running.stop(), `the program's exit code\n${running.stderr()}`).toBe(0);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  };
  const running = () => {
    if (!current) throw new Error('the program runs only inside a test');
    return current;
  };

  const program: TestProgram = {
    get origin() {
      return running().origin;
    },
    get dataDir() {
      return running().dataDir;
    },
    open: (route, label, before) => running().open(route, label, before),
    commands: (label) => running().commands(label),
    stderr: () => running().stderr(),
    restart: async (meanwhile) => {
      const code = await running().stop();
      current = undefined;
      expect(code, 'the exit code before the restart').toBe(0);
      meanwhile?.();
      await up();
    },
  };

  beforeAll(async () => {
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    if (!current) await begin();
  });
  afterEach(async () => {
    if (!keeping) await end();
  });
  return Object.assign(program, {
    keepData: () => {
      beforeAll(() => {
        keeping++;
      });
      afterAll(async () => {
        keeping--;
        await end();
      });
    },
  });
}
