// How a command hands its request to the workspace thread and answers with
// what the thread replies, holding no thread while the request waits.
#pragma once

#include "shell/switch.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::shell {

// Sends the request through the command's "ws" handle; the call is settled
// with the reply's JSON text, or with the error value of a refusal.
void answer_from_workspace(CommandContext &ctx, workspace::WorkspaceRequest request,
                           const Settle &settle);

} // namespace tobrek::app::shell
