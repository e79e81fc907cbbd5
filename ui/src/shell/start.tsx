// What runs when the script loads: the backup event, the input counters,
// the error loggers, then either one print page or the application.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { LucideProvider } from 'lucide-react';
import { notifyBackupsChanged, setBackupError } from '../client/backups';
import { installErrorLoggers } from '../client/errors';
import { DocPrintPage, PackPrintPage } from '../print/PrintPages';
import { PrintTestPage } from '../print/PrintTestPage';
import { Toasts } from '../widgets/Toasts';
import { AppShell } from './AppShell';
import { shell } from '../client/internals';
import { PrefsProvider } from './prefs';

export function subscribeBackupEvents(): void {
  shell()?.listen('backup-auto', (payload) => {
    const error = (payload as { error?: unknown } | null)?.error;
    setBackupError(typeof error === 'string' ? error : null);
    notifyBackupsChanged();
  });
}

export function pageFor(hash: string): ReactNode {
  switch (hash) {
    case '#/print':
      return <PrintTestPage />;
    case '#/print/pack':
      return <PackPrintPage />;
    case '#/print/devis':
      return <DocPrintPage kind="devis" />;
    case '#/print/order':
      return <DocPrintPage kind="order" />;
    default:
      return (
        <LucideProvider strokeWidth={1.5} absoluteStrokeWidth={false}>
          <PrefsProvider>
            <Toasts>
              <AppShell />
            </Toasts>
          </PrefsProvider>
        </LucideProvider>
      );
  }
}

// A file dropped on the window would replace the page with the file;
// nothing of the page takes drops, so the window refuses them.
function refuseDrops(): void {
  for (const type of ['dragover', 'drop'] as const) {
    window.addEventListener(type, (e) => {
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
      e.preventDefault();
    });
  }
}

export function startPage(): void {
  installErrorLoggers();
  refuseDrops();
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(<StrictMode>{pageFor(window.location.hash)}</StrictMode>);
}
