import { describe, expect, it } from 'vitest';
import { rowForDeleteKey } from './rowForDeleteKey';

const rows = ['first', 'second', 'third'];

function grid(): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = `
    <div role="grid">
      <div role="row" aria-rowindex="1"><div role="columnheader" id="head">Nom</div></div>
      <div role="row" aria-rowindex="2"><div role="gridcell" id="c0">a</div></div>
      <div role="row" aria-rowindex="4"><div role="gridcell"><span id="c2">c</span></div></div>
    </div>
    <p id="outside">x</p>`;
  return root;
}

describe('the row the Delete key asks to remove', () => {
  const root = grid();
  const at = (id: string) => root.querySelector(`#${id}`)!;
  const cases: Array<[string, Partial<KeyboardEvent> & { target: Element }, string | null | undefined, string | null]> = [
    ['the row holding the focus', { key: 'Delete', target: at('c0') }, 'third', 'first'],
    ['a row found through an inner element, by its row index', { key: 'Delete', target: at('c2') }, null, 'third'],
    ['the header gives the fallback', { key: 'Delete', target: at('head') }, 'second', 'second'],
    ['outside any row gives the fallback', { key: 'Delete', target: at('outside') }, 'second', 'second'],
    ['outside any row without a fallback gives nothing', { key: 'Delete', target: at('outside') }, undefined, null],
    ['Ctrl+Delete is not a removal here', { key: 'Delete', ctrlKey: true, target: at('c0') }, 'second', null],
    ['Alt+Delete is left alone', { key: 'Delete', altKey: true, target: at('c0') }, 'second', null],
    ['Backspace is not Delete', { key: 'Backspace', target: at('c0') }, 'second', null],
  ];
  it.each(cases)('%s', (_name, event, fallback, expected) => {
    const full = { ctrlKey: false, altKey: false, metaKey: false, ...event } as KeyboardEvent;
    expect(rowForDeleteKey(full, rows, fallback)).toBe(expected);
  });
});
