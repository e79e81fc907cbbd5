// The job cost of a project: its current plan priced with the workshop's
// articles and prices. Profile material comes from the plan's own bars and
// cuts, accessories, gaskets and glass from the results frozen in its
// snapshot; labour from the rates per typology; cost-only free lines as
// extras. Whatever cannot be costed is reported, never counted as zero
// silently. Amounts stay exact until each is rounded once to centimes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "costing/inputs.hpp"
#include "costing/records.hpp"
#include "costing/unit_costs.hpp"
#include "cutting/cut_view.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::costing {

// A row of the rates per typology; a NULL system or typology reads as "".
struct TypologyRate {
  std::string system_id;
  std::string typology_id;
  std::optional<std::string> labour_basis; // "unit" or "m2"
  std::optional<std::int64_t> labour_centimes;
  std::optional<std::int64_t> sell_m2_centimes;
  std::optional<std::int64_t> sell_unit_centimes;
};

// Every rate, by system then typology.
std::expected<std::vector<TypologyRate>, store::AppError>
load_typology_rates(store::Connection &conn);

// A stored free line of a project; the job cost reads its article, label,
// quantity, cost and mark, the quotes all of it.
struct ProjectLine {
  std::int64_t id = 0;
  std::int64_t project_id = 0;
  std::int64_t sort_key = 0;
  std::optional<std::int64_t> item_id;
  std::string label;
  std::int64_t quantity = 0; // thousandths
  std::string unit;
  std::optional<std::int64_t> unit_price_centimes;
  std::optional<std::int64_t> unit_cost_centimes;
  bool internal = false;
  bool operator==(const ProjectLine &) const = default;
};

// The project's free lines by sort key.
std::expected<std::vector<ProjectLine>, store::AppError>
load_project_lines(store::Connection &conn, std::int64_t project_id);

// The exact labour of a construction of quantity q, none when no rate
// applies or a rate per m² has no readable width and height.
std::optional<Rational> construction_labour(const std::vector<TypologyRate> &rates,
                                            const SnapConstruction &construction, std::int64_t q);

struct JobCostInputs {
  const CostingPlan &plan;
  const Articles &articles;
  const CostingConstructions &constructions;
  const PricingContext &pricing;
  const std::vector<TypologyRate> &rates;
  const std::vector<ProjectLine> &lines;
  store::Lang lang = store::Lang::fr;
};

std::expected<JobCost, store::AppError> compute_job_cost(const JobCostInputs &inputs);

struct CostView {
  JobCost cost;
  CostingPlan plan;
};

// Every input loaded in order, the first failure the answer, then the cost.
std::expected<CostView, store::AppError> build_cost_view(cutting::CutViewContext &ctx,
                                                         std::int64_t project_id, store::Lang lang);

} // namespace tobrek::app::costing
