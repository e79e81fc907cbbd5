// The commands of the cutting settings and the offcut stock: each reads its
// arguments, hands its request to the workspace thread and answers with the
// thread's reply.
#include "shell/commands.hpp"

#include "cutting/records.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/workspace_calls.hpp"

namespace tobrek::app::shell {

namespace {

using namespace workspace;

void ws_get_cutting_settings(CommandContext &ctx, Settle settle) {
  answer_from_workspace(ctx, GetCuttingSettings{}, settle);
}

void ws_set_cutting_settings(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto settings = args.required<cutting::CuttingSettingsInput>(
      "settings", cutting::read_cutting_settings_input);
  if (refused(settings, settle))
    return;
  answer_from_workspace(ctx, SetCuttingSettings{std::move(*settings)}, settle);
}

void ws_stock_list(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto status = args.optional<std::string>("status", records::read_text);
  if (refused(status, settle))
    return;
  answer_from_workspace(ctx, StockList{std::move(*status)}, settle);
}

void ws_stock_profiles(CommandContext &ctx, Settle settle) {
  answer_from_workspace(ctx, StockProfiles{}, settle);
}

void ws_stock_add(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto item = args.i64("itemId");
  if (refused(item, settle))
    return;
  auto colour = args.text("colour");
  if (refused(colour, settle))
    return;
  auto length = args.text("length");
  if (refused(length, settle))
    return;
  answer_from_workspace(ctx, StockAdd{*item, std::move(*colour), std::move(*length)}, settle);
}

// Release and cancel release.

// The bar diagrams.

void ws_cut_bars(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto project = args.i64("project");
  if (refused(project, settle))
    return;
  auto group = args.optional<std::uint64_t>("group", records::read_usize);
  if (refused(group, settle))
    return;
  answer_from_workspace(ctx, CutBars{*project, *group}, settle);
}

// The optimisation run and the cut view: the optimisation is answered once
// its draft is stored; its cancel acts when it is sent (the bridge's cancel
// rule) and is answered at its turn in the queue.
void ws_cut_optimize(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto project = args.i64("project");
  if (refused(project, settle))
    return;
  auto use_offcuts = args.boolean("useOffcuts");
  if (refused(use_offcuts, settle))
    return;
  answer_from_workspace(ctx, CutOptimize{*project, *use_offcuts}, settle);
}

} // namespace

void add_cutting_commands(CommandTable &table) {
  const auto row = [&](std::string_view name, std::vector<ArgSpec> args, RequestKind kind,
                       LaterBody body) {
    add_workspace_row(table, name, std::move(args), kind, std::move(body));
  };
  row("ws_get_cutting_settings", {}, RequestKind::ws_get_cutting_settings, ws_get_cutting_settings);
  row("ws_set_cutting_settings", {{"settings", ArgType::record, "CuttingSettingsInput"}},
      RequestKind::ws_set_cutting_settings, ws_set_cutting_settings);
  row("ws_stock_list", {{"status", ArgType::optional_text}}, RequestKind::ws_stock_list,
      ws_stock_list);
  row("ws_stock_profiles", {}, RequestKind::ws_stock_profiles, ws_stock_profiles);
  row("ws_stock_add",
      {{"itemId", ArgType::integer}, {"colour", ArgType::text}, {"length", ArgType::text}},
      RequestKind::ws_stock_add, ws_stock_add);
  row("ws_stock_discard", {{"id", ArgType::integer}}, RequestKind::ws_stock_discard,
      id_call<StockDiscard>("id"));

  // Release and cancel release.
  row("ws_cut_release", {{"project", ArgType::integer}}, RequestKind::ws_cut_release,
      id_call<CutRelease>("project"));
  row("ws_cut_cancel_release", {{"project", ArgType::integer}}, RequestKind::ws_cut_cancel_release,
      id_call<CutCancelRelease>("project"));

  // The bar diagrams.
  row("ws_cut_bars", {{"project", ArgType::integer}, {"group", ArgType::optional_non_negative}},
      RequestKind::ws_cut_bars, ws_cut_bars);

  row("ws_cut_optimize", {{"project", ArgType::integer}, {"useOffcuts", ArgType::boolean}},
      RequestKind::ws_cut_optimize, ws_cut_optimize);
  row("ws_cut_cancel", {{"project", ArgType::integer}}, RequestKind::ws_cut_cancel,
      id_call<CutCancel>("project"));
  row("ws_cut_view", {{"project", ArgType::integer}}, RequestKind::ws_cut_view,
      id_call<CutViewRequest>("project"));
}

} // namespace tobrek::app::shell
