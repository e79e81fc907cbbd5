// The workshop pack of a project: the cut list, bar diagrams, glass list,
// accessory list and construction sheets of one stored plan, built only from
// that plan and the snapshot frozen in it. Only the names of the project and
// its customer, the moment of printing and whether the project has changed
// since the plan was made are read live. Read only; all or nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cutting/cut_view.hpp"
#include "cutting/pack_rows.hpp"
#include "cutting/plan_state.hpp"
#include "opt/issue.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "json/value.hpp"

namespace tobrek::app::documents {

// The documents of a pack in their fixed order.
inline constexpr std::string_view pack_document_names[] = {"cut_list", "bars", "glass",
                                                           "accessories", "constructions"};

struct SystemHeader {
  std::string name;
  std::uint32_t revision = 0;
};

struct HeaderSettings {
  std::string kerf; // millimetres without unit
  std::string start_trim;
  std::string end_trim;
  std::string min_offcut;
};

struct PackHeader {
  std::string customer;
  std::string project;
  std::optional<std::string> reference;
  std::int64_t plan_id = 0;
  bool released = false;
  std::optional<std::string> released_at; // local "%Y-%m-%d %H:%M"
  std::string printed_at;
  bool unvalidated = false;
  // Some system that is not validated is no maker's catalogue either.
  bool example_data = false;
  std::vector<SystemHeader> systems;
  std::string engine_version;
  std::string optimizer_version;
  bool out_of_date = false;
  HeaderSettings settings;
};

struct RefusedGroup {
  std::string profile;
  std::string profile_code;
  std::string colour;
  std::vector<opt::OptIssue> errors;
};

struct PackCover {
  core::json::Value excluded; // as the snapshot holds it
  std::vector<RefusedGroup> refused;
};

struct GlassRow {
  std::string position;
  std::string role;
  std::uint64_t quantity = 0;
  std::string width;
  std::string height;
  std::optional<std::string> glazing;
};

struct GlassTotal {
  std::string width; // the texts of the first pane of that size
  std::string height;
  std::uint64_t quantity = 0;
};

struct GlassList {
  std::vector<GlassRow> rows;
  std::vector<GlassTotal> totals; // by exact width, then exact height
};

struct AccessoryRow {
  std::string position;
  std::string role;
  std::uint64_t quantity = 0; // units of the construction
  std::string each;           // pieces, or millimetres
  std::string total;          // pieces, or metres
};

struct AccessoryGroup {
  std::string code;
  std::string name;
  std::string unit; // "piece" or "length"
  std::string total;
  std::vector<AccessoryRow> rows;
};

struct ConstructionSheet {
  std::int64_t id = 0;
  std::string code;
  std::optional<std::string> typology;
  std::uint64_t quantity = 0;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::optional<std::string> colour;
  std::optional<std::string> handing;
  std::optional<std::string> glazing;
  std::optional<std::string> notes;
  std::optional<core::json::Value> drawing;
  std::optional<std::vector<core::json::Value>> lines;
};

struct PackView {
  std::string language;
  std::vector<std::string> documents; // in the fixed order
  PackHeader header;
  PackCover cover;
  // Each list only when its document was asked for.
  std::optional<std::vector<cutting::CutGroup>> cut_list;
  std::optional<std::vector<cutting::PackBars>> bars;
  std::optional<GlassList> glass;
  std::optional<std::vector<AccessoryGroup>> accessories;
  std::optional<std::vector<ConstructionSheet>> constructions;
};

struct PackRequest {
  std::int64_t project = 0;
  std::vector<std::string> documents;
  std::string language;
};

// Whether a stored plan may be printed: current, out of date, or made by
// another optimiser version or snapshot format.
enum class PackPlanState { current, out_of_date, stale_version };

// What the pack reads live.
struct LiveTexts {
  std::string customer;
  std::string project;
  std::optional<std::string> reference;
  std::string printed_at;
};

// The pack of one plan row. A plan is printed when it is current, or out of
// date and released; any other (a draft the project has outgrown, another
// version or format) is E_PLAN_OUT_OF_DATE. A snapshot or plan that cannot
// be resolved is E_PLAN_CORRUPT {plan}; duplicate position codes are
// E_POSITION_DUPLICATE {codes}.
std::expected<PackView, store::AppError> build_pack_view(const cutting::PlanRow &plan,
                                                         PackPlanState state, const LiveTexts &live,
                                                         const PackRequest &request,
                                                         const store::Clock &clock);

// ws_pack_view: checks the documents and the language (E_UNKNOWN_FIELD
// {field}), reads the project and its customer (E_NOT_FOUND {id}), takes the
// released plan, else the draft (E_NO_PLAN without either; an error reading
// the released plan is the answer, never a fall back to the draft), decides
// its state and builds the pack.
std::expected<PackView, store::AppError>
load_pack_view(cutting::CutViewContext &ctx, const store::Clock &clock, const PackRequest &request);

template <class W> void write_json(W &w, const PackView &pack);

// The pack as the JSON text the page and the print window read.
std::string write_pack_view_json(const PackView &pack);

} // namespace tobrek::app::documents
