// Job costing: the cost view of a project's plan.
#include "shell/commands.hpp"

#include "records/args.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

// Reads the project id and then the language. TOBREK_TRY ends the call with the first argument's
// error, so a CostView request is built only when both arguments read.
Read cost_view(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return CostView{*project, *lang};
}

// Reads the same two arguments as cost_view, plus withPrices, which must read as a boolean before
// the OrderListData request is built.
Read order_list_data(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  auto with_prices = args.boolean("withPrices");
  TOBREK_TRY(with_prices);
  return OrderListData{*project, *lang, *with_prices};
}

} // namespace

void add_costing_commands(CommandTable &table) {
  add_workspace_row(table, "ws_order_list_data", order_list_data);
  add_workspace_row(table, "ws_cost_view", cost_view);
}

} // namespace tobrek::app::shell
