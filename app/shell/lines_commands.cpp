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

// `entry`, when given, is the history entry the caller means to step over.
template <class Request> Read step_request(const Args &args) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto entry = args.optional<std::int64_t>("entry", records::read_i64);
  TOBREK_TRY(entry);
  return Request{*project, *entry};
}

Read undo(const Args &args, const CommandContext &) { return step_request<Undo>(args); }

Read redo(const Args &args, const CommandContext &) { return step_request<Redo>(args); }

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
