// The command switch: one table of the program's commands, one row each,
// registered by the domain that owns the command's body. A row says where
// the command runs and the state it needs; the switch checks the state,
// runs the body on the main thread or as a task, and settles the call
// exactly once with the body's answer or error value. A workspace command's
// body is made by add_workspace_row (workspace_calls.hpp) from the one
// function that reads its arguments into its request.
//
// A command gets a row only once its body is real: any other name the
// windows may call is answered "Command <name> not found".
#pragma once

#include "platform/shell.hpp"

#include "shell/bridge.hpp"
#include "shell/state.hpp"
#include "store/db.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::app::shell {

// Where a command runs: on the main thread, holding it for the whole body,
// or as a task on the worker pool (waits and blocking work go to the
// shell's blocking pool from there).
enum class Runs { main_thread, task };

// The managed states a command may need, by their parameter names.
enum class Need {
  ws,                // the workspace thread's handle
  db,                // the shared connection
  data_dir,          // dir (DataDir)
  exports_dir,       // dir (ExportsDir)
  picked_file,       // picked (PickedFile)
  picked_backup,     // picked (PickedBackup)
  print_ready,       // state (the print windows' ready signal; always there)
  restore_issue,     // state (RestoreIssue)
  auto_backup_error, // state or auto (AutoBackupError)
  diag,
  info,
};

// What a body sees: the application handle, the call, and the states its
// row names (the others stay null). The arguments are the call's JSON text
// as sent; a body reads them with the argument readers (records/args.hpp).
struct CommandContext {
  platform::Shell &app;
  std::string_view command;
  std::string_view window; // the calling window's label
  std::string_view body;
  std::shared_ptr<WorkspaceHandle> ws{};
  std::shared_ptr<store::Db> db{};
  std::shared_ptr<DataDir> data_dir{};
  std::shared_ptr<ExportsDir> exports_dir{};
  std::shared_ptr<PickedFile> picked_file{};
  std::shared_ptr<PickedBackup> picked_backup{};
  std::shared_ptr<RestoreIssue> restore_issue{};
  std::shared_ptr<AutoBackupError> auto_backup_error{};
  std::shared_ptr<Diag> diag{};
  std::shared_ptr<Info> info{};
};

// A body's outcome: the answer as JSON text, or the error value as JSON
// text (command_error_value for an AppError, a JSON string for an argument
// that cannot be read).
using CommandResult = std::expected<std::string, std::string>;
using CommandBody = std::function<CommandResult(CommandContext &)>;

// A body that answers later, as the workspace commands do: it reads its
// arguments while the context lives, starts its work and returns; `settle`
// is called once with the outcome, from whichever thread ends the work, so
// no thread waits meanwhile. A settle never called answers an error.
using Settle = std::function<void(CommandResult)>;
using LaterBody = std::function<void(CommandContext &, Settle)>;

struct CommandRow {
  std::string_view name;
  Runs runs = Runs::task;
  std::vector<Need> state;
  CommandBody body; // or, for a command that answers later:
  LaterBody later = {};
};

class CommandTable {
public:
  // Adds a row. A second row with a name already held, a name outside the
  // program's command list, or a row without a body is a programming error.
  void add(CommandRow row);
  const CommandRow *find(std::string_view name) const;
  const std::map<std::string, CommandRow, std::less<>> &rows() const { return rows_; }

private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

// Every command whose body is built, each domain adding its own rows.
CommandTable build_command_table();

// Matches the call's name exactly. False when the table has no such row
// (the call is then refused as not found); true when the command has
// taken the call, which it settles now or later from its task.
bool dispatch_command(const CommandTable &table, platform::Shell &app, platform::CommandCall call,
                      platform::Responder &responder);

// The shell's one command handler over the table.
platform::CommandHandler command_switch(std::shared_ptr<const CommandTable> table,
                                        platform::Shell &app);

// The answer of a command that answers nothing.
inline constexpr std::string_view null_answer = "null";

} // namespace tobrek::app::shell
