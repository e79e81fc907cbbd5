import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { pageFor } from '../../start';
import { setUpScreenShell, startScreen } from '../../testing/screenShell';
import { settle } from '../../testing/fakeShell';

vi.setConfig({ testTimeout: 30_000 });

// The heading of each section of the screen, with its level, in order.
const outline = () =>
  [...document.querySelectorAll('.settings-screen section > :is(h2, h3), .cutting-settings > h3')].map(
    (h) => `${h.tagName} ${h.textContent}`,
  );

describe('the settings screen', () => {
  afterEach(() => {
    cleanup();
    delete window.__TOBREK_INTERNALS__;
    setLanguage('fr');
    window.location.hash = '';
  });

  it('in the program shows its seven sections in order, the cutting and quote settings as parts of the workshop', async () => {
    setUpScreenShell();
    await startScreen('#/settings');
    expect(outline()).toEqual([
      'H2 Language and appearance',
      'H2 Workshop',
      'H3 Cutting',
      'H3 Devis',
      'H2 Finishes and colours',
      'H2 Backups',
      'H2 About',
    ]);
  });

  it('in a plain browser leaves out the sections that need the program', async () => {
    window.location.hash = '#/settings';
    render(<>{pageFor('#/settings')}</>);
    await act(settle);
    expect(outline()).toEqual(['H2 Langue et apparence', 'H2 Atelier', 'H3 Débit', 'H2 Sauvegardes', 'H2 À propos']);
  });
});
