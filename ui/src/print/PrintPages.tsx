// The print windows' side of printing: test the document the program put on
// the window, wait for the fonts, and say ready (or why not) exactly once.
import { Component, useEffect, type ReactNode } from 'react';
import { callCommand } from '../client/command';
import { directionOf, type Lang } from '../i18n';
import { DOCUMENTS, documentProblem, type DocumentKind } from './documents';
import '../documents/print.css';

declare global {
  interface Window {
    __TOBREK_PACK__?: unknown;
    __TOBREK_DOC__?: unknown;
    __TOBREK_PRINT_ERROR__?: string;
  }
}

// One signal per window, whatever the renders: the program prints on the
// first and a second would release another job's wait.
let signalled = false;
let lastError: string | null = null;

export function resetPrintSignals(): void {
  signalled = false;
  lastError = null;
}

// Laying the page out first starts the loads of every face its text uses,
// so the wait covers them and the print never falls back to another font.
function fontsReady(): Promise<unknown> {
  void document.body.getBoundingClientRect();
  return document.fonts?.ready ?? Promise.resolve();
}

// Every face of the page, asked for at once before the document is laid
// out: they load beside the render rather than one after another as each
// layout finds the next one missing, and the document is laid out again
// once instead of per face. Which face draws a glyph does not change.
// Only print routes do it: a screen loads the faces it uses as it needs them.
export function loadPrintFaces(hash: string): void {
  if (!hash.startsWith('#/print')) return;
  document.fonts?.forEach?.((face) => void face.load().catch(() => undefined));
}

export function ReadySignal() {
  useEffect(() => {
    if (signalled) return;
    signalled = true;
    void fontsReady().then(() => callCommand('print_ready'));
  }, []);
  return null;
}

const FAILURE: [Lang, string][] = [
  ['fr', 'Impossible de préparer le document à imprimer.'],
  ['ar', 'تعذر تجهيز المستند للطباعة.'],
  ['en', 'Unable to prepare the document for printing.'],
];

export function PrintError({ reason }: { reason: string }) {
  useEffect(() => {
    window.__TOBREK_PRINT_ERROR__ = reason;
    if (lastError === reason) return;
    lastError = reason;
    signalled = true;
    void callCommand('print_ready', { error: reason });
  }, [reason]);
  return (
    <div className="print" role="alert">
      {FAILURE.map(([lang, text]) => (
        <p key={lang} lang={lang} dir={directionOf(lang)}>
          {text}
        </p>
      ))}
    </div>
  );
}

export class PrintBoundary extends Component<{ children: ReactNode }, { reason: string | null }> {
  state = { reason: null as string | null };

  static getDerivedStateFromError(error: unknown) {
    return { reason: String(error) };
  }

  render() {
    return this.state.reason !== null ? <PrintError reason={this.state.reason} /> : this.props.children;
  }
}

const GLOBALS: Record<DocumentKind, () => unknown> = {
  pack: () => window.__TOBREK_PACK__,
  devis: () => window.__TOBREK_DOC__,
  order: () => window.__TOBREK_DOC__,
};

function DocumentPage({ kind }: { kind: DocumentKind }) {
  const doc = GLOBALS[kind]();
  const problem = documentProblem(kind, doc);
  if (problem) return <PrintError reason={problem} />;
  const Document = DOCUMENTS[kind];
  if (!Document) return <PrintError reason={`${kind} document not available`} />;
  return (
    <PrintBoundary>
      <ReadySignal />
      <Document doc={doc as Record<string, unknown>} />
    </PrintBoundary>
  );
}

export function PackPrintPage() {
  return <DocumentPage kind="pack" />;
}

export function DocPrintPage({ kind }: { kind: 'devis' | 'order' }) {
  return <DocumentPage kind={kind} />;
}
