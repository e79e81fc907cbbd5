// The one place that orders the page's calls: writes one after another,
// each after the previous answer; reads after the writes issued before
// them; the optimisation behind its own gate, which its cancel waits on.
// The program starts a page's calls in the order they were made, so a
// cancel sent after its optimisation always finds that run, and never a
// later one. Every wrapper is typed from the command table.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isDesktopShell } from './internals';
import type { Lang } from './articles';
import { callCommand } from './command';
import type { AnswerOf, ArgsOf, Command } from './commands';
import { issueMessage } from './errors';
import { useFresh } from './fresh';

let writeChain: Promise<void> = Promise.resolve();
let optimizeGate: Promise<void> = Promise.resolve();

export function callWrite<C extends Command>(command: C, args?: ArgsOf<C>): Promise<AnswerOf<C>> {
  const call = writeChain.then(() => callCommand(command, args));
  writeChain = call.then(
    () => undefined,
    () => undefined,
  );
  return call;
}

export function callRead<C extends Command>(command: C, args?: ArgsOf<C>): Promise<AnswerOf<C>> {
  return writeChain.then(() => callCommand(command, args));
}

export function startOptimize(project: number, useOffcuts: boolean): Promise<AnswerOf<'ws_cut_optimize'>> {
  let sent!: () => void;
  optimizeGate = new Promise<void>((resolve) => (sent = resolve));
  return writeChain.then(() => {
    const call = callCommand('ws_cut_optimize', { project, useOffcuts });
    sent();
    return call;
  });
}

// Sent once the optimisation it follows has been sent.
export function cancelOptimize(project: number): Promise<null> {
  return optimizeGate.then(() => callCommand('ws_cut_cancel', { project }));
}

// For tests: a fresh page.
export function resetClient(): void {
  writeChain = Promise.resolve();
  optimizeGate = Promise.resolve();
}

type Fields = Record<string, unknown>;
type Id = number;

// Writes.
export const wsOpenProject = (id: Id) => callWrite('ws_open_project', { id });
export const wsCreateCustomer = (fields: Fields) => callWrite('ws_create_customer', { fields });
export const wsUpdateCustomer = (id: Id, fields: Fields) => callWrite('ws_update_customer', { id, fields });
export const wsDeleteCustomer = (id: Id) => callWrite('ws_delete_customer', { id });
export const wsCreateProject = (customer: Id, fields: Fields) => callWrite('ws_create_project', { customer, fields });
export const wsUpdateProject = (id: Id, fields: Fields) => callWrite('ws_update_project', { id, fields });
export const wsDeleteProject = (id: Id) => callWrite('ws_delete_project', { id });
export const wsEdit = (project: Id, op: unknown) => callWrite('ws_edit', { project, op });
export const wsUndo = (project: Id) => callWrite('ws_undo', { project });
export const wsRedo = (project: Id) => callWrite('ws_redo', { project });
export const wsSetCuttingSettings = (settings: ArgsOf<'ws_set_cutting_settings'>['settings']) =>
  callWrite('ws_set_cutting_settings', { settings });
export const wsSetRounding = (settings: ArgsOf<'ws_set_rounding'>['settings']) => callWrite('ws_set_rounding', { settings });
export const wsCutRelease = (project: Id) => callWrite('ws_cut_release', { project });
export const wsCutCancelRelease = (project: Id) => callWrite('ws_cut_cancel_release', { project });
export const wsStockAdd = (itemId: number, colour: string, length: string) =>
  callWrite('ws_stock_add', { itemId, colour, length });
export const wsStockDiscard = (id: Id) => callWrite('ws_stock_discard', { id });

// Reads.
export const catalogueSystems = () => callRead('catalogue_systems');
export const wsCatalogue = (system?: string) =>
  system === undefined ? callRead('ws_catalogue') : callRead('ws_catalogue', { system });
