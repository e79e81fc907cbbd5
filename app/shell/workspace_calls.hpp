// How a command hands its request to the workspace thread and answers with
// what the thread replies, holding no thread while the request waits.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/args.hpp"

#include "shell/answers.hpp"
#include "shell/switch.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::shell {

// Sends the request through the command's "ws" handle; the call is settled
// with the reply's JSON text, or with the error value of a refusal.
void answer_from_workspace(CommandContext &ctx, workspace::WorkspaceRequest request,
                           const Settle &settle);

// A request kind as the command table's number for it.
constexpr int request(workspace::RequestKind kind) { return static_cast<int>(kind); }

// A refused argument answers its reader's text; true when it did.
template <class T> bool refused(const std::expected<T, std::string> &arg, const Settle &settle) {
  if (arg)
    return false;
  settle(std::unexpected(json_string_text(arg.error())));
  return true;
}

// The body of a workspace call whose one argument is an id, sent as the
// request's only field.
template <class Request> LaterBody id_call(std::string_view key) {
  return [key](CommandContext &ctx, Settle settle) {
    const records::Args args(ctx.command, ctx.body);
    auto id = args.i64(key);
    if (refused(id, settle))
      return;
    answer_from_workspace(ctx, Request{*id}, settle);
  };
}

// Adds a command that runs as a task and is answered from the workspace thread.
inline void add_workspace_row(CommandTable &table, std::string_view name, std::vector<ArgSpec> args,
                              workspace::RequestKind kind, LaterBody body) {
  table.add({name, Runs::task, std::move(args), {Need::ws}, {request(kind)}, {}, std::move(body)});
}

} // namespace tobrek::app::shell
