// The print window of a printed document's tests: the program's side that
// receives print_ready, the fonts already in, and the document's global
// set anew for each case.
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { resetPrintSignals } from '../print/PrintPages';
import { pageFor } from '../start';
import { installFakeShell, settle, type FakeShell } from './fakeShell';

type DocumentGlobal = '__TOBREK_PACK__' | '__TOBREK_DOC__';

// Registers the window's hooks; the function it gives renders the page of
// `route` over a document and answers the commands the page sent.
export function printWindow(route: string, global: DocumentGlobal) {
  let shell: FakeShell;
  beforeEach(() => {
    resetPrintSignals();
    shell = installFakeShell('print-0');
    Object.defineProperty(document, 'fonts', { value: { ready: Promise.resolve() }, configurable: true });
    delete window.__TOBREK_PRINT_ERROR__;
  });
  afterEach(() => {
    delete window[global];
    shell.remove();
  });
  return async (doc: unknown): Promise<[string, unknown][]> => {
    window[global] = doc;
    render(<>{pageFor(route)}</>);
    await act(settle);
    return shell.calls.map((c) => [c.command, c.args]);
  };
}
