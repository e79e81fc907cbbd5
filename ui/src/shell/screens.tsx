// The screen for a parsed route. Screens take no properties: each reads the
// id it needs from the route.
import type { ComponentType } from 'react';
import { CatalogueTabs } from '../screens/catalogue/CatalogueTabs';
import { CuttingScreen } from '../screens/cutting/CuttingScreen';
import { CustomerScreen } from '../screens/customers/CustomerScreen';
import { CustomersScreen } from '../screens/customers/CustomersScreen';
import { DocumentsScreen } from '../screens/documents/DocumentsScreen';
import { HomeScreen } from '../screens/home/HomeScreen';
import { QuoteScreen } from '../screens/quotes/QuoteScreen';
import { SettingsScreen } from '../screens/settings/SettingsScreen';
import { StockScreen } from '../screens/stock/StockScreen';
import { WorkspaceScreen } from '../screens/workspace/WorkspaceScreen';
import type { ParsedRoute, Route, View } from './routes';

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

export function screenFor(parsed: ParsedRoute): ComponentType {
  if (parsed.view === 'page') return PAGES[parsed.route] ?? NotYet;
  return VIEWS[parsed.view] ?? NotYet;
}
