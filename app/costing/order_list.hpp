// The supplier order list of a project's current plan: the new bars per
// profile, colour and length, accessories and gaskets with what is needed
// and what to order in whole packs and rolls, and glass panes per article
// and size, grouped by supplier, with or without net prices. What has no
// article behind it is listed apart. Read only.
#pragma once

#include <cstdint>
#include <expected>

#include "costing/inputs.hpp"
#include "costing/records.hpp"
#include "costing/unit_costs.hpp"
#include "cutting/cut_view.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::costing {

struct OrderInputs {
  const CostingPlan &plan;
  const PricingContext &pricing;
  const Articles &articles;
  const CostingConstructions &constructions;
  store::Lang lang = store::Lang::fr;
  bool with_prices = false;
};

std::expected<OrderList, store::AppError> build_order_list(const OrderInputs &inputs);

// ws_order_list_data: the plan state, the articles, the constructions' glass
// and the prices, in that order; the first failure is the answer.
std::expected<OrderList, store::AppError> load_order_list(cutting::CutViewContext &ctx,
                                                          std::int64_t project_id, store::Lang lang,
                                                          bool with_prices);

// The order list with its customer and project for printing:
// E_NOT_FOUND {id} without the project or its customer.
std::expected<OrderDoc, store::AppError> order_print_data(cutting::CutViewContext &ctx,
                                                          const store::Clock &clock,
                                                          std::int64_t project_id, store::Lang lang,
                                                          bool with_prices);

} // namespace tobrek::app::costing
