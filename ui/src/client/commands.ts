// Every command of the program that the page calls: the arguments its row
// in the command table reads and the answer it gives. The client's wrappers
// and the raw call are typed from this one table.
import type {
  ColourView,
  FamilyInput,
  FamilyView,
  FinishView,
  ItemFilter,
  ItemInput,
  ItemView,
  QuickAdd,
} from './articles';
import type {
  BenchRun,
  DraftOp,
  DraftView,
  FormulaFinding,
  PublishReply,
  TestCaseInput,
  TestCaseView,
  ValidationReport,
  ValidationStatus,
} from './catalogue';
import type { JobCost, OrderList } from './costing';
import type { BarsReply, CutView } from './cutting';
import type { CsvList, ExportRow, PackDocument, PackView } from './documents';
import type { CustomerListItem, CustomerRecord, ProjectListItem } from './customers';
import type { ImportDone, ImportPreview, ImportSample, ImportSource, Mapping, RevertDone } from './imports';
import type { CuttingSettingsView, RoundingSetting } from './settings';
import type {
  DevisItem,
  DevisOptions,
  DevisPrintData,
  DevisSettings,
  LineFields,
  LineView,
  Preview,
  RateFields,
  RateView,
} from './quotes';
import type { OffcutView, StockProfile } from './stock';
import type { CatalogueView, EditReply, ManualLineView, OpenReply, ProjectRow, SystemRow } from './workspace';

type Fields = Record<string, unknown>;
type None = Record<string, never>;
type Lang = 'fr' | 'ar' | 'en';

