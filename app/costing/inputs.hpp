// What the job cost and the order list both start from: which stored plan of
// a project is priced (the current draft, else the released plan) and
// whether it is out of date, the glass articles of the project's
// constructions, and the plan's snapshot read strictly into plain records.
// Read only.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/unit_costs.hpp"
#include "cutting/cut_view.hpp"
#include "cutting/plan_state.hpp"
#include "store/error.hpp"

namespace tobrek::app::costing {

struct CostingPlan {
  cutting::PlanRow chosen_plan;
  bool outdated = false;
};

// E_NOT_FOUND {id} without the project; E_NO_PLAN without any plan;
// E_PLAN_OUT_OF_DATE with only a draft that is out of date or of another
// optimiser or snapshot format. Both plans are read before either is judged.
std::expected<CostingPlan, store::AppError> load_costing_plan_state(cutting::CutViewContext &ctx,
                                                                    std::int64_t project_id);

struct CostingConstructions {
  GlassItems glass_items;
  ManualGlassItems manual_glass_items;
};

std::expected<CostingConstructions, store::AppError>
load_costing_constructions(store::Connection &conn, std::int64_t project_id);

// What the job cost and the order list both start from.
struct CostingSources {
  CostingPlan plan;
  Articles articles;
  CostingConstructions constructions;
  PricingContext pricing;
};

// The plan state, the articles, the constructions' glass and the prices,
// in that order; the first failure is the answer.
std::expected<CostingSources, store::AppError> load_costing_sources(cutting::CutViewContext &ctx,
                                                                    std::int64_t project_id);

// The members of the plan snapshot that costing reads.
struct SnapInput {
  std::string authored;
};
struct SnapLine {
  std::string kind;
  std::optional<std::string> label;
};
struct SnapGlass {
  std::string width;
  std::string height;
  std::uint64_t quantity = 0;
  std::optional<std::string> width_exact_nm;
  std::optional<std::string> height_exact_nm;
};
struct SnapLength {
  std::optional<std::string> article_id;
  std::string exact_nm;
};
struct SnapAccessory {
  std::optional<std::string> article_id;
  std::uint64_t count = 0;
};
struct SnapResults {
  std::vector<SnapGlass> glass;
  std::vector<SnapLength> length_accessories;
  std::vector<SnapAccessory> accessories;
};
struct SnapConstruction {
  std::int64_t id = 0;
  std::string position_code;
  std::int64_t quantity = 0;
  std::string kind;
  std::string system_id;
  std::optional<std::string> typology_id;
  std::optional<std::string> colour;
  std::map<std::string, SnapInput> inputs;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::vector<SnapLine> lines;
  std::optional<SnapResults> results;
};
struct SnapName {
  std::string id;
  std::string code;
};
struct Snapshot {
  std::vector<SnapConstruction> constructions;
  std::vector<SnapName> accessories;
};

// Records as objects (other keys skipped, a key twice refused) or as arrays
// of their members in order; integers without fraction or exponent. The
// message never reaches the user: callers answer E_PLAN_CORRUPT.
std::expected<Snapshot, std::string> read_cost_snapshot(std::string_view text);

// The code the snapshot gives an accessory article id, else the id itself.
std::string accessory_report(const Snapshot &snapshot, const std::optional<std::string> &id);

// A pane's side in nanometres: its exact text when the snapshot has one,
// else its authored size; E_PLAN_CORRUPT {plan} when neither reads.
std::expected<Rational, store::AppError> pane_side(std::int64_t plan_id,
                                                   const std::optional<std::string> &exact,
                                                   const std::string &authored);

// The checks both consumers make before reading the snapshot, in order:
// E_PLAN_OUT_OF_DATE without a parsed plan, E_PLAN_INCOMPLETE, then
// E_PLAN_CORRUPT {plan} for a snapshot that does not read.
std::expected<Snapshot, store::AppError> checked_snapshot(const cutting::PlanRow &plan);

} // namespace tobrek::app::costing
