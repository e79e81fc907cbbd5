import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';
import type { CutView, GroupSummary, Kpi, PlanMeta } from '../../client/cutting';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;

beforeEach(() => {
  shell = setUpScreenShell();
});

afterEach(() => tearDownScreenShell(shell));

const start = startScreen;

const pending = (command: string) => shell.calls.filter((c) => c.command === command);
const answer = async (command: string, value: unknown, index = 0) =>
  act(async () => {
    pending(command)[index].answer(value);
    await settle();
  });

const kpi = (over: Partial<Kpi> = {}): Kpi => ({
  newBars: [{ lengthMm: '6000', count: 2 }],
  newBarCount: 2,
  scrapMm: '812.5',
  yieldPct: '93.2',
  lowerBoundBars: 2,
  lowerBoundMm: '11000',
  gap: null,
  offcutsUsed: 0,
  offcutsProduced: 1,
  angled: true,
  ...over,
});

const group = (profile: string, over: Partial<GroupSummary> = {}): GroupSummary => ({
  profile,
  profileName: 'Frame ' + profile,
  colour: 'RAL 9016',
  quality: { kind: 'proven_best' },
  proven: true,
  refused: false,
  errors: [],
  consumed: [],
  produced: [],
  kpi: kpi(),
  ...over,
});

const plan = (over: Partial<PlanMeta> = {}): PlanMeta => ({
  id: 4,
  useOffcuts: true,
  createdAt: '2026-12-14T10:00:00+01:00',
  releasedAt: null,
  state: 'current',
  complete: true,
  groups: [group('AL-1')],
  excluded: [],
  duplicateCodes: [],
  kpi: kpi(),
  ...over,
});

const SETTINGS = { kerf: '3mm', startTrim: '0mm', endTrim: '0mm', minOffcut: '300mm', ready: true, missing: [] };

const view = (over: Partial<CutView> = {}): CutView => ({
  state: 'current',
  draft: plan(),
  released: null,
  settings: SETTINGS,
  offcutCaps: [],
  ...over,
});

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const ctrlEnter = () =>
  act(async () => {
    fireEvent.keyDown(window, { key: 'Enter', code: 'Enter', ctrlKey: true });
    await settle();
  });