export const wsCustomers = () => callRead('ws_customers');
export const wsProjects = (customer: Id | null) => callRead('ws_projects', { customer });
export const wsCutView = (project: Id) => callRead('ws_cut_view', { project });
export const wsCutBars = (project: Id, group: number | null = null) => callRead('ws_cut_bars', { project, group });
export const wsStockList = (status: string | null) => callRead('ws_stock_list', { status });
export const wsStockProfiles = () => callRead('ws_stock_profiles');
export const wsTrace = (construction: Id, output: string) => callRead('ws_trace', { construction, output });
export const wsManualLines = (construction: Id) => callRead('ws_manual_lines', { construction });
export const wsGetCuttingSettings = () => callRead('ws_get_cutting_settings');
export const wsGetRounding = () => callRead('ws_get_rounding');

// The page always lists every article and filters it itself.
export const itemsList = (lang: Lang) => callRead('items_list', { filter: {}, lang });

export type ListState<T> = { items: T[]; error: string | null; loaded: boolean; reload: () => Promise<void> };

// A list a screen shows: reloaded whenever `key` or `enabled` changes; an
// answer for a key that is no longer wanted is dropped.
export function useList<T>(fetch: () => Promise<T[]>, key: unknown, enabled = true): ListState<T> {
  const [items, setItems] = useState<T[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const fresh = useFresh();
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;

  const reload = useCallback(async () => {
    if (!isDesktopShell() || !enabledRef.current) return;
    try {
      const answer = await fresh(fetchRef.current(), 'list');
      setItems(Array.isArray(answer) ? answer : []);
      setError(null);
      setLoaded(true);
    } catch (e) {
      setError(issueMessage(e));
      setLoaded(true);
    }
  }, [fresh]);

  useEffect(() => {
    // Answers asked for another key are stale now.
    fresh.renew('list');
    setItems([]);
    setError(null);
    void reload();
  }, [key, enabled, reload, fresh]);

  return { items, error, loaded, reload };
}

// The workshop documents. The register's calls answer at once and wait for
// nothing; the pack and the exports wait for the writes before them.
export const wsPackView = (args: ArgsOf<'ws_pack_view'>) => callRead('ws_pack_view', args);
export const docExport = (args: ArgsOf<'doc_export'>) => callRead('doc_export', args);
export const docExportCsv = (args: ArgsOf<'doc_export_csv'>) => callRead('doc_export_csv', args);
export const docList = (project: Id | null) => callCommand('doc_list', { project });
export const docOpen = (id: Id) => callCommand('doc_open', { id });
export const docReveal = (id: Id) => callCommand('doc_reveal', { id });
export const docRemove = (id: Id) => callCommand('doc_remove', { id });

// The quotes of a project. The exports wait for the writes before them.
export const wsCostView = (project: Id, lang: Lang) => callRead('ws_cost_view', { project, lang });
export const wsDevisPreview = (project: Id, lang: Lang) => callRead('ws_devis_preview', { project, lang });
export const wsProjectLines = (project: Id, lang: Lang) => callRead('ws_project_lines', { project, lang });
export const wsDevisList = (project: Id, lang: Lang) => callRead('ws_devis_list', { project, lang });
export const wsProjectLineSave = (args: ArgsOf<'ws_project_line_save'>) => callWrite('ws_project_line_save', args);
export const wsProjectLineDelete = (project: Id, id: Id, lang: Lang) => callWrite('ws_project_line_delete', { project, id, lang });
export const wsDevisOptionsSet = (project: Id, options: ArgsOf<'ws_devis_options_set'>['options']) =>
  callWrite('ws_devis_options_set', { project, options });
export const wsDevisIssue = (project: Id, lang: Lang) => callWrite('ws_devis_issue', { project, lang });
export const wsProjectDuplicateVariant = (project: Id) => callWrite('ws_project_duplicate_variant', { project });
export const docExportOrder = (args: ArgsOf<'doc_export_order'>) => callRead('doc_export_order', args);
export const docExportDevis = (id: Id, language: Lang) => callRead('doc_export_devis', { id, language });
