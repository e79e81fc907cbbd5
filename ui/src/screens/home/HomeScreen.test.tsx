import { screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SystemRow } from '../../client/workspace';
import type { FakeShell } from '../../testing/fakeShell';
import { setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;

beforeEach(() => {
  shell = setUpScreenShell();
  shell.auto('ws_projects', () => []);
  shell.auto('ws_get_cutting_settings', () => ({ missing: [] }));
});

afterEach(() => tearDownScreenShell(shell));

const system = (id: string, over: Partial<SystemRow>): SystemRow => ({
  id,
  name: id,
  supplier: '',
  bundled: false,
  latestRevision: null,
  hasDraft: true,
  published: false,
  ...over,
});
const EXAMPLE = system('example_system', { bundled: true, published: true, hasDraft: false, latestRevision: 1 });

describe("the home screen's catalogue line", () => {
  it.each([
    ['only the example', [EXAMPLE], true],
    ['a system in its first draft', [EXAMPLE, system('mine', {})], true],
    ['a published system', [EXAMPLE, system('mine', { published: true, latestRevision: 1 })], false],
  ])('with %s', async (_, rows, none) => {
    shell.auto('catalogue_systems', () => rows);
    await startScreen('#/');
    const group = screen.getByRole('heading', { name: 'Catalogue' }).parentElement!;
    expect(within(group).queryByText('No system defined yet.') !== null).toBe(none);
    expect(within(group).queryByRole('link', { name: 'Open the catalogue' }) !== null).toBe(!none);
  });
});
