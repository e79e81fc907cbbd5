// The requests the workspace thread serves. Every request has a fixed number
// (its kind) that the command table refers to; the variant holds the requests
// that have their handlers, each added together with its handler, so a request
// without one cannot be built.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/enum_names.hpp"
#include "cutting/plan_records.hpp"
#include "cutting/records.hpp"
#include "documents/pack_view.hpp"
#include "lines/edit_op.hpp"
#include "opt/issue.hpp"
#include "opt/plan.hpp"
#include "pricing/families.hpp"
#include "pricing/price_import.hpp"
#include "pricing/records.hpp"
#include "projects/customers.hpp"
#include "projects/projects.hpp"
#include "quotes/free_lines.hpp"
#include "quotes/issue.hpp"
#include "quotes/preview.hpp"
#include "quotes/rates.hpp"
#include "quotes/settings.hpp"
#include "records/arguments.hpp"
#include "workspace/rounding.hpp"

namespace tobrek::app::workspace {

// The fixed numbering of the workspace requests, named after the command
// that sends each (optimize_done is sent by an optimise thread).
#define TOBREK_REQUEST_KINDS(X)                                                                    \
  X(ws_catalogue)                                                                                  \
  X(ws_customers)                                                                                  \
  X(ws_create_customer)                                                                            \
  X(ws_update_customer)                                                                            \
  X(ws_delete_customer)                                                                            \
  X(ws_projects)                                                                                   \
  X(ws_create_project)                                                                             \
  X(ws_update_project)                                                                             \
  X(ws_delete_project)                                                                             \
  X(ws_open_project)                                                                               \
  X(ws_edit)                                                                                       \
  X(ws_manual_lines)                                                                               \
  X(ws_undo)                                                                                       \
  X(ws_redo)                                                                                       \
  X(ws_trace)                                                                                      \
  X(ws_get_rounding)                                                                               \
  X(ws_set_rounding)                                                                               \
  X(ws_get_cutting_settings)                                                                       \
  X(ws_set_cutting_settings)                                                                       \
  X(ws_cut_optimize)                                                                               \
  X(ws_cut_cancel)                                                                                 \
  X(ws_cut_view)                                                                                   \
  X(ws_cut_bars)                                                                                   \
  X(ws_cost_view)                                                                                  \
  X(ws_order_list_data)                                                                            \
  X(doc_export_order)                                                                              \
  X(ws_devis_preview)                                                                              \
  X(ws_devis_issue)                                                                                \
  X(ws_devis_list)                                                                                 \
  X(ws_devis_print_data)                                                                           \
  X(ws_project_duplicate_variant)                                                                  \
  X(ws_devis_logo_pick)                                                                            \
  X(ws_devis_logo_clear)                                                                           \
  X(ws_devis_logo_get)                                                                             \
  X(ws_rates_list)                                                                                 \
  X(ws_rate_save)                                                                                  \
  X(ws_rate_delete)                                                                                \
  X(ws_devis_settings_get)                                                                         \
  X(ws_devis_settings_set)                                                                         \
  X(ws_devis_options_set)                                                                          \
  X(ws_project_lines)                                                                              \
  X(ws_project_line_save)                                                                          \
  X(ws_project_line_delete)                                                                        \
  X(ws_pack_view)                                                                                  \
  X(ws_cut_release)                                                                                \
  X(ws_cut_cancel_release)                                                                         \
  X(ws_stock_list)                                                                                 \
  X(ws_stock_profiles)                                                                             \
  X(ws_stock_add)                                                                                  \
  X(ws_stock_discard)                                                                              \
  X(catalogue_systems)                                                                             \
  X(catalogue_duplicate)                                                                           \
  X(catalogue_delete)                                                                              \
  X(catalogue_draft_open)                                                                          \
  X(catalogue_draft_get)                                                                           \
  X(catalogue_draft_op)                                                                            \
  X(catalogue_undo)                                                                                \
  X(catalogue_redo)                                                                                \
  X(catalogue_publish)                                                                             \
  X(catalogue_check_formula)                                                                       \
  X(catalogue_validate)                                                                            \
  X(catalogue_test_list)                                                                           \
  X(catalogue_test_save)                                                                           \
  X(catalogue_test_delete)                                                                         \
  X(catalogue_test_run)                                                                            \
  X(catalogue_test_trace)                                                                          \
  X(catalogue_mark_validated)                                                                      \
  X(catalogue_validation_status)                                                                   \
  X(items_list)                                                                                    \
  X(items_create)                                                                                  \
  X(items_update)                                                                                  \
  X(items_delete)                                                                                  \
  X(items_rename_supplier)                                                                         \
  X(items_quick_add)                                                                               \
  X(prices_set)                                                                                    \
  X(prices_clear)                                                                                  \
  X(finishes_list)                                                                                 \
  X(finishes_create)                                                                               \
  X(finishes_rename)                                                                               \
  X(finishes_delete)                                                                               \
  X(colours_list)                                                                                  \
  X(colours_create)                                                                                \
  X(colours_update)                                                                                \
  X(colours_delete)                                                                                \
  X(families_list)                                                                                 \
  X(families_create)                                                                               \
  X(families_update)                                                                               \
  X(families_delete)                                                                               \
  X(import_preview)                                                                                \
  X(import_apply)                                                                                  \
  X(import_revert)                                                                                 \
  X(optimize_done)

enum class RequestKind : std::uint8_t {
#define TOBREK_REQUEST_KIND_MEMBER(name) name,
  TOBREK_REQUEST_KINDS(TOBREK_REQUEST_KIND_MEMBER)
#undef TOBREK_REQUEST_KIND_MEMBER
};
#define TOBREK_REQUEST_KIND_TEXT(name) #name,
TOBREK_ENUM_NAMES(RequestKind, TOBREK_REQUEST_KINDS(TOBREK_REQUEST_KIND_TEXT))
#undef TOBREK_REQUEST_KIND_TEXT

// ws_get_rounding: the workshop rounding as it stands.
struct GetRounding {
  static constexpr RequestKind kind = RequestKind::ws_get_rounding;
};

// ws_set_rounding: replaces the whole workshop rounding.
struct SetRounding {
  static constexpr RequestKind kind = RequestKind::ws_set_rounding;
  std::vector<RoundingSetting> settings;
};

// ws_cut_cancel: the sender has already set the run's flag; the request only
// keeps its place in the queue and is answered Done at its turn.
struct CutCancel {
  static constexpr RequestKind kind = RequestKind::ws_cut_cancel;
  std::int64_t project = 0;
};

// ws_cut_optimize: the project's cutting job built here, then planned on an
// "optimize" thread of its own; answered once the draft is stored.
struct CutOptimize {
  static constexpr RequestKind kind = RequestKind::ws_cut_optimize;
  std::int64_t project = 0;
  bool use_offcuts = false;
};

// optimize_done: what an "optimize" thread hands back, on the reply channel
// and cancel flag of the ws_cut_optimize request that started it.
struct OptimizeDone {
  static constexpr RequestKind kind = RequestKind::optimize_done;
  std::int64_t project = 0;
  bool use_offcuts = false;
  std::string input_digest;
  std::string snapshot;
  std::vector<cutting::OffcutCap> offcut_caps;
  std::expected<opt::Plan, std::vector<opt::OptIssue>> result;
};

// ws_cut_view: the project's stored plans as the cutting screen shows them.
struct CutViewRequest {
  static constexpr RequestKind kind = RequestKind::ws_cut_view;
  std::int64_t project = 0;
};

// ws_open_project: the project evaluated afresh, with everything its screen
// shows first.
struct OpenProject {
  static constexpr RequestKind kind = RequestKind::ws_open_project;
  std::int64_t id = 0;
};

// ws_trace: the rule trace of one output of a construction of a project the
// thread holds evaluated.
struct Trace {
  static constexpr RequestKind kind = RequestKind::ws_trace;
  std::int64_t construction = 0;
  std::string output;
};

// ws_catalogue: the description of a published system (the example when
// none is named) that constructions are edited against.
struct Catalogue {
  static constexpr RequestKind kind = RequestKind::ws_catalogue;
  std::optional<std::string> system;
};

// catalogue_systems: the built-in example and every stored system.
struct CatalogueSystems {
  static constexpr RequestKind kind = RequestKind::catalogue_systems;
};

// The catalogue commands that name a system: the switch checks the system
// id (`source` for a copy) before their handlers run.
struct CatalogueDuplicate {
  static constexpr RequestKind kind = RequestKind::catalogue_duplicate;
  std::string source;
  std::string new_id;
};
struct CatalogueDelete {
  static constexpr RequestKind kind = RequestKind::catalogue_delete;
  std::string system;
};
struct DraftOpen {
  static constexpr RequestKind kind = RequestKind::catalogue_draft_open;
  std::string system;
};
struct DraftGet {
  static constexpr RequestKind kind = RequestKind::catalogue_draft_get;
  std::string system;
};
struct DraftEdit {
  static constexpr RequestKind kind = RequestKind::catalogue_draft_op;
  std::string system;
  records::DraftOp op;
};
struct DraftUndo {
  static constexpr RequestKind kind = RequestKind::catalogue_undo;
  std::string system;
};
struct DraftRedo {
  static constexpr RequestKind kind = RequestKind::catalogue_redo;
  std::string system;
};
struct CataloguePublish {
  static constexpr RequestKind kind = RequestKind::catalogue_publish;
  std::string system;
  std::string note;
};
struct CheckFormula {
  static constexpr RequestKind kind = RequestKind::catalogue_check_formula;
  std::string system;
  std::string typology;
  std::string field;
  std::string text;
};
// catalogue_validate: a newer one sets this one's cancel flag.
struct CatalogueValidate {
  static constexpr RequestKind kind = RequestKind::catalogue_validate;
  std::string system;
};

// The test bench of a system: its worked examples, their runs and traces,
// and the validated mark.
struct TestList {
  static constexpr RequestKind kind = RequestKind::catalogue_test_list;
  std::string system;
};
struct TestSave {
  static constexpr RequestKind kind = RequestKind::catalogue_test_save;
  std::string system;
  std::optional<std::int64_t> id; // none for a new case
  records::TestCaseInput test_case;
};
struct TestDelete {
  static constexpr RequestKind kind = RequestKind::catalogue_test_delete;
  std::string system;
  std::int64_t id = 0;
};
struct TestRun {
  static constexpr RequestKind kind = RequestKind::catalogue_test_run;
  std::string system;
  std::int64_t test_case = 0;
  std::optional<std::uint64_t> revision; // none for the working document
};
struct TestTrace {
  static constexpr RequestKind kind = RequestKind::catalogue_test_trace;
  std::string system;
  std::int64_t test_case = 0;
  std::optional<std::uint64_t> revision;
  std::string output;
};
struct MarkValidated {
  static constexpr RequestKind kind = RequestKind::catalogue_mark_validated;
  std::string system;
};
struct ValidationStatusRequest {
  static constexpr RequestKind kind = RequestKind::catalogue_validation_status;
  std::string system;
};

// ws_undo and ws_redo: one step back or forward in the project's history.
struct Undo {
  static constexpr RequestKind kind = RequestKind::ws_undo;
  std::int64_t project = 0;
};
struct Redo {
  static constexpr RequestKind kind = RequestKind::ws_redo;
  std::int64_t project = 0;
};

// The customer and project registers. A deletion carries the safety copy
// the thread takes inside its own transaction, once it has found the row.
struct ListCustomers {
  static constexpr RequestKind kind = RequestKind::ws_customers;
};
struct CreateCustomer {
  static constexpr RequestKind kind = RequestKind::ws_create_customer;
  projects::CustomerFields fields;
};
struct UpdateCustomer {
  static constexpr RequestKind kind = RequestKind::ws_update_customer;
  std::int64_t id = 0;
  projects::CustomerFields fields;
};
struct DeleteCustomer {
  static constexpr RequestKind kind = RequestKind::ws_delete_customer;
  std::int64_t id = 0;
  projects::SafetyCopy safety_copy;
};
struct ListProjects {
  static constexpr RequestKind kind = RequestKind::ws_projects;
  std::optional<std::int64_t> customer; // none: every project
};
struct CreateProject {
  static constexpr RequestKind kind = RequestKind::ws_create_project;
  std::int64_t customer = 0;
  projects::ProjectFields fields;
};
struct UpdateProject {
  static constexpr RequestKind kind = RequestKind::ws_update_project;
  std::int64_t id = 0;
  projects::ProjectFields fields;
};
struct DeleteProject {
  static constexpr RequestKind kind = RequestKind::ws_delete_project;
  std::int64_t id = 0;
  projects::SafetyCopy safety_copy;
};

// ws_get_cutting_settings and ws_set_cutting_settings: the four cutting
// settings, read or replaced as a whole.
struct GetCuttingSettings {
  static constexpr RequestKind kind = RequestKind::ws_get_cutting_settings;
};
struct SetCuttingSettings {
  static constexpr RequestKind kind = RequestKind::ws_set_cutting_settings;
  cutting::CuttingSettingsInput settings;
};

// ws_stock_list, ws_stock_profiles, ws_stock_add and ws_stock_discard: the
// offcut stock and the profile articles it is kept against.
struct StockList {
  static constexpr RequestKind kind = RequestKind::ws_stock_list;
  std::optional<std::string> status;
};
struct StockProfiles {
  static constexpr RequestKind kind = RequestKind::ws_stock_profiles;
};
struct StockAdd {
  static constexpr RequestKind kind = RequestKind::ws_stock_add;
  std::int64_t item_id = 0;
  std::string colour;
  std::string length;
};
struct StockDiscard {
  static constexpr RequestKind kind = RequestKind::ws_stock_discard;
  std::int64_t id = 0;
};

// ws_cut_release and ws_cut_cancel_release: the draft sent to the workshop,
// or the released plan taken back as the draft.
struct CutRelease {
  static constexpr RequestKind kind = RequestKind::ws_cut_release;
  std::int64_t project = 0;
};
struct CutCancelRelease {
  static constexpr RequestKind kind = RequestKind::ws_cut_cancel_release;
  std::int64_t project = 0;
};

// ws_cut_bars: the bar diagrams of the project's draft, else of its
// released plan; every group, or the one at `group`.
struct CutBars {
  static constexpr RequestKind kind = RequestKind::ws_cut_bars;
  std::int64_t project = 0;
  std::optional<std::uint64_t> group;
};

// ws_pack_view: the workshop pack of the project's released plan, else of
// its draft; the documents and the language as the page sent them.
struct PackViewRequest {
  static constexpr RequestKind kind = RequestKind::ws_pack_view;
  documents::PackRequest request;
};

// ws_cost_view: the job cost of the project's current draft, else of its
// released plan.
struct CostView {
  static constexpr RequestKind kind = RequestKind::ws_cost_view;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
};

// ws_order_list_data: the supplier order list of the project's plan.
struct OrderListData {
  static constexpr RequestKind kind = RequestKind::ws_order_list_data;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
  bool with_prices = false;
};

// The order list with its customer and project, as printed and exported.
struct OrderPrintData {
  static constexpr RequestKind kind = RequestKind::doc_export_order;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
  bool with_prices = false;
};

// The quote settings, read or replaced whole.
struct DevisSettingsGet {
  static constexpr RequestKind kind = RequestKind::ws_devis_settings_get;
};
struct DevisSettingsSet {
  static constexpr RequestKind kind = RequestKind::ws_devis_settings_set;
  quotes::Settings settings;
};

// The rates per typology: each change answers the whole list after it.
struct RatesList {
  static constexpr RequestKind kind = RequestKind::ws_rates_list;
  store::Lang lang = store::Lang::fr;
};
struct RateSave {
  static constexpr RequestKind kind = RequestKind::ws_rate_save;
  quotes::RateFields fields;
  store::Lang lang = store::Lang::fr;
};
struct RateDelete {
  static constexpr RequestKind kind = RequestKind::ws_rate_delete;
  std::string system;
  std::string typology;
  store::Lang lang = store::Lang::fr;
};

// A project's free lines: each change answers the project's whole list
// after it.
struct ProjectLinesList {
  static constexpr RequestKind kind = RequestKind::ws_project_lines;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
};
struct ProjectLineSave {
  static constexpr RequestKind kind = RequestKind::ws_project_line_save;
  std::int64_t project = 0;
  std::optional<std::int64_t> id; // none for a new line
  quotes::LineFields fields;
  store::Lang lang = store::Lang::fr;
};
struct ProjectLineDelete {
  static constexpr RequestKind kind = RequestKind::ws_project_line_delete;
  std::int64_t project = 0;
  std::int64_t id = 0;
  store::Lang lang = store::Lang::fr;
};
// ws_devis_options_set: the project's four quote options replaced at once.
struct DevisOptionsSet {
  static constexpr RequestKind kind = RequestKind::ws_devis_options_set;
  std::int64_t project = 0;
  quotes::Options options;
};

// ws_devis_preview: the project's quote priced as it would be issued now.
struct DevisPreview {
  static constexpr RequestKind kind = RequestKind::ws_devis_preview;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
};

// ws_devis_issue: the quote numbered and frozen at the request's time.
struct DevisIssue {
  static constexpr RequestKind kind = RequestKind::ws_devis_issue;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
};
// The issued quotes, read back from their frozen bodies.
struct DevisList {
  static constexpr RequestKind kind = RequestKind::ws_devis_list;
  std::int64_t project = 0;
  store::Lang lang = store::Lang::fr;
};
struct DevisPrintData {
  static constexpr RequestKind kind = RequestKind::ws_devis_print_data;
  std::int64_t id = 0;
  store::Lang lang = store::Lang::fr;
};
// ws_project_duplicate_variant: the project copied for another quote.
struct DuplicateVariant {
  static constexpr RequestKind kind = RequestKind::ws_project_duplicate_variant;
  std::int64_t project = 0;
};
// The quote logo. A pick carries the data URL the command made of the file
// the program's own dialog chose; the thread only stores it.
struct LogoStore {
  static constexpr RequestKind kind = RequestKind::ws_devis_logo_pick;
  std::string data_url;
};
struct LogoClear {
  static constexpr RequestKind kind = RequestKind::ws_devis_logo_clear;
};
struct LogoGet {
  static constexpr RequestKind kind = RequestKind::ws_devis_logo_get;
};

// ws_edit: one edit operation applied to a project's rows.
struct Edit {
  static constexpr RequestKind kind = RequestKind::ws_edit;
  std::int64_t project = 0;
  lines::EditOp op;
};

// ws_manual_lines: the lines of one manual construction, read from the
// database.
struct ManualLines {
  static constexpr RequestKind kind = RequestKind::ws_manual_lines;
  std::int64_t construction = 0;
};

// The articles and their prices.
struct ItemsList {
  static constexpr RequestKind kind = RequestKind::items_list;
  pricing::ItemFilter filter;
  store::Lang lang = store::Lang::fr;
};
struct ItemsCreate {
  static constexpr RequestKind kind = RequestKind::items_create;
  pricing::ItemInput input;
};
struct ItemsUpdate {
  static constexpr RequestKind kind = RequestKind::items_update;
  std::int64_t id = 0;
  pricing::ItemInput input;
};
struct ItemsDelete {
  static constexpr RequestKind kind = RequestKind::items_delete;
  std::int64_t id = 0;
};
struct ItemsRenameSupplier {
  static constexpr RequestKind kind = RequestKind::items_rename_supplier;
  std::string from;
  std::string to;
};
struct ItemsQuickAdd {
  static constexpr RequestKind kind = RequestKind::items_quick_add;
  records::QuickAdd input;
};
struct PricesSet {
  static constexpr RequestKind kind = RequestKind::prices_set;
  std::int64_t item = 0;
  std::optional<std::int64_t> finish; // none: the price of all finishes
  std::string amount;
  store::Lang lang = store::Lang::fr;
};
struct PricesClear {
  static constexpr RequestKind kind = RequestKind::prices_clear;
  std::int64_t item = 0;
  std::optional<std::int64_t> finish;
};

// Finishes, colours and price families: each change is answered with the
// table's whole list, read after the commit.
struct FinishesList {
  static constexpr RequestKind kind = RequestKind::finishes_list;
};
struct FinishesCreate {
  static constexpr RequestKind kind = RequestKind::finishes_create;
  std::string name;
};
struct FinishesRename {
  static constexpr RequestKind kind = RequestKind::finishes_rename;
  std::int64_t id = 0;
  std::string name;
};
struct FinishesDelete {
  static constexpr RequestKind kind = RequestKind::finishes_delete;
  std::int64_t id = 0;
};
struct ColoursList {
  static constexpr RequestKind kind = RequestKind::colours_list;
};
struct ColoursCreate {
  static constexpr RequestKind kind = RequestKind::colours_create;
  std::string name;
  std::optional<std::int64_t> finish;
};
struct ColoursUpdate {
  static constexpr RequestKind kind = RequestKind::colours_update;
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> finish;
};
struct ColoursDelete {
  static constexpr RequestKind kind = RequestKind::colours_delete;
  std::int64_t id = 0;
};
struct FamiliesList {
  static constexpr RequestKind kind = RequestKind::families_list;
  store::Lang lang = store::Lang::fr;
};
struct FamiliesCreate {
  static constexpr RequestKind kind = RequestKind::families_create;
  pricing::FamilyInput input;
};
struct FamiliesUpdate {
  static constexpr RequestKind kind = RequestKind::families_update;
  std::int64_t id = 0;
  pricing::FamilyInput input;
};
struct FamiliesDelete {
  static constexpr RequestKind kind = RequestKind::families_delete;
  std::int64_t id = 0;
  store::Lang lang = store::Lang::fr;
};

// The price import: the rows read from the source, planned against the
// articles and prices as they stand when the request is served.
struct ImportPreviewRequest {
  static constexpr RequestKind kind = RequestKind::import_preview;
  pricing::Rows rows;
  records::Mapping mapping;
  store::Lang lang = store::Lang::fr;
};
struct ImportApplyRequest {
  static constexpr RequestKind kind = RequestKind::import_apply;
  pricing::Rows rows;
  records::Mapping mapping;
  std::string file_name; // empty for pasted cells
  store::Lang lang = store::Lang::fr;
};
struct ImportRevertRequest {
  static constexpr RequestKind kind = RequestKind::import_revert;
  std::int64_t id = 0;
  store::Lang lang = store::Lang::fr;
};

using WorkspaceRequest = std::variant<
    GetRounding, SetRounding, CutCancel, OpenProject, Trace, Catalogue, Undo, Redo, ListCustomers,
    CreateCustomer, UpdateCustomer, DeleteCustomer, ListProjects, CreateProject, UpdateProject,
    DeleteProject, CatalogueSystems, GetCuttingSettings, SetCuttingSettings, StockList,
    StockProfiles, StockAdd, StockDiscard, Edit, ManualLines, CutBars, CutOptimize, OptimizeDone,
    CutViewRequest, CutRelease, CutCancelRelease, PackViewRequest, ItemsList, ItemsCreate,
    ItemsUpdate, ItemsDelete, ItemsRenameSupplier, ItemsQuickAdd, PricesSet, PricesClear,
    FinishesList, FinishesCreate, FinishesRename, FinishesDelete, ColoursList, ColoursCreate,
    ColoursUpdate, ColoursDelete, FamiliesList, FamiliesCreate, FamiliesUpdate, FamiliesDelete,
    CatalogueDuplicate, CatalogueDelete, DraftOpen, DraftGet, DraftEdit, DraftUndo, DraftRedo,
    CataloguePublish, CheckFormula, CatalogueValidate, TestList, TestSave, TestDelete, TestRun,
    TestTrace, MarkValidated, ValidationStatusRequest, CostView, ImportPreviewRequest,
    ImportApplyRequest, ImportRevertRequest, OrderListData, OrderPrintData, DevisSettingsGet,
    DevisSettingsSet, RatesList, RateSave, RateDelete, ProjectLinesList, ProjectLineSave,
    ProjectLineDelete, DevisOptionsSet, DevisPreview, DevisIssue, DevisList, DevisPrintData,
    DuplicateVariant, LogoStore, LogoClear, LogoGet>;

RequestKind request_kind(const WorkspaceRequest &request);

// The project a request's cancel rule is about (ws_cut_optimize and
// ws_cut_cancel), none for every other request.
std::optional<std::int64_t> cancel_rule_project(const WorkspaceRequest &request);

} // namespace tobrek::app::workspace
