// The one place that orders the page's calls: writes one after another,
// each after the previous answer; reads after the writes issued before
// them; the optimisation behind its own gate, which its cancel waits on.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isDesktopShell } from '../shell/internals';
import { callCommand, type Args } from './command';
import { issueMessage } from './errors';

let writeChain: Promise<void> = Promise.resolve();
let optimizeGate: Promise<void> = Promise.resolve();

export function callWrite<T = unknown>(command: string, args?: Args): Promise<T> {
  const call = writeChain.then(() => callCommand<T>(command, args));
  writeChain = call.then(
    () => undefined,
    () => undefined,
  );
  return call;
}

export function callRead<T = unknown>(command: string, args?: Args): Promise<T> {
  return writeChain.then(() => callCommand<T>(command, args));
}

// The latest optimisation of each project, so a cancel can tell whether the
// run it concerns is still out and still the latest one.
const running = new Map<number, { settled: boolean }>();

export function startOptimize<T = unknown>(project: number, useOffcuts: boolean): Promise<T> {
  const run = { settled: false };
  running.set(project, run);
  let sent!: () => void;
  const gate = new Promise<void>((resolve) => (sent = resolve));
  const call = writeChain.then(() => {
    const c = callCommand<T>('ws_cut_optimize', { project, useOffcuts });
    sent();
    return c;
  });
  optimizeGate = gate;
  void call.then(
    () => (run.settled = true),
    () => (run.settled = true),
  );
  return call;
}

// Calls on separate connections can reach the program in another order
// than they left the page: a cancel that overtook its optimisation finds
// nothing to stop. While that run is still unanswered and no newer run of
// the project was started, the cancel is sent again after each answer, a
// few times at most; a cancel with nothing to stop is harmless.
const CANCEL_REPEATS = 2;

export function cancelOptimize(project: number): Promise<unknown> {
  const run = running.get(project);
  const send = (left: number): Promise<unknown> =>
    callCommand('ws_cut_cancel', { project }).then((answer) => {
      if (left > 0 && run && !run.settled && running.get(project) === run) return send(left - 1);
      return answer;
    });
  return optimizeGate.then(() => send(CANCEL_REPEATS));
}

// For tests: a fresh page.
export function resetClient(): void {
  writeChain = Promise.resolve();
  optimizeGate = Promise.resolve();
  running.clear();
}

type Fields = Record<string, unknown>;
type Id = number;
type Lang = string;

// Writes.
export const catalogueDuplicate = (source: string, newId: string) => callWrite('catalogue_duplicate', { source, newId });
export const catalogueDelete = (system: string) => callWrite('catalogue_delete', { system });
export const catalogueDraftOpen = (system: string) => callWrite('catalogue_draft_open', { system });
export const catalogueDraftOp = (system: string, op: unknown) => callWrite('catalogue_draft_op', { system, op });
export const catalogueUndo = (system: string) => callWrite('catalogue_undo', { system });
export const catalogueRedo = (system: string) => callWrite('catalogue_redo', { system });
export const catalogueTestSave = (system: string, id: string | null, testCase: unknown) =>
  callWrite('catalogue_test_save', { system, id, case: testCase });
export const catalogueTestDelete = (system: string, id: string) => callWrite('catalogue_test_delete', { system, id });
export const catalogueMarkValidated = (system: string) => callWrite('catalogue_mark_validated', { system });
export const cataloguePublish = (system: string, note: string | null) => callWrite('catalogue_publish', { system, note });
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
export const wsSetCuttingSettings = (settings: unknown) => callWrite('ws_set_cutting_settings', { settings });
export const wsSetRounding = (settings: unknown) => callWrite('ws_set_rounding', { settings });
export const wsCutRelease = (project: Id) => callWrite('ws_cut_release', { project });
export const wsCutCancelRelease = (project: Id) => callWrite('ws_cut_cancel_release', { project });
export const wsStockAdd = (itemId: number, colour: string, length: string) =>
  callWrite('ws_stock_add', { itemId, colour, length });
