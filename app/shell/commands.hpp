// The rows each domain adds to the command table. A domain declares its
// registration here and build_command_table calls it.
#pragma once

#include "shell/switch.hpp"

namespace tobrek::app::shell {

// kv_get, kv_set, diag_info, print_ready.
void add_shell_commands(CommandTable &table);

// The customer and project registers: ws_customers, ws_create_customer,
// ws_update_customer, ws_delete_customer, ws_projects, ws_create_project,
// ws_update_project, ws_delete_project.
void add_customer_commands(CommandTable &table);

// The workshop rounding: ws_get_rounding, ws_set_rounding.
void add_rounding_commands(CommandTable &table);
// A project's evaluated state: ws_open_project, ws_trace, ws_catalogue.
void add_project_state_commands(CommandTable &table);
// The catalogue's systems and their drafts: catalogue_systems,
// catalogue_duplicate, catalogue_delete, catalogue_draft_open,
// catalogue_draft_get, catalogue_draft_op, catalogue_undo, catalogue_redo,
// catalogue_publish, catalogue_check_formula, catalogue_validate.
void add_catalogue_commands(CommandTable &table);
// The cutting settings and the offcut stock: ws_get_cutting_settings,
// ws_set_cutting_settings, ws_stock_list, ws_stock_profiles, ws_stock_add,
// ws_stock_discard; the optimisation run and the cut view: ws_cut_optimize,
// ws_cut_cancel, ws_cut_view.
void add_cutting_commands(CommandTable &table);
// ws_edit, ws_undo, ws_redo, ws_manual_lines.
void add_lines_commands(CommandTable &table);
// backup_now, list_backups, backup_auto_status, restore_status,
// restore_notice, backup_check, backup_check_file, backup_save_copy,
// restore_schedule; log_client_error, diag_save_report.
void add_backup_commands(CommandTable &table);
// The workshop documents: ws_pack_view, doc_list, doc_remove, doc_open,
// doc_reveal, doc_export, doc_export_devis, doc_export_order, doc_export_csv.
void add_document_commands(CommandTable &table);
// The articles and prices: items_list, items_create, items_update,
// items_delete, items_rename_supplier, items_quick_add, prices_set,
// prices_clear; finishes_*, colours_* and families_* (list, create, change,
// delete).
void add_pricing_commands(CommandTable &table);
// Job costing and the supplier order list: ws_cost_view, ws_order_list_data.
void add_costing_commands(CommandTable &table);
// Quotes: ws_devis_settings_get, ws_devis_settings_set, ws_rates_list,
// ws_rate_save, ws_rate_delete, ws_project_lines, ws_project_line_save,
// ws_project_line_delete, ws_devis_options_set, ws_devis_preview,
// ws_devis_issue, ws_devis_list, ws_devis_print_data,
// ws_project_duplicate_variant, ws_devis_logo_pick, ws_devis_logo_clear,
// ws_devis_logo_get.
void add_quote_commands(CommandTable &table);
// The price import: import_pick_file, import_sample, import_preview_file,
// import_preview_paste, import_apply, import_revert.
void add_import_commands(CommandTable &table);

} // namespace tobrek::app::shell
