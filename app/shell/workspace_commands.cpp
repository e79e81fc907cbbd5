// The rows of the workshop rounding, project opening, trace and catalogue
// view commands: each reads its arguments in order into its
// request and answers with the workspace thread's reply.
#include "shell/commands.hpp"

#include "records/args.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;

Read get_rounding(const Args &, const CommandContext &) { return workspace::GetRounding{}; }

Read set_rounding(const Args &args, const CommandContext &) {
  auto settings = args.required<std::vector<records::RoundingSetting>>(
      "settings", records::read_rounding_settings);
  TOBREK_TRY(settings);
  return workspace::SetRounding{std::move(*settings)};
}

Read open_project(const Args &args, const CommandContext &) {
  return id_request<workspace::OpenProject>(args, "id");
}

Read trace(const Args &args, const CommandContext &) {
  auto construction = args.i64("construction");
  TOBREK_TRY(construction);
  auto output = args.text("output");
  TOBREK_TRY(output);
  return workspace::Trace{*construction, std::move(*output)};
}

Read catalogue(const Args &args, const CommandContext &) {
  auto system = args.optional<std::string>("system", records::read_text);
  TOBREK_TRY(system);
  return workspace::Catalogue{std::move(*system)};
}

} // namespace

void add_rounding_commands(CommandTable &table) {
  add_workspace_row(table, "ws_get_rounding", get_rounding);
  add_workspace_row(table, "ws_set_rounding", set_rounding);
}

void add_project_state_commands(CommandTable &table) {
  add_workspace_row(table, "ws_open_project", open_project);
  add_workspace_row(table, "ws_trace", trace);
  add_workspace_row(table, "ws_catalogue", catalogue);
}

} // namespace tobrek::app::shell
