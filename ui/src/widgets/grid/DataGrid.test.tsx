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

  it('opens the editor where the screen asks, with the text given', async () => {
    const { rerender, onCommit } = grid();
    const request: FocusRequest = { key: 'b', columnId: 'width', text: '12', n: 1 };
    rerender(
      <DataGrid columns={columns} rows={rows} rowKey={(r) => r.id} label="Lignes" onCommit={onCommit} focusRequest={request} />,
    );
    await act(async () => undefined);
    const input = screen.getByRole('textbox', { name: 'Largeur' }) as HTMLInputElement;
    expect(input.value).toBe('12');
    expect(document.activeElement).toBe(input);
    expect(input.dir).toBe('ltr');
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
