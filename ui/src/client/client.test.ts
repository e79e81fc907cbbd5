import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, settle, type FakeShell } from '../testing/fakeShell';
import { callRead, callWrite, cancelOptimize, resetClient, startOptimize, useList, wsCatalogue, wsProjects, itemsList } from './client';
import { useFresh } from './fresh';

let shell: FakeShell;
beforeEach(() => {
  resetClient();
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  shell.remove();
});

// Writes and reads by number: w1 discards offcut 1, r2 reads the cut view
// of project 2; any other call by its command.
const write = (n: number) => callWrite('ws_stock_discard', { id: n });
const read = (n: number) => callRead('ws_cut_view', { project: n });
const nameOf = (c: FakeShell['calls'][number]) =>
  c.command === 'ws_stock_discard' ? `w${c.args?.id}` : c.command === 'ws_cut_view' ? `r${c.args?.project}` : c.command;
const sent = () => shell.calls.map(nameOf);
const find = (name: string) => shell.calls.find((c) => nameOf(c) === name)!;

describe('the write chain', () => {
  it('sends writes one after another; a failure reaches its caller and the next still goes', async () => {
    const results: string[] = [];
    write(1).then(() => results.push('w1 ok'));
    write(2).catch((e) => results.push('w2 ' + e));
    write(3).then(() => results.push('w3 ok'));
    await settle();
    expect(sent()).toEqual(['w1']);
    find('w1').answer(null);
    await settle();
    expect(sent()).toEqual(['w1', 'w2']);
    find('w2').fail({ code: 'E_NOT_FOUND', params: {} });
    await settle();
    expect(sent()).toEqual(['w1', 'w2', 'w3']);
    find('w3').answer(null);
    await settle();
    expect(results).toEqual(['w1 ok', 'w2 [object Object]', 'w3 ok']);
  });

  it('holds a read behind earlier writes, but never a write behind a read', async () => {
    void read(0);
    await settle();
    expect(sent()).toEqual(['r0']);
    void write(1);
    await settle();
    expect(sent()).toEqual(['r0', 'w1']);
    void read(1);
    void read(2);
    await settle();
    expect(sent()).toEqual(['r0', 'w1']);
    find('w1').answer(null);
    await settle();
    expect(sent()).toEqual(['r0', 'w1', 'r1', 'r2']);
    // Reads in flight do not hold a new write.
    void write(2);
    await settle();
    expect(sent()).toEqual(['r0', 'w1', 'r1', 'r2', 'w2']);
  });
});

describe('the optimisation gate', () => {
  it('sends the optimisation after earlier writes and its cancel right after it, not after its answer', async () => {
    void write(1);
    const run = startOptimize(5, true);
    const cancel = cancelOptimize(5);
    await settle();
    expect(sent()).toEqual(['w1']);
    find('w1').answer(null);
    await settle();
    expect(sent()).toEqual(['w1', 'ws_cut_optimize', 'ws_cut_cancel']);
    expect(find('ws_cut_optimize').args).toEqual({ project: 5, useOffcuts: true });
    expect(find('ws_cut_cancel').args).toEqual({ project: 5 });
    // A write issued while the optimisation runs does not wait for it.
    void write(2);
    await settle();
    expect(sent()).toContain('w2');
    find('ws_cut_optimize').fail({ code: 'E_CANCELLED', params: {} });
    await settle();
    shell.calls.find((c) => c.command === 'ws_cut_cancel')!.answer(null);
    await expect(run).rejects.toEqual({ code: 'E_CANCELLED', params: {} });
    await expect(cancel).resolves.toBeNull();
  });

  it('sends a cancel once, whatever becomes of its run', async () => {
    const run = startOptimize(7, false);
    const cancel = cancelOptimize(7);
    await settle();
    const cancels = () => shell.calls.filter((c) => c.command === 'ws_cut_cancel');
    expect(cancels()).toHaveLength(1);
    cancels()[0].answer(null);
    await settle();
    find('ws_cut_optimize').fail({ code: 'E_CANCELLED', params: {} });
    await settle();
    expect(cancels()).toHaveLength(1);
    await expect(cancel).resolves.toBeNull();
    await expect(run).rejects.toEqual({ code: 'E_CANCELLED', params: {} });
  });
});

describe('argument shapes', () => {
  it.each([
    ['ws_catalogue without a system sends no arguments', () => wsCatalogue(), undefined],
    ['ws_catalogue with a system', () => wsCatalogue('sys'), { system: 'sys' }],
    ['ws_projects for every customer', () => wsProjects(null), { customer: null }],
    ['items_list always with an empty filter', () => itemsList('fr'), { filter: {}, lang: 'fr' }],
  ])('%s', async (_, call, args) => {
    void call();
    await settle();
    expect(shell.calls[0].args).toEqual(args);
  });
});

describe('useList', () => {
  it('drops a late answer for a key that is no longer wanted', async () => {
    const { result, rerender } = renderHook(({ id }) => useList(() => callRead('ws_projects', { customer: id }), id), {
      initialProps: { id: 3 },
    });
    await act(settle);
    rerender({ id: 4 });
    await act(settle);
    const [for3, for4] = shell.calls;
    await act(async () => for3.answer([{ id: 'late' }]));
    expect(result.current.items).toEqual([]);
    expect(result.current.loaded).toBe(false);
    await act(async () => for4.answer([{ id: 'p4' }]));
    expect(result.current.items).toEqual([{ id: 'p4' }]);
    expect(result.current.loaded).toBe(true);
  });

  it('shows a failure as a message, keeps loaded once true, and stays empty outside the program', async () => {
    const { result, rerender } = renderHook(({ k }) => useList(() => callRead('ws_customers'), k), {
      initialProps: { k: 'a' },
    });
    await act(settle);
    await act(async () => shell.calls[0].fail('database error: disk I/O error'));
    expect(result.current.error).toBe('database error: disk I/O error');
    expect(result.current.loaded).toBe(true);
    rerender({ k: 'b' });
    await act(settle);
    expect(result.current.loaded).toBe(true);
    expect(result.current.error).toBeNull();

    shell.remove();
    const outside = renderHook(() => useList(() => callRead('ws_customers'), 'c'));
    await act(settle);
    expect(outside.result.current).toMatchObject({ items: [], loaded: false });
  });
});

describe('useFresh', () => {
  it('settles a call while it is wanted, never once its lane is renewed or the screen is gone', async () => {
    const { result, unmount } = renderHook(() => useFresh());
    const fresh = result.current;
    const seen: string[] = [];
    const answer = (v: string) => Promise.resolve(v);
    const stale = fresh(answer('old'), 'lane');
    void stale.then((v) => seen.push(v));
    const other = fresh(answer('other lane'), 'other');
    void other.then((v) => seen.push(v));
    fresh.renew('lane');
    void fresh(answer('new'), 'lane').then((v) => seen.push(v));
    void fresh(Promise.reject('refused'), 'lane').catch((e) => seen.push(e));
    await settle();
    expect(seen).toEqual(['other lane', 'new', 'refused']);
    // An edit's caller always hears back: the stale outcome says so.
    fresh.renew('lane');
    await expect(fresh.outcome(answer('x'), 'lane')).resolves.toEqual({ kind: 'answer', value: 'x' });
    const late = fresh.outcome(answer('y'), 'lane');
    fresh.renew('lane');
    await expect(late).resolves.toEqual({ kind: 'stale' });

    let after = false;
    const pending = fresh(answer('gone'));
    unmount();
    void pending.then(() => (after = true));
    await settle();
    expect(after).toBe(false);
    expect(fresh.shown()).toBe(false);
  });
});
