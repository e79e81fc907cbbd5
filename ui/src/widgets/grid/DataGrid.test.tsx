import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { DataGrid, type FocusRequest, type GridColumn } from './DataGrid';

type Row = { id: string; name: string; width: string };
const rows: Row[] = [
  { id: 'a', name: 'F1', width: '1000' },
  { id: 'b', name: 'F2', width: '1100' },
];
const columns: GridColumn<Row>[] = [
  { id: 'name', header: 'Repère', cell: (r) => r.name, edit: {} },
  { id: 'width', header: 'Largeur', cell: (r) => r.width, numeric: true, edit: {} },
];

afterEach(cleanup);

function grid(extra: Partial<Parameters<typeof DataGrid<Row>>[0]> = {}) {
  const onCommit = vi.fn(async () => null);
  const view = render(
    <DataGrid columns={columns} rows={rows} rowKey={(r) => r.id} label="Lignes" onCommit={onCommit} {...extra} />,
  );
  return { onCommit, ...view };
}

describe('the data grid', () => {
  it('is a grid counting its header, with one focusable cell and the new-row line in the user language', () => {
    grid({ onNewRow: async () => undefined });
    const table = screen.getByRole('grid', { name: 'Lignes' });
    expect(table.getAttribute('aria-rowcount')).toBe('4');
    expect(table.getAttribute('tabindex')).toBeNull();
    expect(document.querySelectorAll('[tabindex="0"]')).toHaveLength(1);
    expect(screen.getAllByRole('columnheader').map((h) => h.getAttribute('title'))).toEqual(['Repère', 'Largeur']);
    expect(screen.getByText('Nouvelle ligne')).toBeTruthy();
  });

  // Text typed while a new row was being made goes in after the caret; with
  // nothing typed, the row's own text is there to be typed over or kept.
  it.each([
    ['12', '12', 2],
    ['', '1100', 0],
  ])('opens the editor where the screen asks, given %j', async (typed, shown, selectionStart) => {
    const { rerender, onCommit } = grid();
    const request: FocusRequest = { key: 'b', columnId: 'width', text: typed, n: 1 };
    rerender(
      <DataGrid columns={columns} rows={rows} rowKey={(r) => r.id} label="Lignes" onCommit={onCommit} focusRequest={request} />,
    );
    await act(async () => undefined);
    const input = screen.getByRole('textbox', { name: 'Largeur' }) as HTMLInputElement;
    expect([input.value, input.selectionStart, input.selectionEnd]).toEqual([shown, selectionStart, shown.length]);
    expect(document.activeElement).toBe(input);
    expect(input.dir).toBe('ltr');
    fireEvent.blur(input);
    await act(async () => undefined);
    expect(onCommit.mock.calls.length).toBe(typed === '' ? 0 : 1);
  });

  it('tells the screen each time the active row changes', async () => {
    const onActiveChange = vi.fn();
    grid({ onActiveChange });
    await act(async () => undefined);
    const cell = document.querySelector('[data-r="0"][data-c="1"]') as HTMLElement;
    act(() => cell.focus());
    fireEvent.keyDown(cell, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(onActiveChange.mock.calls).toEqual([['a'], ['b']]);
  });

  it('commits changed text with "blur" when it goes away, but not unchanged text', async () => {
    for (const [typed, sent] of [
      ['7', true],
      ['', false],
    ] as const) {
      const { onCommit, unmount } = grid();
      const cell = document.querySelector('[data-r="0"][data-c="0"]') as HTMLElement;
      act(() => cell.focus());
      fireEvent.keyDown(cell, { key: 'F2' });
      const input = screen.getByRole('textbox', { name: 'Repère' });
      if (typed) fireEvent.change(input, { target: { value: `F1${typed}` } });
      unmount();
      expect(onCommit.mock.calls).toEqual(sent ? [['a', 'name', 'F17', 'blur']] : []);
    }
  });

  it('keeps the cursor and what is typed next with the row it moved to, when the rows above leave after a commit', async () => {
    const three: Row[] = [...rows, { id: 'c', name: 'F3', width: '1200' }];
    const { onCommit, rerender } = grid({ rows: three });
    const draw = (list: Row[]) =>
      rerender(<DataGrid columns={columns} rows={list} rowKey={(r) => r.id} label="Lignes" onCommit={onCommit} />);
    const type = async (text: string) => {
      fireEvent.keyDown(document.activeElement!, { key: text[0] });
      const input = screen.getByRole('textbox', { name: 'Largeur' });
      fireEvent.change(input, { target: { value: text } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await act(async () => undefined);
    };
    const first = document.querySelector('[data-r="0"][data-c="1"]') as HTMLElement;
    act(() => first.focus());
    await type('900');
    // Priced, row a leaves the list: the cursor stays on b, now first.
    draw(three.slice(1));
    await type('950');
    expect(onCommit.mock.calls.map((c) => (c as unknown[])[0])).toEqual(['a', 'b']);
    // The row the cursor went on to leaves too: the row sliding into its
    // place takes no typing until the user moves.
    draw(three.slice(1, 2));
    fireEvent.keyDown(document.activeElement!, { key: '7' });
    expect(screen.queryByRole('textbox')).toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    fireEvent.keyDown(document.activeElement!, { key: '7' });
    expect(screen.getByRole('textbox', { name: 'Largeur' })).toBeTruthy();
  });

  it('commits an option picked from the full list, "none" included, with the mouse or the arrows and Enter', async () => {
    type Fam = { id: string; family: string | null };
    const options = [
      { id: 'none', label: 'Sans famille' },
      { id: '3', label: 'Profilés (Alu Sud)' },
      { id: '4', label: 'Joints' },
    ];
    const famColumns: GridColumn<Fam>[] = [
      {
        id: 'family',
        header: 'Famille',
        cell: (r) => r.family ?? '—',
        edit: { kind: 'typology', options, text: (r) => r.family ?? '', current: (r) => (r.family ? '3' : 'none') },
      },
    ];
    const onCommit = vi.fn(async () => null);
    render(
      <DataGrid
        columns={famColumns}
        rows={[{ id: 'a', family: 'Profilés' }]}
        rowKey={(r) => r.id}
        label="Articles"
        onCommit={onCommit}
      />,
    );
    const cell = document.querySelector('[data-r="0"][data-c="0"]') as HTMLElement;
    const open = () => {
      act(() => cell.focus());
      fireEvent.keyDown(document.activeElement!, { key: 'F2' });
      return screen.getByRole('combobox', { name: 'Famille' });
    };
    // Every option is listed, the held one highlighted: Enter alone sends nothing.
    let input = open();
    expect(screen.getAllByRole('option').map((o) => o.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false']);
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(async () => undefined);
    input = open();
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(async () => undefined);
    input = open();
    fireEvent.click(screen.getByRole('option', { name: 'Joints' }));
    await act(async () => undefined);
    expect(onCommit.mock.calls.map((c) => (c as unknown[]).slice(0, 3))).toEqual([
      ['a', 'family', 'none'],
      ['a', 'family', '4'],
    ]);
  });

  it('a locked cell does not open, by key or double click', () => {
    const locked = columns.map((c) => ({ ...c, edit: { locked: () => true } }));
    grid({ columns: locked });
    const cell = document.querySelector('[data-r="1"][data-c="0"]') as HTMLElement;
    act(() => cell.focus());
    fireEvent.keyDown(cell, { key: 'x' });
    fireEvent.keyDown(cell, { key: 'F2' });
    fireEvent.doubleClick(cell);
    expect(screen.queryByRole('textbox')).toBeNull();
  });
});
