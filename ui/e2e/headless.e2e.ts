// The program started by hand with no display, as scripts/run does on a
// machine without one: it opens its own headless window, says so once on
// its output with its data folder, and Ctrl+C ends it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { programPath } from './program';

const dataDir = mkdtempSync(join(tmpdir(), 'tobrek-e2e-headless-'));

afterAll(() => rmSync(dataDir, { recursive: true, force: true }));

describe('the program with no display', () => {
  it('says once that it runs headless, where its data is, and ends on Ctrl+C', { timeout: 120_000 }, async () => {
    const env: Record<string, string | undefined> = { ...process.env };
    for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'TOBREK_HARNESS_FD', 'TOBREK_HARNESS_WINDOWS']) delete env[name];
    const child = spawn(programPath(), ['--data-dir', dataDir], { stdio: ['ignore', 'pipe', 'pipe'], env });
    let out = '';
    let errors = '';
    child.stderr.setEncoding('utf8').on('data', (text: string) => (errors += text));
    const exited = new Promise<number | null>((done) => child.once('exit', (code) => done(code)));
    const notice = `tobrek-cut: no display, so the window runs headless; data folder ${dataDir}; Ctrl+C ends the program\n`;
    await new Promise<void>((ready, fail) => {
      const timer = setTimeout(() => fail(new Error(`no notice in time; output: ${out}\n${errors}`)), 60_000);
      child.stdout.setEncoding('utf8').on('data', (text: string) => {
        out += text;
        if (out.includes(notice)) {
          clearTimeout(timer);
          ready();
        }
      });
      void exited.then((code) => {
        clearTimeout(timer);
        fail(new Error(`the program ended with code ${code}\n${errors}`));
      });
    });
    child.kill('SIGINT');
    expect(await exited).toBe(130);
    expect(out).toBe(notice);
  });
});
