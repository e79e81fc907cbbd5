// The commands of a project's lines: each reads its arguments into its
// request and answers with the workspace thread's reply.
#include "shell/commands.hpp"

#include "lines/edit_op.hpp"
#include "records/args.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

Read edit(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto op = args.required<lines::EditOp>("op", lines::read_edit_op);
  TOBREK_TRY(op);
  return Edit{*project, std::move(*op)};
}

Read undo(const Args &args, const CommandContext &) { return id_request<Undo>(args, "project"); }

Read redo(const Args &args, const CommandContext &) { return id_request<Redo>(args, "project"); }

Read manual_lines(const Args &args, const CommandContext &) {
  return id_request<ManualLines>(args, "construction");
}

} // namespace

void add_lines_commands(CommandTable &table) {
  add_workspace_row(table, "ws_edit", edit);
  add_workspace_row(table, "ws_undo", undo);
  add_workspace_row(table, "ws_redo", redo);
  add_workspace_row(table, "ws_manual_lines", manual_lines);
}

} // namespace tobrek::app::shell
