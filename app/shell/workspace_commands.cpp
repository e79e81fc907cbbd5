// The rows of the workshop rounding, project opening, trace, catalogue view
// and system list commands: each reads its arguments in its row's order
// into its request and answers with the workspace thread's reply.
#include "shell/commands.hpp"

#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/workspace_calls.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using workspace::RequestKind;
using workspace::WorkspaceRequest;

// The request of one call, or the argument failure text the page is shown.
using Read = std::expected<WorkspaceRequest, std::string>;

Read get_rounding(const Args &) { return workspace::GetRounding{}; }

Read set_rounding(const Args &args) {
  auto settings = args.required<std::vector<records::RoundingSetting>>(
      "settings", records::read_rounding_settings);
  if (!settings)
    return std::unexpected(std::move(settings.error()));
  return workspace::SetRounding{std::move(*settings)};
}

Read open_project(const Args &args) {
  auto id = args.i64("id");
  if (!id)
    return std::unexpected(std::move(id.error()));
  return workspace::OpenProject{*id};
}

Read trace(const Args &args) {
  auto construction = args.i64("construction");
  if (!construction)
    return std::unexpected(std::move(construction.error()));
  auto output = args.text("output");
  if (!output)
    return std::unexpected(std::move(output.error()));
  return workspace::Trace{*construction, std::move(*output)};
}

Read catalogue(const Args &args) {
  auto system = args.optional<std::string>("system", records::read_text);
  if (!system)
    return std::unexpected(std::move(system.error()));
  return workspace::Catalogue{std::move(*system)};
}

Read catalogue_systems(const Args &) { return workspace::CatalogueSystems{}; }

// A task row that reads its request and sends it; a refused argument is
// answered before anything is sent, so no cancel flag is touched.
void add_row(CommandTable &table, std::string_view name, std::vector<ArgSpec> args,
             RequestKind kind, Read (*read)(const Args &)) {
  table.add({name,
             Runs::task,
             std::move(args),
             {Need::ws},
             {static_cast<int>(kind)},
             {},
             [read](CommandContext &ctx, Settle settle) {
               auto request = read(Args(ctx.command, ctx.body));
               if (!request)
                 return settle(std::unexpected(json_string_text(request.error())));
               answer_from_workspace(ctx, std::move(*request), settle);
             }});
}

} // namespace

void add_rounding_commands(CommandTable &table) {
  add_row(table, "ws_get_rounding", {}, RequestKind::ws_get_rounding, get_rounding);
  add_row(table, "ws_set_rounding", {{"settings", ArgType::record, "RoundingSetting list"}},
          RequestKind::ws_set_rounding, set_rounding);
}

void add_project_state_commands(CommandTable &table) {
  add_row(table, "ws_open_project", {{"id", ArgType::integer}}, RequestKind::ws_open_project,
          open_project);
  add_row(table, "ws_trace", {{"construction", ArgType::integer}, {"output", ArgType::text}},
          RequestKind::ws_trace, trace);
  add_row(table, "ws_catalogue", {{"system", ArgType::optional_text}}, RequestKind::ws_catalogue,
          catalogue);
}

void add_catalogue_list_commands(CommandTable &table) {
  add_row(table, "catalogue_systems", {}, RequestKind::catalogue_systems, catalogue_systems);
}

} // namespace tobrek::app::shell
