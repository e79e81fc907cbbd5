import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExportRow, PackView } from '../../client/documents';
import { settle, type FakeShell } from '../../testing/fakeShell';
import { setUpScreenShell, startScreen, tearDownScreenShell } from '../../testing/screenShell';
import { fileName, previewZoom, toggled } from './logic';

vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
beforeEach(() => {
  shell = setUpScreenShell();
});
afterEach(() => tearDownScreenShell(shell));

const pending = (command: string) => shell.calls.filter((c) => c.command === command);
const last = (command: string) => pending(command).at(-1)!;

const row = (id: number, over: Partial<ExportRow> = {}): ExportRow => ({
  id,
  projectId: 7,
  projectName: 'Villa Atlas',
  customerName: 'Atelier Nord',
  planId: 3,
  documents: ['cut_list', 'glass'],
  language: 'ar',
  path: `/data/exports/file ${id}.pdf`,
  createdAt: '2025-03-01 08:15',
  missing: false,
  ...over,
});

const pack = (language: 'fr' | 'ar' | 'en', documents: PackView['documents']): PackView => ({
  language,
  documents,
  header: {
    customer: 'Atelier Nord',
    project: 'Villa Atlas',
    reference: null,
    planId: 3,
    released: true,
    releasedAt: '2025-03-01 08:15',
    printedAt: '2025-03-01 08:20',
    unvalidated: false,
    exampleData: false,
    systems: [],
    engineVersion: '0.1.0',
    optimizerVersion: '0.2.0',
    outOfDate: false,
    settings: { kerf: '3', startTrim: '10', endTrim: '0', minOffcut: '300' },
  },
  cover: { excluded: [], refused: [] },
  cutList: null,
  bars: null,
  glass: documents.includes('glass') ? { rows: [], totals: [] } : null,
  accessories: null,
  constructions: null,
});

const box = (name: string) => screen.getByRole('checkbox', { name });
const exportButton = () => screen.getByRole('button', { name: 'Export PDF' });

describe('the rules of the choices', () => {
  it('keeps the fixed order whatever the clicks, names files by their last part and fits the paper to its frame', () => {
    const order = ['a', 'b', 'c'] as const;
    expect(toggled(order, ['c'], 'a')).toEqual(['a', 'c']);
    expect(toggled(order, ['a', 'c'], 'a')).toEqual(['c']);
    expect(['/x/y/a b.pdf', 'C:\\x\\a.pdf', 'a.pdf'].map(fileName)).toEqual(['a b.pdf', 'a.pdf', 'a.pdf']);
    expect([2000, 712, 372, 100].map(previewZoom)).toEqual([1, 1, 0.5, 0.2]);
  });
});

