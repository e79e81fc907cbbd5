import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { programForEachTest } from './program';

const program = programForEachTest({ windows: ['main', 'print-0', 'printer'] });

// Calls a command from inside the page, through the internals object the
// program injected, and gives back what the page's promise settled with.
async function call(page: Page, command: string, args?: unknown) {
  return page.evaluate(
    async ([command, args]) => {
      const shell = (window as unknown as {
        __TOBREK_INTERNALS__: { invoke: (c: string, a?: unknown) => Promise<unknown> };
      }).__TOBREK_INTERNALS__;
      try {
        return { ok: await shell.invoke(command as string, args) };
      } catch (error) {
        return { error };
      }
    },
    [command, args] as const,
  );
}

describe('the embedded page in the real program', () => {
  it('runs under the policy that pins its bundle, with its own fonts', async () => {
    const page = await program.open('');
    const refusals: string[] = [];
    page.on('console', (m) => {
      if (m.text().includes('Content Security Policy')) refusals.push(m.text());
    });
    await page.getByRole('navigation').waitFor();
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      await document.fonts.load('16px "IBM Plex Sans"');
      return document.fonts.check('16px "IBM Plex Sans"');
    });
    expect(fonts).toBe(true);
    expect(refusals).toEqual([]);
    await page.close();
  });

  it('the print sample signals print_ready once, after its fonts', async () => {
    const ready: string[] = [];
    let asked = 0;
    // Listened to before the page's script runs: the faces are asked for
    // as it starts, so the signal can leave while the page is still opening.
    const page = await program.open('#/print', 'print-0', async (p) => {
      p.on('request', (request) => {
        if (request.url().endsWith('/ipc/print_ready')) ++asked;
      });
      p.on('requestfinished', (request) => {
        if (request.url().endsWith('/ipc/print_ready')) ready.push(request.postData() ?? '');
      });
    });
    await page.getByText('ورقة القطع').waitFor();
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    await expect.poll(() => ready.length).toBe(1);
    // Whatever the fonts' arrival set off has run, and a frame was drawn
    // since: no second signal was sent.
    await page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => r(null)))));
    expect(asked).toBe(1);
    expect(ready).toEqual(['{}']);
    await page.close();
  });
});

describe('the key-value store from the page', () => {
  it('keeps texts by key, refuses the program-owned keys and bad arguments', async () => {
    const page = await program.open('');
    const cases: [string, unknown, unknown][] = [
      ['kv_get', { key: 'lastProject' }, { ok: null }],
      ['kv_set', { key: 'lastProject', value: '' }, { ok: null }],
      ['kv_get', { key: 'lastProject' }, { ok: '' }],
      ['kv_set', { key: 'lastProject', value: '12' }, { ok: null }],
      ['kv_set', { key: 'lastProject', value: '13' }, { ok: null }],
      ['kv_get', { key: 'lastProject' }, { ok: '13' }],
      ['kv_set', { key: 'devis:', value: 'x' }, { error: 'devis: is written by the app only' }],
      ['kv_set', { key: 'devis:seq:2026', value: '1' }, { error: 'devis:seq:2026 is written by the app only' }],
      ['kv_set', { key: 'devis', value: 'five' }, { ok: null }],
      ['kv_set', { key: 'DEVIS:x', value: 'upper' }, { ok: null }],
      ['kv_get', { key: 'DEVIS:x' }, { ok: 'upper' }],
      ['kv_set', { key: 'prefs' }, { error: 'invalid args `value` for command `kv_set`: command kv_set missing required key value' }],
      ['kv_get', { key: 'prefs' }, { ok: null }],
      ['kv_get', {}, { error: 'invalid args `key` for command `kv_get`: command kv_get missing required key key' }],
      ['kv_set', { key: 'layout:ws', value: '[1,2] \u0627\u0644\u0639\u0631\u0628\u064a\u0629' }, { ok: null }],
      ['kv_get', { key: 'layout:ws' }, { ok: '[1,2] \u0627\u0644\u0639\u0631\u0628\u064a\u0629' }],
      ['KV_GET', { key: 'x' }, { error: 'Command KV_GET not found' }],
      ['ws_customers', {}, { ok: [] }],
      ['print_ready', {}, { error: 'Command print_ready not allowed by ACL' }],
    ];
    for (const [command, args, expected] of cases) {
      expect(await call(page, command, args), `${command} ${JSON.stringify(args)}`).toEqual(expected);
    }
    await page.close();
  });

  it('refuses every command to print windows but print_ready, and all to other windows', async () => {
    const print = await program.open('', 'print-0');
    expect(await call(print, 'kv_set', { key: 'acl-probe', value: 'x' })).toEqual({
      error: 'Command kv_set not allowed by ACL',
    });
    expect(await call(print, 'kv_get', { key: 'acl-probe' })).toEqual({ error: 'Command kv_get not allowed by ACL' });
    expect(await call(print, 'print_ready', {})).toEqual({ ok: null });
    const other = await program.open('', 'printer');
    expect(await call(other, 'print_ready', {})).toEqual({ error: 'Command print_ready not allowed by ACL' });
    const main = await program.open('');
    expect(await call(main, 'kv_get', { key: 'acl-probe' })).toEqual({ ok: null });
    await Promise.all([print.close(), other.close(), main.close()]);
  });

  // A restart may take as long as a hook on a loaded machine.
  it('keeps what was stored when the program starts again on the same data folder', async () => {
    const page = await program.open('');
    expect(await call(page, 'kv_set', { key: 'prefs', value: '{"lang":"ar"}' })).toEqual({ ok: null });
    await program.restart();
    const again = await program.open('');
    expect(await call(again, 'kv_get', { key: 'prefs' })).toEqual({ ok: '{"lang":"ar"}' });
  }, 240_000);
});
