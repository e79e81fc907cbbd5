// Serves a test page of the widgets, one that is not part of the program,
// under the same policy as the program's page (the bundle pinned by its
// hash), and starts Debian's Chromium through playwright-core. No browser is
// ever downloaded. The program's own page is tested through the real
// program instead (program.ts).
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import type { Browser } from 'playwright-core';
import { launchChromium } from './program';
import { build } from 'vite';

const root = resolve(import.meta.dirname, '..');

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
};

export type ServedPage = { origin: string; browser: Browser; close: () => Promise<void> };

// `entry`: the test page's HTML file, relative to the page folder; it is
// built alone and served at its own path.
export async function servePage(entry: string): Promise<ServedPage> {
  const outDir = mkdtempSync(join(tmpdir(), 'tobrek-page-'));
  await build({
    root,
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: resolve(root, entry) } },
  });
  const indexFile = join(outDir, entry);
  const index = readFileSync(indexFile, 'utf8');
  const bundle = /<script[^>]*\ssrc="([^"]+)"/.exec(index)?.[1] ?? '';
  const hash = createHash('sha256').update(readFileSync(join(outDir, bundle))).digest('base64');
  const policy =
    `default-src 'self'; script-src 'self' 'sha256-${hash}'; style-src 'self' 'unsafe-inline'; ` +
    "font-src 'self'; img-src 'self' data: blob:; connect-src 'self'";

  const server: Server = createServer((req, res) => {
    const path = normalize(decodeURIComponent((req.url ?? '/').split('?')[0]));
    let file = join(outDir, path);
    let body: Buffer;
    try {
      if (!file.startsWith(outDir)) throw new Error('outside');
      body = readFileSync(file);
    } catch {
      file = indexFile;
      body = readFileSync(file);
    }
    const type = types[extname(file)] ?? 'application/octet-stream';
    const headers: Record<string, string> = { 'Content-Type': type };
    if (type.startsWith('text/html')) headers['Content-Security-Policy'] = policy;
    res.writeHead(200, headers).end(body);
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address() as AddressInfo;

  const browser = await launchChromium();
  return {
    origin: `http://127.0.0.1:${port}`,
    browser,
    close: async () => {
      await browser.close();
      await new Promise((done) => server.close(done));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
