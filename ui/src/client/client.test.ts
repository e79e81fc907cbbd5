import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, settle, type FakeShell } from '../testing/fakeShell';
import { callRead, callWrite, cancelOptimize, resetClient, startOptimize, useList, wsCatalogue, wsProjects, itemsList } from './client';

let shell: FakeShell;
beforeEach(() => {
  resetClient();
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  shell.remove();
});

const find = (command: string) => shell.calls.find((c) => c.command === command)!;

describe('the write chain', () => {
  it('sends writes one after another; a failure reaches its caller and the next still goes', async () => {
    const results: string[] = [];
    callWrite('w1').then(() => results.push('w1 ok'));
    callWrite('w2').catch((e) => results.push('w2 ' + e));
    callWrite('w3').then(() => results.push('w3 ok'));
    await settle();
    expect(shell.sent()).toEqual(['w1']);
    find('w1').answer(null);
    await settle();
    expect(shell.sent()).toEqual(['w1', 'w2']);
    find('w2').fail({ code: 'E_NOT_FOUND', params: {} });
    await settle();
    expect(shell.sent()).toEqual(['w1', 'w2', 'w3']);
    find('w3').answer(null);
    await settle();
    expect(results).toEqual(['w1 ok', 'w2 [object Object]', 'w3 ok']);
  });

  it('holds a read behind earlier writes, but never a write behind a read', async () => {
    void callRead('r0');
    await settle();
    expect(shell.sent()).toEqual(['r0']);
    void callWrite('w1');
    await settle();
    expect(shell.sent()).toEqual(['r0', 'w1']);
    void callRead('r1');
    void callRead('r2');
    await settle();
    expect(shell.sent()).toEqual(['r0', 'w1']);
    find('w1').answer(null);
    await settle();
    expect(shell.sent()).toEqual(['r0', 'w1', 'r1', 'r2']);
    // Reads in flight do not hold a new write.
    void callWrite('w2');
    await settle();
    expect(shell.sent()).toEqual(['r0', 'w1', 'r1', 'r2', 'w2']);
  });
});

describe('the optimisation gate', () => {
  it('sends the optimisation after earlier writes and its cancel right after it, not after its answer', async () => {
    void callWrite('w1');
    const run = startOptimize(5, true);
    const cancel = cancelOptimize(5);
    await settle();
    expect(shell.sent()).toEqual(['w1']);
    find('w1').answer(null);
    await settle();
    expect(shell.sent()).toEqual(['w1', 'ws_cut_optimize', 'ws_cut_cancel']);
    expect(find('ws_cut_optimize').args).toEqual({ project: 5, useOffcuts: true });
    expect(find('ws_cut_cancel').args).toEqual({ project: 5 });
    // A write issued while the optimisation runs does not wait for it.
    void callWrite('w2');
    await settle();
    expect(shell.sent()).toContain('w2');
    find('ws_cut_optimize').fail({ code: 'E_CANCELLED', params: {} });
    await settle();
    shell.calls.find((c) => c.command === 'ws_cut_cancel')!.answer(null);
    await expect(run).rejects.toEqual({ code: 'E_CANCELLED', params: {} });
    await expect(cancel).resolves.toBeNull();
  });

  it('sends the cancel again while its run is unanswered, in case it overtook the run on the way', async () => {
    void startOptimize(7, false);
    const cancel = cancelOptimize(7);
    await settle();
    const cancels = () => shell.calls.filter((c) => c.command === 'ws_cut_cancel');
    expect(cancels()).toHaveLength(1);
    cancels()[0].answer(null);
    await settle();
    expect(cancels()).toHaveLength(2);
    // The run ends: no further cancel.
    find('ws_cut_optimize').fail({ code: 'E_CANCELLED', params: {} });
    await settle();
    cancels()[1].answer(null);
    await settle();
    expect(cancels()).toHaveLength(2);
    await expect(cancel).resolves.toBeNull();
  });

  it('never repeats a cancel once a newer run of the project has started', async () => {
    void startOptimize(7, false);
    const cancel = cancelOptimize(7);
    await settle();
    void startOptimize(7, false);
    await settle();
    shell.calls.find((c) => c.command === 'ws_cut_cancel')!.answer(null);
    await settle();
    expect(shell.calls.filter((c) => c.command === 'ws_cut_cancel')).toHaveLength(1);
    await expect(cancel).resolves.toBeNull();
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
