#include "shell/switch.hpp"

#include "platform/failure.hpp"
#include "platform/permissions.hpp"

#include "shell/answers.hpp"
#include "shell/capabilities.hpp"

#include <algorithm>
#include <functional>

namespace tobrek::app::shell {

void CommandTable::add(CommandRow row) {
  if (std::find(command_names.begin(), command_names.end(), row.name) == command_names.end())
    platform::raise_failure("a command row outside the command list: " + std::string(row.name));
  if (!row.body == !row.later)
    platform::raise_failure("a command row needs one body: " + std::string(row.name));
  const std::string name(row.name);
  if (!rows_.emplace(name, std::move(row)).second)
    platform::raise_failure("two command rows named " + name);
}

const CommandRow *CommandTable::find(std::string_view name) const {
  const auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

namespace {

// Fills the context with the states the row names. A state that was never
// registered (the self-test mode registers none) refuses the call.
std::expected<void, std::string> fetch_state(const CommandRow &row, platform::Shell &app,
                                             CommandContext &ctx) {
  const auto &state = app.state();
  std::string missing;
  const auto take = [&](auto &slot, const char *name) {
    using T = typename std::decay_t<decltype(slot)>::element_type;
    auto value = state.get<T>();
    if (value)
      slot = std::move(*value);
    else if (missing.empty())
      missing = name;
  };
  for (const Need need : row.state) {
    switch (need) {
    case Need::ws:
      take(ctx.ws, "WorkspaceHandle");
      break;
    case Need::db:
      take(ctx.db, "Db");
      break;
    case Need::data_dir:
      take(ctx.data_dir, "DataDir");
      break;
    case Need::exports_dir:
      take(ctx.exports_dir, "ExportsDir");
      break;
    case Need::picked_file:
      take(ctx.picked_file, "PickedFile");
      break;
    case Need::picked_backup:
      take(ctx.picked_backup, "PickedBackup");
      break;
    case Need::print_ready:
      break; // the shell's own, there from the start
    case Need::restore_issue:
      take(ctx.restore_issue, "RestoreIssue");
      break;
    case Need::auto_backup_error:
      take(ctx.auto_backup_error, "AutoBackupError");
      break;
    case Need::diag:
      take(ctx.diag, "Diag");
      break;
    case Need::info:
      take(ctx.info, "Info");
      break;
    }
  }
  if (!missing.empty())
    return std::unexpected(json_string_text("state not managed for command " +
                                            std::string(row.name) + ": " + missing));
  return {};
}

CommandResult failed_body(const std::string &what) {
  platform::report_failure({what, "unknown", "command"});
  return std::unexpected(json_string_text(what));
}

// Runs the row's body and settles through `settle`: at once for a plain
// body, later (or, after an exception, at once) for a body that answers
// later. The responder keeps the first settling. `started` lets the
// window's next call start: once a plain body begins, or once a body that
// answers later has handed its work on (a workspace request is queued and
// its cancel rule applied by then).
void run_row(const CommandRow &row, platform::Shell &app, const platform::CommandCall &call,
             const Settle &settle, const std::function<void()> &started) {
  CommandContext ctx{app, call.command, call.window, call.args};
  if (auto ok = fetch_state(row, app, ctx); !ok)
    return settle(std::unexpected(ok.error()));
  try {
    if (row.later) {
      row.later(ctx, settle);
      return started();
    }
    started();
    return settle(row.body(ctx));
  } catch (const platform::InternalFailure &e) {
    // Already reported where it was raised.
    return settle(std::unexpected(json_string_text(e.what())));
  } catch (const std::exception &e) {
    return settle(failed_body("command " + std::string(row.name) + " failed: " + e.what()));
  } catch (...) {
    return settle(failed_body("command " + std::string(row.name) + " failed"));
  }
}

} // namespace

bool dispatch_command(const CommandTable &table, platform::Shell &app, platform::CommandCall call,
                      platform::Responder &responder) {
  const CommandRow *row = table.find(call.command);
  if (!row)
    return false;
  // The responder travels with the work: whichever way the work ends (run,
  // or dropped by a pool that has shut down), it settles the call once.
  auto owned = std::make_shared<platform::Responder>(std::move(responder));
  auto work = [row, &app, call = std::move(call), owned] {
    run_row(
        *row, app, call,
        [owned](CommandResult result) {
          if (result)
            owned->succeed(std::move(*result));
          else
            owned->fail(std::move(result.error()));
        },
        [owned] { owned->started(); });
  };
  if (row->runs == Runs::main_thread) {
    app.loop().post(std::move(work));
    // The main thread runs its work in the order it was posted.
    owned->started();
  } else {
    app.workers().post(std::move(work));
  }
  return true;
}

platform::CommandHandler command_switch(std::shared_ptr<const CommandTable> table,
                                        platform::Shell &app) {
  return [table = std::move(table), &app](platform::CommandCall call, platform::Responder r) {
    const std::string name = call.command;
    if (!dispatch_command(*table, app, std::move(call), r))
      r.fail(json_string_text(platform::not_found_text(name)));
  };
}

} // namespace tobrek::app::shell
