// The screen for a parsed route. Screens take no properties: each reads the
// id it needs from the route.
import type { ComponentType } from 'react';
import type { ParsedRoute, Route, View } from './routes';

// A screen whose part of the program is not there yet shows an empty main
// region under its title.
function NotYet() {
  return <div className="screen-empty" />;
}

const PAGES: Partial<Record<Route, ComponentType>> = {};
const VIEWS: Partial<Record<Exclude<View, 'page'>, ComponentType>> = {};

export function screenFor(parsed: ParsedRoute): ComponentType {
  if (parsed.view === 'page') return PAGES[parsed.route] ?? NotYet;
  return VIEWS[parsed.view] ?? NotYet;
}