export const wsStockDiscard = (id: Id) => callWrite('ws_stock_discard', { id });
export const wsDevisSettingsSet = (settings: unknown) => callWrite('ws_devis_settings_set', { settings });
export const wsDevisLogoPick = () => callWrite('ws_devis_logo_pick');
export const wsDevisLogoClear = () => callWrite('ws_devis_logo_clear');
export const wsRateSave = (fields: Fields, lang: Lang) => callWrite('ws_rate_save', { fields, lang });
export const wsRateDelete = (system: string, typology: string, lang: Lang) =>
  callWrite('ws_rate_delete', { system, typology, lang });
export const wsDevisIssue = (project: Id, lang: Lang) => callWrite('ws_devis_issue', { project, lang });
export const wsProjectDuplicateVariant = (project: Id) => callWrite('ws_project_duplicate_variant', { project });
export const wsDevisOptionsSet = (project: Id, options: unknown) => callWrite('ws_devis_options_set', { project, options });
export const wsProjectLineSave = (project: Id, id: Id | null, fields: Fields, lang: Lang) =>
  callWrite('ws_project_line_save', { project, id, fields, lang });
export const wsProjectLineDelete = (project: Id, id: Id, lang: Lang) =>
  callWrite('ws_project_line_delete', { project, id, lang });
export const itemsUpdate = (id: string, input: unknown) => callWrite('items_update', { id, input });
export const itemsQuickAdd = (input: unknown) => callWrite('items_quick_add', { input });
export const pricesSet = (item: string, finish: Id, amount: string, lang: Lang) =>
  callWrite('prices_set', { item, finish, amount, lang });
export const pricesClear = (item: string, finish: Id) => callWrite('prices_clear', { item, finish });
export const finishesCreate = (name: string) => callWrite('finishes_create', { name });
export const finishesRename = (id: Id, name: string) => callWrite('finishes_rename', { id, name });
export const finishesDelete = (id: Id) => callWrite('finishes_delete', { id });
export const coloursCreate = (name: string, finish: Id | null) => callWrite('colours_create', { name, finish });
export const coloursUpdate = (id: Id, name: string, finish: Id | null) => callWrite('colours_update', { id, name, finish });
export const coloursDelete = (id: Id) => callWrite('colours_delete', { id });
export const familiesCreate = (input: unknown) => callWrite('families_create', { input });
export const familiesUpdate = (id: Id, input: unknown) => callWrite('families_update', { id, input });
export const familiesDelete = (id: Id, lang: Lang) => callWrite('families_delete', { id, lang });
export const importPickFile = () => callWrite('import_pick_file');
export const importApply = (source: unknown, mapping: unknown, lang: Lang, digest: string) =>
  callWrite('import_apply', { source, mapping, lang, digest });
export const importRevert = (id: Id, lang: Lang) => callWrite('import_revert', { id, lang });

// Reads.
export const catalogueSystems = () => callRead('catalogue_systems');
export const catalogueDraftGet = (system: string) => callRead('catalogue_draft_get', { system });
export const catalogueCheckFormula = (system: string, typology: string, field: string, text: string) =>
  callRead('catalogue_check_formula', { system, typology, field, text });
export const catalogueValidate = (system: string) => callRead('catalogue_validate', { system });
export const catalogueValidationStatus = (system: string) => callRead('catalogue_validation_status', { system });
export const catalogueTestList = (system: string) => callRead('catalogue_test_list', { system });
export const catalogueTestRun = (system: string, testCase: unknown, revision: unknown) =>
  callRead('catalogue_test_run', { system, case: testCase, revision });
export const catalogueTestTrace = (system: string, testCase: unknown, revision: unknown, output: unknown) =>
  callRead('catalogue_test_trace', { system, case: testCase, revision, output });
export const wsCatalogue = (system?: string) =>
  system === undefined ? callRead('ws_catalogue') : callRead('ws_catalogue', { system });
