#include "shell/workspace_calls.hpp"

#include "shell/answers.hpp"
#include "shell/bridge.hpp"

namespace tobrek::app::shell {

namespace {

CommandResult reply_text(workspace::WorkspaceResult result) {
  if (!result)
    return std::unexpected(command_error_value(std::move(result.error())));
  auto text = workspace::serialize_reply_text(std::move(*result));
  if (!text)
    return std::unexpected(json_string_text(text.error()));
  return std::move(*text);
}

} // namespace

void answer_from_workspace(CommandContext &ctx, workspace::WorkspaceRequest request,
                           const Settle &settle) {
  platform::Shell *app = &ctx.app;
  call_workspace(*ctx.ws, std::move(request), [app, settle](workspace::WorkspaceResult result) {
    // The reply arrives on the workspace thread: writing it out is left to a
    // worker, so the thread goes on to its next request. A pool that has
    // shut down drops the work, and the call is answered as dropped.
    app->workers().post(
        [settle, result = std::move(result)]() mutable { settle(reply_text(std::move(result))); });
  });
}

} // namespace tobrek::app::shell
