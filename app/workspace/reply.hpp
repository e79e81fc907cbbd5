// The answer of a workspace request (Reply), what the workspace thread
// answers with (WorkspaceResult), and the answer's writer: the payload of the
// variant alone, as compact JSON text for the page or as a JSON value for the
// self-test. A domain adds its variants here, each with the record its writer
// (write_json in the domain's records.hpp) turns into JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/bench.hpp"
#include "catalogue/catalogue_view.hpp"
#include "catalogue/drafts.hpp"
#include "catalogue/formula_check.hpp"
#include "catalogue/publish.hpp"
#include "catalogue/report.hpp"
#include "catalogue/revisions.hpp"
#include "catalogue/test_cases.hpp"
#include "catalogue/validated.hpp"
#include "costing/records.hpp"
#include "cutting/plan_records.hpp"
#include "cutting/records.hpp"
#include "documents/pack_view.hpp"
#include "lines/records.hpp"
#include "pricing/price_import.hpp"
#include "pricing/records.hpp"
#include "projects/records.hpp"
#include "quotes/free_lines.hpp"
#include "quotes/issue.hpp"
#include "quotes/preview.hpp"
#include "quotes/print_data.hpp"
#include "quotes/rates.hpp"
#include "quotes/settings.hpp"
#include "records/arguments.hpp"
#include "store/error.hpp"
#include "workspace/records.hpp"
#include "json/value.hpp"

namespace tobrek::app::workspace {

namespace reply {
struct Catalogue {
  catalogue::CatalogueView value;
};
struct Customers {
  std::vector<projects::CustomerListItem> value;
};
struct Customer {
  projects::CustomerRow value;
};
struct Projects {
  std::vector<projects::ProjectListItem> value;
};
struct Project {
  projects::ProjectRow value;
};
struct Opened {
  OpenReply value;
};
struct Edited {
  EditReply value;
};
struct ManualLines {
  std::vector<lines::ManualLineView> value;
};
// A free JSON value, written as it is held.
struct Trace {
  core::json::Value value;
};
struct Rounding {
  std::vector<records::RoundingSetting> value;
};
struct Systems {
  std::vector<catalogue::SystemRow> value;
};
struct Draft {
  catalogue::DraftView value;
};
struct Published {
  catalogue::PublishReply value;
};
// The formula check: none or one finding.
struct Formula {
  std::vector<catalogue::FormulaFinding> value;
};
struct Validation {
  catalogue::ValidationReport value;
};
struct Tests {
  std::vector<catalogue::TestCaseView> value;
};
struct Bench {
  catalogue::BenchRun value;
};
struct ValidationStatus {
  catalogue::ValidationStatus value;
};
// The stored quote logo, or none.
struct Logo {
  std::optional<std::string> value;
};
struct Id {
  std::int64_t value = 0;
};
struct Cutting {
  cutting::CuttingSettingsView value;
};
struct Stock {
  std::vector<cutting::OffcutView> value;
};
struct StockItem {
  cutting::OffcutView value;
};
struct StockProfiles {
  std::vector<cutting::StockProfile> value;
};
struct Bars {
  cutting::BarsReply value;
};
struct Cut {
  cutting::CutView value;
};
struct Pack {
  documents::PackView value;
};
struct Items {
  std::vector<pricing::ItemView> value;
};
struct Finishes {
  std::vector<pricing::FinishView> value;
};
struct Colours {
  std::vector<pricing::ColourView> value;
};
struct Families {
  std::vector<pricing::FamilyView> value;
};
struct Cost {
  costing::JobCost value;
};
struct ImportPreview {
  pricing::ImportPreview value;
};
struct ImportDone {
  pricing::ImportDone value;
};
struct ImportReverted {
  pricing::RevertDone value;
};
struct Order {
  costing::OrderList value;
};
struct OrderPrint {
  costing::OrderDoc value;
};
struct DevisSettings {
  quotes::Settings value;
};
struct Rates {
  std::vector<quotes::RateView> value;
};
struct ProjectLines {
  std::vector<quotes::LineView> value;
};
struct Devis {
  quotes::Preview value;
};
struct DevisItem {
  quotes::DevisItem value;
};
struct DevisList {
  std::vector<quotes::DevisItem> value;
};
struct DevisPrint {
  quotes::PrintData value;
};
struct Done {};
} // namespace reply

using Reply =
    std::variant<reply::Catalogue, reply::Customers, reply::Customer, reply::Projects,
                 reply::Project, reply::Opened, reply::Edited, reply::ManualLines, reply::Trace,
                 reply::Rounding, reply::Systems, reply::Logo, reply::Id, reply::Cutting,
                 reply::Stock, reply::StockItem, reply::StockProfiles, reply::Bars, reply::Cut,
                 reply::Pack, reply::Items, reply::Finishes, reply::Colours, reply::Families,
                 reply::Draft, reply::Published, reply::Formula, reply::Validation, reply::Tests,
                 reply::Bench, reply::ValidationStatus, reply::Cost, reply::ImportPreview,
                 reply::ImportDone, reply::ImportReverted, reply::Order, reply::OrderPrint,
                 reply::DevisSettings, reply::Rates, reply::ProjectLines, reply::Devis,
                 reply::DevisItem, reply::DevisList, reply::DevisPrint, reply::Done>;

// The answer's JSON text; the reply is released whether or not it could be
// written, and on failure nothing of the text is kept.
std::expected<std::string, std::string> serialize_reply_text(Reply reply);
// Appends the answer's text to `out`; on failure `out` may hold part of it.
std::expected<void, std::string> write_reply_json(const Reply &reply, std::string &out);
// The same content as a JSON value (object members in byte order).
std::expected<core::json::Value, std::string> reply_to_value(const Reply &reply);

// Parts of answers as values, for checks that look at them outside an
// answer: each equals that part of the answer's value.
core::json::Value pack_view_to_value(const documents::PackView &pack); // the Pack answer
core::json::Value plan_meta_to_value(const cutting::PlanMeta &plan);   // "draft", "released"
// "constructions" of an opened project, "changed" of an edit.
core::json::Value construction_rows_to_value(const std::vector<lines::ConstructionView> &rows);
core::json::Value string_to_value(std::string_view text); // the Logo answer with a logo

// What the workspace thread answers a request with.
using WorkspaceResult = std::expected<Reply, store::AppError>;

} // namespace tobrek::app::workspace
