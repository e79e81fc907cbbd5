import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, settle, type FakeShell } from '../testing/fakeShell';
import { pageFor } from '../start';
import { documentProblem } from './documents';
import { pageRule } from '../documents/frame';
import { loadPrintFaces, resetPrintSignals } from './PrintPages';

let shell: FakeShell;
let fontsLoaded: () => void;

beforeEach(() => {
  resetPrintSignals();
  shell = installFakeShell('print-0');
  const ready = new Promise<void>((resolve) => (fontsLoaded = resolve));
  Object.defineProperty(document, 'fonts', { value: { ready }, configurable: true });
  delete window.__TOBREK_PACK__;
  delete window.__TOBREK_DOC__;
  delete window.__TOBREK_PRINT_ERROR__;
});

afterEach(() => {
  cleanup();
  shell.remove();
});

describe('print pages', () => {
  it('the test page signals print_ready once, only after the fonts, in French then Arabic', async () => {
    render(<>{pageFor('#/print')}</>);
    expect(screen.getByText('Fiche de débit')).toBeTruthy();
    expect(screen.getByText('ورقة القطع').closest('section')?.getAttribute('dir')).toBe('rtl');
    await act(settle);
    expect(shell.calls).toHaveLength(0);
    await act(async () => fontsLoaded());
    await act(settle);
    expect(shell.calls.map((c) => [c.command, c.args])).toEqual([['print_ready', undefined]]);
  });

  it('a missing document is reported once with its reason, in three languages', async () => {
    render(<>{pageFor('#/print/pack')}</>);
    await act(async () => fontsLoaded());
    await act(settle);
    expect(shell.calls.map((c) => [c.command, c.args])).toEqual([['print_ready', { error: 'pack missing or malformed' }]]);
    expect(window.__TOBREK_PRINT_ERROR__).toBe('pack missing or malformed');
    expect(screen.getByRole('alert').querySelectorAll('p')).toHaveLength(3);
  });

  it.each<[string, 'pack' | 'devis' | 'order', unknown, string | null]>([
    ['a quote in another language', 'devis', { language: 'de', lines: [], totals: {}, customer: {}, project: {} }, 'devis missing or malformed'],
    ['a whole quote', 'devis', { language: 'ar', lines: [], totals: {}, customer: {}, project: {} }, null],
    ['an order list whose suppliers is no list', 'order', { language: 'fr', order: { suppliers: {} } }, 'order list missing or malformed'],
    ['an order list', 'order', { language: 'en', order: { suppliers: [] } }, null],
    ['a pack with an empty header', 'pack', { header: '', documents: [], cover: {} }, 'pack missing or malformed'],
    ['a pack', 'pack', { header: {}, documents: [], cover: {} }, null],
  ])('document test: %s', (_, kind, doc, problem) => {
    expect(documentProblem(kind, doc)).toBe(problem);
  });

  // The page starts with this, before its first render; asked for at once,
  // the faces load beside the render.
  it.each([
    ['#/print/pack', 1],
    ['#/print', 1],
    ['#/home', 0],
  ])('page %s asks for every face as it starts: %i load each', (hash, loads) => {
    const faces = [0, 1, 2].map(() => ({ load: vi.fn(() => Promise.resolve()) }));
    const fonts = Object.getOwnPropertyDescriptor(document, 'fonts');
    Object.defineProperty(document, 'fonts', { value: { forEach: (f: (face: unknown) => void) => faces.forEach(f) }, configurable: true });
    try {
      loadPrintFaces(hash);
      for (const face of faces) expect(face.load).toHaveBeenCalledTimes(loads);
    } finally {
      if (fonts) Object.defineProperty(document, 'fonts', fonts);
      else delete (document as { fonts?: unknown }).fonts;
    }
  });

  it('numbers printed pages in the document language, without double quotes', () => {
    expect(pageRule('ar')).toBe('@page { @bottom-center { content: "صفحة " counter(page) " / " counter(pages); } }');
    expect(pageRule('fr', 'x ')).toContain('@page x { @bottom-center { content: "Page "');
  });
});
