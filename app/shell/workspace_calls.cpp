#include "shell/workspace_calls.hpp"

#include "shell/answers.hpp"
#include "shell/bridge.hpp"
#include "store/kv.hpp"

namespace tobrek::app::shell {

CommandResult reply_text(workspace::WorkspaceResult result) {
  if (!result)
    return std::unexpected(command_error_value(std::move(result.error())));
  auto text = workspace::serialize_reply_text(std::move(*result));
  if (!text)
    return std::unexpected(json_string_text(text.error()));
  return std::move(*text);
}

std::string dialog_language(platform::Shell &app) {
  auto db = app.state().get<store::Db>();
  auto prefs = db ? store::kv_read(**db, "prefs")
                  : std::expected<std::optional<std::string>, store::AppError>();
  return std::string(store::lang_text(store::prefs_language(prefs ? *prefs : std::nullopt)));
}

void on_blocking_pool(CommandContext &ctx, Settle settle, std::function<CommandResult()> work) {
  auto shared = std::make_shared<Settle>(std::move(settle));
  if (!ctx.app.blocking().post([shared, work = std::move(work)] { (*shared)(work()); }))
    (*shared)(
        failed(store::AppError::other("the blocking task could not run: the program is ending")));
}

namespace {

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

} // namespace

void add_workspace_row(CommandTable &table, std::string_view name, ReadRequest read,
                       std::vector<Need> state) {
  state.insert(state.begin(), Need::ws);
  table.add({name, Runs::task, std::move(state), {}, [read](CommandContext &ctx, Settle settle) {
               auto request = read(records::Args(ctx.command, ctx.body), ctx);
               if (!request)
                 return settle(std::unexpected(json_string_text(request.error())));
               answer_from_workspace(ctx, std::move(*request), settle);
             }});
}

} // namespace tobrek::app::shell