describe("a project's documents", () => {
  it('starts with every document, the PDF and the page language, and keeps the fixed order when a box comes back', async () => {
    await startScreen('#/projects/7/documents');
    expect(last('ws_pack_view').args).toEqual({ project: 7, documents: ['cut_list', 'bars', 'glass', 'accessories', 'constructions'], language: 'en' });
    expect(last('doc_list').args).toEqual({ project: 7 });
    fireEvent.click(box('Glass list'));
    await act(settle);
    fireEvent.click(box('Cut list'));
    await act(settle);
    fireEvent.click(box('Glass list'));
    await act(settle);
    expect(last('ws_pack_view').args!.documents).toEqual(['bars', 'glass', 'accessories', 'constructions']);
  });

  it('asks nothing with no document chosen, and says so', async () => {
    await startScreen('#/projects/7/documents');
    for (const name of ['Cut list', 'Bar diagrams', 'Glass list', 'Accessory list']) fireEvent.click(box(name));
    await act(settle);
    const asked = pending('ws_pack_view').length;
    fireEvent.click(box('Construction sheet'));
    await act(settle);
    expect(pending('ws_pack_view')).toHaveLength(asked);
    expect(screen.getByText('Choose at least one document.')).toBeTruthy();
    expect(exportButton().hasAttribute('disabled')).toBe(true);
  });

  it('shows only the latest choice: an Arabic preview that comes after a French one was asked is kept, the late French one dropped', async () => {
    await startScreen('#/projects/7/documents');
    const english = last('ws_pack_view');
    fireEvent.click(screen.getByRole('radio', { name: 'العربية' }));
    await act(settle);
    const arabic = last('ws_pack_view');
    expect(arabic.args!.language).toBe('ar');
    arabic.answer(pack('ar', ['glass']));
    await act(settle);
    english.answer(pack('en', ['glass']));
    await act(settle);
    expect(screen.getByTestId('pack-document').getAttribute('lang')).toBe('ar');
    // The page itself still speaks English.
    expect(document.documentElement.lang).toBe('en');
  });

  it('without a plan, points to the cutting screen and keeps the export off', async () => {
    await startScreen('#/projects/7/documents');
    last('ws_pack_view').fail({ code: 'E_NO_PLAN', params: {} });
    await act(settle);
    const link = screen.getByRole('link', { name: 'Open cutting' });
    expect(link.getAttribute('data-to')).toBe('#/projects/7/cutting');
    expect(exportButton().hasAttribute('disabled')).toBe(true);
    expect(document.querySelector('.documents-paper')!.textContent).toBe('');
  });

  it('exports the PDF, names the file in a toast and lists it on top; a failed export says why', async () => {
    await startScreen('#/projects/7/documents');
    last('ws_pack_view').answer(pack('en', ['glass']));
    last('doc_list').answer([]);
    await act(settle);
    fireEvent.click(exportButton());
    await act(settle);
    expect(last('doc_export').args).toEqual({ project: 7, documents: ['cut_list', 'bars', 'glass', 'accessories', 'constructions'], language: 'en' });
    last('doc_export').answer(row(9, { path: '/data/exports/Villa (2).pdf' }));
    await act(settle);
    expect(screen.getByText('PDF saved: \u2066Villa (2).pdf\u2069')).toBeTruthy();
    last('doc_list').answer([row(9, { path: '/data/exports/Villa (2).pdf' })]);
    await act(settle);
    expect(screen.getByText('Villa (2).pdf')).toBeTruthy();

    fireEvent.click(exportButton());
    await act(settle);
    last('doc_export').fail({ code: 'E_PRINT_FAILED', params: { reason: 'pack missing or malformed' } });
    await act(settle);
    expect(screen.getByRole('alert').textContent).toContain('Could not export: The PDF could not be created: pack missing or malformed');
    expect(exportButton().hasAttribute('disabled')).toBe(false);
  });

  it('exports the chosen lists as CSV, the supplier order among them, and counts the files', async () => {
    await startScreen('#/projects/7/documents');
    fireEvent.click(screen.getByRole('radio', { name: 'CSV' }));
    fireEvent.click(box('Glass list'));
    fireEvent.click(box('Supplier order'));
    fireEvent.click(box('Supplier order'));
    await act(settle);
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await act(settle);
    expect(last('doc_export_csv').args).toEqual({ project: 7, lists: ['cut_list', 'accessories', 'order'], language: 'en' });
    last('doc_export_csv').answer([row(1), row(2)]);
    await act(settle);
    expect(screen.getByText('CSV files saved: \u20662\u2069')).toBeTruthy();
  });
});

describe('the exported files', () => {
  it('lists every file with its project; a missing one can only be removed, and the list is read again', async () => {
    await startScreen('#/documents');
    expect(last('doc_list').args).toEqual({ project: null });
    last('doc_list').answer([row(2), row(1, { missing: true })]);
    await act(settle);
    const panel = within(screen.getByRole('region', { name: 'Exported files' }));
    const items = panel.getAllByRole('listitem');
    expect(items[0].textContent).toContain('file 2.pdfAtelier Nord · Villa Atlas · Cut list, Glass list · العربية · Plan 3 · 2025-03-01 08:15');
    const missing = within(items[1]);
    expect(missing.getByText('File not found')).toBeTruthy();
    expect(missing.getByRole('button', { name: 'Open' }).hasAttribute('disabled')).toBe(true);
    expect(missing.getByRole('button', { name: 'Show in folder' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(missing.getByRole('button', { name: 'Remove from list' }));
    await act(settle);
    expect(last('doc_remove').args).toEqual({ id: 1 });
    last('doc_remove').answer(null);
    await act(settle);
    last('doc_list').answer([row(2)]);
    await act(settle);
    expect(panel.getAllByRole('listitem')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    await act(settle);
    last('doc_open').fail({ code: 'E_DOC_MISSING', params: {} });
    await act(settle);
    expect(screen.getByRole('alert').textContent).toMatch(/^Could not export: /);
    expect(pending('doc_list')).toHaveLength(3);
  });
});
