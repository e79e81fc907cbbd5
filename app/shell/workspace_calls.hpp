// The one recipe of a workspace command: a function reads the call's
// arguments into its request, and the row sends that request to the
// workspace thread and answers with what the thread replies, holding no
// thread while the request waits.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/args.hpp"

#include "shell/switch.hpp"
#include "store/try.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::shell {

// The request of one call, or the argument failure text the page is shown.
using Read = std::expected<workspace::WorkspaceRequest, std::string>;

// Reads a call's arguments, in the order the command takes them, into its
// request. It does nothing else: the states its row names are there for a
// request that carries one of them (the safety copy of a deletion).
using ReadRequest = Read (*)(const records::Args &args, const CommandContext &ctx);

// The request whose one field is the id under `key`.
template <class Request> Read id_request(const records::Args &args, std::string_view key) {
  auto id = args.i64(key);
  TOBREK_TRY(id);
  return Request{*id};
}

// Runs `work` on the pool for blocking work and settles the call with it.
void on_blocking_pool(CommandContext &ctx, Settle settle, std::function<CommandResult()> work);

// The language the program's own dialogs speak: the page's, read from its
// prefs as the dialog opens ("fr" while no workspace is open).
std::string dialog_language(platform::Shell &app);

// The answer of a workspace reply: its JSON text, or the error value.
CommandResult reply_text(workspace::WorkspaceResult result);

// Adds a command that runs as a task, reads its request and sends it
// through the command's "ws" handle; the call is settled with the reply's
// JSON text, or with the error value of a refusal. A refused argument is
// answered before anything is sent, so no cancel flag is touched. `state`
// names what the command needs besides the "ws" handle.
void add_workspace_row(CommandTable &table, std::string_view name, ReadRequest read,
                       std::vector<Need> state = {});

} // namespace tobrek::app::shell
