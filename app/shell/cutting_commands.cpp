// The commands of the cutting settings, the offcut stock, the optimisation
// run and the cut view: each reads its arguments into its request and
// answers with the workspace thread's reply.
#include "shell/commands.hpp"

#include "cutting/records.hpp"
#include "records/args.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

Read get_cutting_settings(const Args &, const CommandContext &) { return GetCuttingSettings{}; }

Read set_cutting_settings(const Args &args, const CommandContext &) {
  auto settings = args.required<cutting::CuttingSettingsInput>(
      "settings", cutting::read_cutting_settings_input);
  TOBREK_TRY(settings);
  return SetCuttingSettings{std::move(*settings)};
}

Read stock_list(const Args &args, const CommandContext &) {
  auto status = args.optional<std::string>("status", records::read_text);
  TOBREK_TRY(status);
  return StockList{std::move(*status)};
}

Read stock_profiles(const Args &, const CommandContext &) { return StockProfiles{}; }

Read stock_add(const Args &args, const CommandContext &) {
  auto item = args.i64("itemId");
  TOBREK_TRY(item);
  auto colour = args.text("colour");
  TOBREK_TRY(colour);
  auto length = args.text("length");
  TOBREK_TRY(length);
  return StockAdd{*item, std::move(*colour), std::move(*length)};
}

Read stock_discard(const Args &args, const CommandContext &) {
  return id_request<StockDiscard>(args, "id");
}

// Release and cancel release.
Read cut_release(const Args &args, const CommandContext &) {
  return id_request<CutRelease>(args, "project");
}

Read cut_cancel_release(const Args &args, const CommandContext &) {
  return id_request<CutCancelRelease>(args, "project");
}

// The bar diagrams.
Read cut_bars(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto group = args.optional<std::uint64_t>("group", records::read_usize);
  TOBREK_TRY(group);
  return CutBars{*project, *group};
}

// The optimisation run and the cut view: the optimisation is answered once
// its draft is stored; its cancel acts when it is sent (the bridge's cancel
// rule) and is answered at its turn in the queue.
Read cut_optimize(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto use_offcuts = args.boolean("useOffcuts");
  TOBREK_TRY(use_offcuts);
  return CutOptimize{*project, *use_offcuts};
}

Read cut_cancel(const Args &args, const CommandContext &) {
  return id_request<CutCancel>(args, "project");
}

Read cut_view(const Args &args, const CommandContext &) {
  return id_request<CutViewRequest>(args, "project");
}

} // namespace

void add_cutting_commands(CommandTable &table) {
  add_workspace_row(table, "ws_get_cutting_settings", get_cutting_settings);
  add_workspace_row(table, "ws_set_cutting_settings", set_cutting_settings);
  add_workspace_row(table, "ws_stock_list", stock_list);
  add_workspace_row(table, "ws_stock_profiles", stock_profiles);
  add_workspace_row(table, "ws_stock_add", stock_add);
  add_workspace_row(table, "ws_stock_discard", stock_discard);
  add_workspace_row(table, "ws_cut_release", cut_release);
  add_workspace_row(table, "ws_cut_cancel_release", cut_cancel_release);
  add_workspace_row(table, "ws_cut_bars", cut_bars);
  add_workspace_row(table, "ws_cut_optimize", cut_optimize);
  add_workspace_row(table, "ws_cut_cancel", cut_cancel);
  add_workspace_row(table, "ws_cut_view", cut_view);
}

} // namespace tobrek::app::shell
