// What runs when the script loads: the backup event, the input counters,
// the error loggers, then either one print page or the application with
// the screen of each route.
import { StrictMode, type ComponentType, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { LucideProvider } from 'lucide-react';
import { notifyBackupsChanged, setBackupError } from './client/backups';
import { installErrorLoggers } from './client/errors';
import { DocPrintPage, loadPrintFaces, PackPrintPage } from './print/PrintPages';
import { PrintTestPage } from './print/PrintTestPage';
import { Toasts } from './widgets/Toasts';
import { AppShell } from './shell/AppShell';
import { shell } from './client/internals';
import { PrefsProvider } from './shell/prefs';
import { CatalogueTabs } from './screens/catalogue/CatalogueTabs';
import { CuttingScreen } from './screens/cutting/CuttingScreen';
import { CustomerScreen } from './screens/customers/CustomerScreen';
import { CustomersScreen } from './screens/customers/CustomersScreen';
import { DocumentsScreen } from './screens/documents/DocumentsScreen';
import { HomeScreen } from './screens/home/HomeScreen';
import { QuoteScreen } from './screens/quotes/QuoteScreen';
import { SettingsScreen } from './screens/settings/SettingsScreen';
import { StockScreen } from './screens/stock/StockScreen';
import { WorkspaceScreen } from './screens/workspace/WorkspaceScreen';
import type { ParsedRoute, Route, View } from './shell/routes';

export function subscribeBackupEvents(): void {
  shell()?.listen('backup-auto', (payload) => {
    const error = (payload as { error?: unknown } | null)?.error;
    setBackupError(typeof error === 'string' ? error : null);
    notifyBackupsChanged();
  });
}

// A screen whose part of the program is not there yet shows an empty main
// region under its title.
function NotYet() {
  return <div className="screen-empty" />;
}

const PAGES: Partial<Record<Route, ComponentType>> = {
  home: HomeScreen,
  customers: CustomersScreen,
  settings: SettingsScreen,
  stock: StockScreen,
  cutting: CuttingScreen,
  documents: DocumentsScreen,
  catalogue: CatalogueTabs,
};
const VIEWS: Partial<Record<Exclude<View, 'page'>, ComponentType>> = {
  customer: CustomerScreen,
  workspace: WorkspaceScreen,
  cutting: CuttingScreen,
  documents: DocumentsScreen,
  devis: QuoteScreen,
};

// The screen for a parsed route. Screens take no properties: each reads the
// id it needs from the route.
function screenFor(parsed: ParsedRoute): ComponentType {
  if (parsed.view === 'page') return PAGES[parsed.route] ?? NotYet;
  return VIEWS[parsed.view] ?? NotYet;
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
              <AppShell screenFor={screenFor} />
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
  loadPrintFaces(window.location.hash);
  createRoot(root).render(<StrictMode>{pageFor(window.location.hash)}</StrictMode>);
}