export const wsCustomers = () => callRead('ws_customers');
export const wsProjects = (customer: Id | null) => callRead('ws_projects', { customer });
export const wsCutView = (project: Id) => callRead('ws_cut_view', { project });
export const wsCutBars = (project: Id, group: unknown = null) => callRead('ws_cut_bars', { project, group });
export const wsPackView = (project: Id, documents: unknown, language: Lang) =>
  callRead('ws_pack_view', { project, documents, language });
export const wsCostView = (project: Id, lang: Lang) => callRead('ws_cost_view', { project, lang });
export const wsDevisPreview = (project: Id, lang: Lang) => callRead('ws_devis_preview', { project, lang });
export const wsDevisList = (project: Id, lang: Lang) => callRead('ws_devis_list', { project, lang });
export const wsDevisSettingsGet = () => callRead('ws_devis_settings_get');
export const wsDevisLogoGet = () => callRead('ws_devis_logo_get');
export const wsRatesList = (lang: Lang) => callRead('ws_rates_list', { lang });
export const wsProjectLines = (project: Id, lang: Lang) => callRead('ws_project_lines', { project, lang });
export const wsStockList = (status: string | null) => callRead('ws_stock_list', { status });
export const wsStockProfiles = () => callRead('ws_stock_profiles');
export const wsTrace = (construction: Id, output: unknown) => callRead('ws_trace', { construction, output });
export const wsManualLines = (construction: Id) => callRead('ws_manual_lines', { construction });
export const wsGetCuttingSettings = () => callRead('ws_get_cutting_settings');
export const wsGetRounding = () => callRead('ws_get_rounding');
export const docExport = (project: Id, documents: unknown, language: Lang) =>
  callRead('doc_export', { project, documents, language });
export const docExportDevis = (id: Id, language: Lang) => callRead('doc_export_devis', { id, language });
export const docExportOrder = (project: Id, language: Lang, withPrices: boolean) =>
  callRead('doc_export_order', { project, language, withPrices });
export const docExportCsv = (project: Id, lists: unknown, language: Lang) =>
  callRead('doc_export_csv', { project, lists, language });
export const itemsList = (lang: Lang) => callRead('items_list', { filter: {}, lang });
export const finishesList = () => callRead('finishes_list');
export const coloursList = () => callRead('colours_list');
export const familiesList = (lang: Lang) => callRead('families_list', { lang });
export const importSample = (source: unknown, sheet: unknown, decimal: unknown) =>
  callRead('import_sample', { source, sheet, decimal });
export const importPreviewFile = (mapping: unknown, lang: Lang) => callRead('import_preview_file', { mapping, lang });
export const importPreviewPaste = (text: string, mapping: unknown, lang: Lang) =>
  callRead('import_preview_paste', { text, mapping, lang });

// Sent at once, in no order with any other call.
export const docList = (project: Id | null) => callCommand('doc_list', { project });
export const docRemove = (id: Id) => callCommand('doc_remove', { id });
export const docOpen = (id: Id) => callCommand('doc_open', { id });
export const docReveal = (id: Id) => callCommand('doc_reveal', { id });

export type ListState<T> = { items: T[]; error: string | null; loaded: boolean; reload: () => Promise<void> };

// A list a screen shows: reloaded whenever `key` or `enabled` changes; an
// answer for a key that is no longer wanted is dropped.
export function useList<T = unknown>(
  fetch: () => Promise<unknown>,
  key: unknown,
  enabled = true,
): ListState<T> {
  const [items, setItems] = useState<T[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const wanted = useRef<{ key: unknown; enabled: boolean }>({ key, enabled });
  wanted.current = { key, enabled };

  const reload = useCallback(async () => {
    if (!isDesktopShell() || !wanted.current.enabled) return;
    const asked = wanted.current.key;
    try {
      const answer = await fetchRef.current();
      if (!Object.is(wanted.current.key, asked)) return;
      setItems(Array.isArray(answer) ? (answer as T[]) : []);
      setError(null);
      setLoaded(true);
    } catch (e) {
      if (!Object.is(wanted.current.key, asked)) return;
      setError(issueMessage(e));
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    setItems([]);
    setError(null);
    void reload();
  }, [key, enabled, reload]);

  return { items, error, loaded, reload };
}
