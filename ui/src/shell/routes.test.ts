// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseRoute } from './routes';

describe('parseRoute', () => {
  it.each([
    ['', 'home', 'page', null],
    ['#', 'home', 'page', null],
    ['#/', 'home', 'page', null],
    ['#/report', 'home', 'page', null],
    ['#customers', 'customers', 'page', null],
    ['#/customers', 'customers', 'page', null],
    ['#/settings/anything/more', 'settings', 'page', null],
    ['#/customers/abc', 'customers', 'page', null],
    ['#/customers/007', 'customers', 'customer', 7],
    ['#/customers/4/extra', 'customers', 'customer', 4],
    ['#/projects/abc', 'home', 'page', null],
    ['#/projects/', 'home', 'page', null],
    ['#/projects', 'home', 'page', null],
    ['#/projects/5', 'customers', 'workspace', 5],
    ['#/projects/5/anything', 'customers', 'workspace', 5],
    ['#/projects/5/cutting', 'cutting', 'cutting', 5],
    ['#/projects/5/cutting/extra', 'cutting', 'cutting', 5],
    ['#/projects/5/devis', 'documents', 'devis', 5],
    ['#/projects/5/documents', 'documents', 'documents', 5],
    ['#/projects/5/Cutting', 'customers', 'workspace', 5],
    ['#/projects/-5', 'home', 'page', null],
    ['#//customers', 'home', 'page', null],
    ['#/print', 'home', 'page', null],
  ])('%j gives %s / %s / %s', (hash, route, view, id) => {
    expect(parseRoute(hash)).toEqual({ route, view, id });
  });
});