export type Commands = {
  kv_get: { args: { key: string }; answer: string | null };
  kv_set: { args: { key: string; value: string }; answer: null };
  print_ready: { args: { error?: string | null }; answer: null };
  catalogue_systems: { args: None; answer: SystemRow[] };
  catalogue_duplicate: { args: { source: string; newId: string }; answer: DraftView };
  catalogue_delete: { args: { system: string }; answer: null };
  catalogue_draft_open: { args: { system: string }; answer: DraftView };
  catalogue_draft_get: { args: { system: string }; answer: DraftView };
  catalogue_draft_op: { args: { system: string; op: DraftOp }; answer: DraftView };
  catalogue_undo: { args: { system: string }; answer: DraftView };
  catalogue_redo: { args: { system: string }; answer: DraftView };
  catalogue_validate: { args: { system: string }; answer: ValidationReport };
  catalogue_check_formula: {
    args: { system: string; typology: string; field: string; text: string };
    answer: FormulaFinding[];
  };
  catalogue_publish: { args: { system: string; note: string }; answer: PublishReply };
  catalogue_test_list: { args: { system: string }; answer: TestCaseView[] };
  catalogue_test_save: {
    args: { system: string; id: number | null; case: TestCaseInput };
    answer: number;
  };
  catalogue_test_delete: { args: { system: string; id: number }; answer: null };
  catalogue_test_run: {
    args: { system: string; case: number; revision: number | null };
    answer: BenchRun;
  };
  // The rule trace of one output of a case: shown as the program writes it.
  catalogue_test_trace: {
    args: { system: string; case: number; revision: number | null; output: string };
    answer: unknown;
  };
  catalogue_mark_validated: { args: { system: string }; answer: ValidationStatus };
  catalogue_validation_status: { args: { system: string }; answer: ValidationStatus };
  ws_catalogue: { args: { system?: string }; answer: CatalogueView };
  ws_customers: { args: None; answer: CustomerListItem[] };
  ws_create_customer: { args: { fields: Fields }; answer: CustomerRecord };
  ws_update_customer: { args: { id: number; fields: Fields }; answer: CustomerRecord };
  ws_delete_customer: { args: { id: number }; answer: null };
  ws_projects: { args: { customer: number | null }; answer: ProjectListItem[] };
  ws_create_project: { args: { customer: number; fields: Fields }; answer: ProjectRow };
  ws_update_project: { args: { id: number; fields: Fields }; answer: EditReply };
  ws_delete_project: { args: { id: number }; answer: null };
  ws_open_project: { args: { id: number }; answer: OpenReply | null };
  ws_edit: { args: { project: number; op: unknown }; answer: EditReply };
  ws_undo: { args: { project: number }; answer: EditReply };
  ws_redo: { args: { project: number }; answer: EditReply };
  ws_manual_lines: { args: { construction: number }; answer: ManualLineView[] };
  // The rule trace of one output: shown as the program writes it.
  ws_trace: { args: { construction: number; output: string }; answer: unknown };
  ws_get_rounding: { args: None; answer: RoundingSetting[] };
  ws_set_rounding: { args: { settings: RoundingSetting[] }; answer: RoundingSetting[] };
  ws_get_cutting_settings: { args: None; answer: CuttingSettingsView };
  ws_set_cutting_settings: { args: { settings: Record<string, string> }; answer: CuttingSettingsView };
  ws_cut_view: { args: { project: number }; answer: CutView };
  ws_cut_bars: { args: { project: number; group: number | null }; answer: BarsReply };
  ws_cut_optimize: { args: { project: number; useOffcuts: boolean }; answer: CutView };
  ws_cut_cancel: { args: { project: number }; answer: null };
  ws_cut_release: { args: { project: number }; answer: CutView };
  ws_cut_cancel_release: { args: { project: number }; answer: CutView };
  ws_stock_list: { args: { status: string | null }; answer: OffcutView[] };
  ws_stock_profiles: { args: None; answer: StockProfile[] };
  ws_stock_add: { args: { itemId: number; colour: string; length: string }; answer: OffcutView };
  ws_stock_discard: { args: { id: number }; answer: null };
  list_backups: { args: None; answer: BackupListItem[] };
  backup_now: { args: None; answer: string };
  backup_auto_status: { args: None; answer: string | null };
  backup_check: { args: { name: string }; answer: BackupCheck };
  backup_check_file: { args: None; answer: BackupCheck | null };
  backup_save_copy: { args: { name: string }; answer: boolean };
  // Answered null as the program restarts to apply the restore.
  restore_schedule: { args: { source: RestoreSource }; answer: null };
  // The error that made the last start give a scheduled restore up: a
  // coded error {code, params} or a text; null when there is none.
  restore_status: { args: None; answer: { code: string; params: Record<string, string> } | string | null };
  restore_notice: { args: None; answer: string | null };
  // True when the entry was written, false when a limit dropped it.
  log_client_error: { args: { source: string; text: string }; answer: boolean };
  diag_info: { args: None; answer: DiagInfo };
  // True when saved, false when the save dialog was cancelled.
  diag_save_report: { args: None; answer: boolean };
  ws_cost_view: { args: { project: number; lang: Lang }; answer: JobCost };
  ws_order_list_data: { args: { project: number; lang: Lang; withPrices: boolean }; answer: OrderList };
  ws_devis_settings_get: { args: None; answer: DevisSettings };
  ws_devis_settings_set: { args: { settings: Partial<DevisSettings> }; answer: DevisSettings };
  ws_rates_list: { args: { lang: Lang }; answer: RateView[] };
  ws_rate_save: { args: { fields: Partial<RateFields>; lang: Lang }; answer: RateView[] };
  ws_rate_delete: { args: { system: string; typology: string; lang: Lang }; answer: RateView[] };
  ws_project_lines: { args: { project: number; lang: Lang }; answer: LineView[] };
  ws_project_line_save: {
    args: { project: number; id: number | null; fields: LineFields; lang: Lang };
    answer: LineView[];
  };
  ws_project_line_delete: { args: { project: number; id: number; lang: Lang }; answer: LineView[] };
  ws_devis_options_set: { args: { project: number; options: DevisOptions }; answer: null };
  ws_devis_preview: { args: { project: number; lang: Lang }; answer: Preview };
  ws_devis_issue: { args: { project: number; lang: Lang }; answer: DevisItem };
  ws_devis_list: { args: { project: number; lang: Lang }; answer: DevisItem[] };
  ws_devis_print_data: { args: { id: number; lang: Lang }; answer: DevisPrintData };
  ws_project_duplicate_variant: { args: { project: number }; answer: ProjectRow };
  // Null when the dialog was closed without a file.
  ws_devis_logo_pick: { args: None; answer: string | null };
  ws_devis_logo_clear: { args: None; answer: null };
  ws_devis_logo_get: { args: None; answer: string | null };
  ws_pack_view: { args: { project: number; documents: PackDocument[]; language: Lang }; answer: PackView };
  doc_export: { args: { project: number; documents: PackDocument[]; language: Lang }; answer: ExportRow };
  doc_export_devis: { args: { id: number; language: Lang }; answer: ExportRow };
  doc_export_order: { args: { project: number; language: Lang; withPrices: boolean }; answer: ExportRow };
  doc_export_csv: { args: { project: number; lists: CsvList[]; language: Lang }; answer: ExportRow[] };
  doc_list: { args: { project?: number | null }; answer: ExportRow[] };
  doc_open: { args: { id: number }; answer: null };
  doc_reveal: { args: { id: number }; answer: null };
  doc_remove: { args: { id: number }; answer: null };
  items_list: { args: { filter: ItemFilter; lang: Lang }; answer: ItemView[] };
  items_create: { args: { input: ItemInput }; answer: number };
  items_update: { args: { id: number; input: ItemInput }; answer: null };
  items_delete: { args: { id: number }; answer: null };
  items_rename_supplier: { args: { from: string; to: string }; answer: null };
  items_quick_add: { args: { input: QuickAdd }; answer: number };
  prices_set: { args: { item: number; finish: number | null; amount: string; lang: Lang }; answer: null };
  prices_clear: { args: { item: number; finish: number | null }; answer: null };
  finishes_list: { args: None; answer: FinishView[] };
  finishes_create: { args: { name: string }; answer: FinishView[] };
  finishes_rename: { args: { id: number; name: string }; answer: FinishView[] };
  finishes_delete: { args: { id: number }; answer: FinishView[] };
  colours_list: { args: None; answer: ColourView[] };
  colours_create: { args: { name: string; finish: number | null }; answer: ColourView[] };
  colours_update: { args: { id: number; name: string; finish: number | null }; answer: ColourView[] };
  colours_delete: { args: { id: number }; answer: ColourView[] };
  families_list: { args: { lang: Lang }; answer: FamilyView[] };
  families_create: { args: { input: FamilyInput }; answer: FamilyView[] };
  families_update: { args: { id: number; input: FamilyInput }; answer: FamilyView[] };
  families_delete: { args: { id: number; lang: Lang }; answer: FamilyView[] };
  import_pick_file: { args: None; answer: ImportSample | null };
  import_sample: { args: { source: ImportSource; sheet: number; decimal: 'comma' | 'dot' }; answer: ImportSample };
  import_preview_file: { args: { mapping: Mapping; lang: Lang }; answer: ImportPreview };
  import_preview_paste: { args: { text: string; mapping: Mapping; lang: Lang }; answer: ImportPreview };
  import_apply: {
    args: { source: ImportSource; mapping: Mapping; lang: Lang; digest: string };
    answer: ImportDone;
  };
  import_revert: { args: { id: number; lang: Lang }; answer: RevertDone };
};

export type Command = keyof Commands;
export type ArgsOf<C extends Command> = Commands[C]['args'];
export type AnswerOf<C extends Command> = Commands[C]['answer'];

// The records of the backup and diagnostic commands, which have no module
// of records of their own: their modules call the commands.

// One backup as list_backups answers it.
export type BackupListItem = { name: string; kind: 'routine' | 'safety'; stamp: string; size: number };

// The facts of a checked backup, shown before a restore is confirmed.
export type BackupCheck = { schema: number; customers: number; projects: number; devis: number; currentUnreadable: boolean };

export type RestoreSource = { kind: 'backup'; name: string } | { kind: 'file' };

// The answer of diag_info: the browser's version stands in "webview" and the
// system's name in "windows".
export type DiagInfo = {
  version: string;
  commit: string;
  webview: string;
  windows: string;
  schema: number;
  dataFolder: string;
};
