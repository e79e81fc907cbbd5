// The commands of a project's lines: each reads its arguments, hands its
// request to the workspace thread and answers with the thread's reply.
#include "shell/commands.hpp"

#include "lines/edit_op.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/workspace_calls.hpp"

namespace tobrek::app::shell {

namespace {

using namespace workspace;

void ws_edit(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto project = args.i64("project");
  if (refused(project, settle))
    return;
  auto op = args.required<lines::EditOp>("op", lines::read_edit_op);
  if (refused(op, settle))
    return;
  answer_from_workspace(ctx, Edit{*project, std::move(*op)}, settle);
}

} // namespace

void add_lines_commands(CommandTable &table) {
  const auto row = [&](std::string_view name, std::vector<ArgSpec> args, RequestKind kind,
                       LaterBody body) {
    add_workspace_row(table, name, std::move(args), kind, std::move(body));
  };
  row("ws_edit", {{"project", ArgType::integer}, {"op", ArgType::record, "EditOp"}},
      RequestKind::ws_edit, ws_edit);
  row("ws_undo", {{"project", ArgType::integer}}, RequestKind::ws_undo, id_call<Undo>("project"));
  row("ws_redo", {{"project", ArgType::integer}}, RequestKind::ws_redo, id_call<Redo>("project"));
  row("ws_manual_lines", {{"construction", ArgType::integer}}, RequestKind::ws_manual_lines,
      id_call<ManualLines>("construction"));
}

} // namespace tobrek::app::shell