describe('the cutting screen', () => {
  it('opens a plan of three groups with every group open and its bars asked, and one of four closed', async () => {
    await start('#/projects/7/cutting');
    expect(pending('ws_cut_view')[0].args).toEqual({ project: 7 });
    expect(screen.getByText('Loading the cutting plan...')).toBeTruthy();
    await answer('ws_cut_view', view({ draft: plan({ groups: [group('A'), group('B'), group('C', { refused: true, proven: false })] }) }));
    // The refused group is open but has no bars to ask for.
    expect(pending('ws_cut_bars').map((c) => c.args)).toEqual([
      { project: 7, group: 0 },
      { project: 7, group: 1 },
    ]);
    const toggles = screen.getAllByRole('button', { expanded: true });
    expect(toggles).toHaveLength(3);
    expect(toggles[2].textContent).toContain('Not cut');
    await answer('ws_cut_bars', { planId: 4, released: false, groups: [{ group: 1, profile: 'B', colour: '', bars: [] }] });
    // The answer for another group leaves group 0 with an empty list.
    expect(document.getElementById('cutting-g0')!.querySelector('.bar-diagram')).not.toBeNull();

    cleanup();
    await start('#/projects/8/cutting');
    await answer('ws_cut_view', view({ draft: plan({ groups: ['A', 'B', 'C', 'D'].map((p) => group(p)) }) }), 1);
    expect(screen.queryAllByRole('button', { expanded: true })).toHaveLength(0);
    expect(screen.getAllByRole('button', { expanded: false })).toHaveLength(4);
    expect(pending('ws_cut_bars')).toHaveLength(2);
  });

  it('optimises with Ctrl+Enter, cancels with Esc and shows nothing for the cancelled run', async () => {
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view({ state: 'none', draft: null }));
    expect(screen.getAllByText('Optimize to see the results.')).toHaveLength(2);

    // Esc with no run does nothing.
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
      await settle();
    });
    expect(pending('ws_cut_cancel')).toHaveLength(0);

    await ctrlEnter();
    expect(pending('ws_cut_optimize')[0].args).toEqual({ project: 7, useOffcuts: true });
    expect(button(/^Optimize/).getAttribute('aria-busy')).toBe('true');
    // A second Ctrl+Enter while it runs sends nothing.
    await ctrlEnter();
    expect(pending('ws_cut_optimize')).toHaveLength(1);
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
      await settle();
    });
    expect(pending('ws_cut_cancel')[0].args).toEqual({ project: 7 });
    await act(async () => {
      pending('ws_cut_cancel')[0].answer(null);
      pending('ws_cut_optimize')[0].fail({ code: 'E_CANCELLED', params: {} });
      await settle();
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(button(/^Optimize/).getAttribute('aria-busy')).toBeNull();
    expect(screen.queryByRole('button', { name: /Cancel optimizing/ })).toBeNull();

    // A failure with the optimiser's own text shows that text; a run ends with the new view and its caps.
    await ctrlEnter();
    await act(async () => {
      pending('ws_cut_optimize')[1].fail({ code: 'E_TOO_MANY_ITEMS', params: { limit: '20000' } });
      await settle();
    });
    expect(screen.getByRole('alert').textContent).toBe(
      'That did not work: The job has too many items (limit \u206620000\u2069). Split the project into smaller ones.',
    );
    await ctrlEnter();
    await answer(
      'ws_cut_optimize',
      view({ offcutCaps: [{ profile: 'AL-1', colour: 'RAL 9016', considered: 1000, total: 1500 }] }),
      2,
    );
    expect(screen.queryByRole('alert')).toBeNull();
    const results = screen.getByRole('region', { name: 'Results' });
    expect(results.textContent).toContain('1000 of 1500 stored offcuts considered (AL-1 RAL 9016).');
    expect(results.textContent).toContain('93.2 %');
    expect(results.textContent).toContain('6000 mm × 2');
    expect(results.textContent).toContain('Best possible under safe cutting rules');
    expect(results.textContent).toContain('Angled cuts are geometry-verified only');
  });

  it('keeps Ctrl+Enter off while a dialog is open and while the settings are missing', async () => {
    await start('#/projects/7/cutting');
    await answer(
      'ws_cut_view',
      view({ settings: { ...SETTINGS, kerf: null, minOffcut: null, ready: false, missing: ['kerf', 'min_offcut'] } }),
    );
    expect(screen.getByRole('alert').textContent).toContain('Not set yet: Kerf, Minimum offcut.');
    expect(button(/^Optimize/).disabled).toBe(true);
    await ctrlEnter();
    expect(pending('ws_cut_optimize')).toHaveLength(0);

    cleanup();
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view(), 1);
    await act(async () => {
      fireEvent.click(button('Send to workshop'));
      await settle();
    });
    expect(screen.getByRole('alertdialog', { name: 'Send this plan to the workshop?' })).toBeTruthy();
    await ctrlEnter();
    expect(pending('ws_cut_optimize')).toHaveLength(0);
  });

  it('releases after the confirmation and refuses release for duplicate codes or a plan already released', async () => {
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view({ draft: plan({ duplicateCodes: ['P1', 'P2'] }) }));
    await answer('ws_cut_bars', { planId: 4, released: false, groups: [] });
    expect(button('Send to workshop').disabled).toBe(true);
    expect(screen.getByRole('alert').textContent).toContain('Two rows share the position code P1, P2.');

    cleanup();
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view(), 1);
    await act(async () => {
      fireEvent.click(button('Send to workshop'));
      await settle();
    });
    await act(async () => {
      fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Send to workshop' }));
      await settle();
    });
    expect(pending('ws_cut_release')[0].args).toEqual({ project: 7 });
    const released = plan({ releasedAt: '2026-12-14T11:00:00+01:00' });
    await answer('ws_cut_release', view({ draft: null, released }));
    expect(button('Send to workshop').disabled).toBe(true);
    expect(button('Cancel release').disabled).toBe(false);
    expect(screen.getByRole('group', { name: 'Plan' }).textContent).toContain('Sent to workshop');

    await act(async () => {
      fireEvent.click(button('Cancel release'));
      await settle();
    });
    const dialog = screen.getByRole('alertdialog', { name: 'Cancel the release?' });
    const partText =
      'The leftovers this plan added to the stock are removed and the offcuts it used go back to the stock. This cannot be undone with Ctrl+Z.';
    const draftText = "The project's newer draft plan is removed too, and this plan becomes the draft again.";
    // With no newer draft, the dialog says nothing of one.
    expect(within(dialog).getByText(partText, { exact: true })).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel release' }));
      await settle();
    });
    await act(async () => {
      pending('ws_cut_cancel_release')[0].fail({ code: 'E_RELEASE_LOCKED', params: {} });
      await settle();
    });
    expect(screen.getByRole('alert').textContent).toMatch(/^That did not work: /);
    expect(button('Cancel release').disabled).toBe(false);

    // A draft made after the release is removed too, and the dialog says so.
    cleanup();
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view({ draft: plan(), released }), 2);
    await act(async () => {
      fireEvent.click(button('Cancel release'));
      await settle();
    });
    const withDraft = screen.getByRole('alertdialog', { name: 'Cancel the release?' });
    expect(within(withDraft).getByText(partText + ' ' + draftText, { exact: true })).toBeTruthy();
  });

  it.each([
    ['fr', 'Trait de scie3,5mm', '93,2 %', '812,5 mm', '592,75126'],
    ['ar', '3,5mm', '93,2 %', '812,5', '592,75126'],
  ])('shows the settings, indicators and bars with the decimal mark of %s', async (lang, kerf, yieldText, scrap, offcut) => {
    shell.auto('kv_get', (a) => (a!.key === 'prefs' ? `{"lang":"${lang}","theme":"light","density":"compact"}` : null));
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view({ settings: { ...SETTINGS, kerf: '3.5mm' } }));
    await answer('ws_cut_bars', {
      planId: 4,
      released: false,
      groups: [
        {
          group: 0,
          profile: 'AL-1',
          colour: 'RAL 9016',
          bars: [
            {
              number: 1,
              source: { kind: 'new', code: null },
              lengthUm: 6_000_000,
              lengthNm: '6000000000',
              lengthMm: '6000',
              segments: [{ kind: 'offcut', startUm: 0, lenUm: 6_000_000, startNm: '0', lenNm: '6000000000', lenMm: '592.75126', piece: null, offcut: { code: 'M1', provisional: true } }],
            },
          ],
        },
      ],
    });
    const text = screen.getByTestId('screen-cutting').textContent!;
    for (const shown of [kerf, yieldText, scrap, offcut]) expect(text).toContain(shown);
    expect(text).not.toMatch(/\d\.\d/);
  });

  it('retries the bars of a group that failed once it is closed and opened again', async () => {
    await start('#/projects/7/cutting');
    await answer('ws_cut_view', view());
    await act(async () => {
      pending('ws_cut_bars')[0].fail({ code: 'E_PLAN_CORRUPT', params: { plan: '4' } });
      await settle();
    });
    expect(screen.getByRole('alert').textContent).toContain('Could not load the bars:');
    const toggle = screen.getByRole('button', { expanded: true });
    await act(async () => {
      fireEvent.click(toggle);
      await settle();
    });
    await act(async () => {
      fireEvent.click(toggle);
      await settle();
    });
    expect(pending('ws_cut_bars')).toHaveLength(2);
  });
});
