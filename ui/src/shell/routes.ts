// Which screen shows is decided by the location hash alone.
import { useCallback, useEffect, useState } from 'react';

export const ROUTES = ['home', 'customers', 'cutting', 'documents', 'catalogue', 'stock', 'settings'] as const;
export type Route = (typeof ROUTES)[number];
export type View = 'page' | 'customer' | 'workspace' | 'cutting' | 'devis' | 'documents';
export type ParsedRoute = { route: Route; view: View; id: number | null };

const isRoute = (s: string): s is Route => (ROUTES as readonly string[]).includes(s);

export function parseRoute(hash: string): ParsedRoute {
  const rest = hash.replace(/^#/, '').replace(/^\//, '');
  const [first = '', second = '', third = ''] = rest.split('/');
  const id = /^\d+$/.test(second) ? Number(second) : null;
  if (id !== null && first === 'customers') return { route: 'customers', view: 'customer', id };
  if (id !== null && first === 'projects') {
    if (third === 'cutting') return { route: 'cutting', view: 'cutting', id };
    if (third === 'devis') return { route: 'documents', view: 'devis', id };
    if (third === 'documents') return { route: 'documents', view: 'documents', id };
    return { route: 'customers', view: 'workspace', id };
  }
  return { route: isRoute(first) ? first : 'home', view: 'page', id: null };
}

export function navigate(route: Route): void {
  window.location.hash = '/' + route;
}

export const customerHash = (id: number) => '#/customers/' + id;
export const projectHash = (id: number, view?: 'cutting' | 'devis' | 'documents') =>
  '#/projects/' + id + (view ? '/' + view : '');

export function useRoute(): [Route, (route: Route) => void, ParsedRoute] {
  const [hash, setHash] = useState(() => window.location.hash);
  useEffect(() => {
    const onHash = () => setHash(window.location.hash);
    window.addEventListener('hashchange', onHash);
    onHash();
    return () => window.removeEventListener('hashchange', onHash);
  }, []);
  const parsed = parseRoute(hash);
  const nav = useCallback((route: Route) => navigate(route), []);
  return [parsed.route, nav, parsed];
}
