// How a command hands its request to the workspace thread and answers with
// what the thread replies, holding no thread while the request waits.
#pragma once

#include <expected>
#include <string>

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

} // namespace tobrek::app::shell
