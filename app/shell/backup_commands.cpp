// The backup and restore commands: the list, a backup now, the automatic
// backups' last error, the checks shown before a restore, a copy saved
// where the user chose, the scheduling of a restore, and what the page
// learns after the restart; and the diagnostics beside them: the client
// error log and the diagnostic report.
#include "shell/commands.hpp"

#include "backup/backup.hpp"
#include "backup/check.hpp"
#include "backup/records.hpp"
#include "backup/restore.hpp"
#include "diag/report.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/startup.hpp"
#include "shell/workspace_calls.hpp"
#include "json/writer.hpp"

namespace tobrek::app::shell {

namespace {

namespace fs = std::filesystem;
using store::AppError;

// One filter list, built once, shared by the backup file picker and the save-copy dialog.
const std::vector<platform::FileFilter> &sqlite_filter() {
  static const std::vector<platform::FileFilter> filter{{"SQLite", {"sqlite"}}};
  return filter;
}

// Writes a routine backup named from the local time of the database's clock; a success clears the
// error the automatic backups left, so the page stops showing it.
CommandResult backup_now(CommandContext &ctx) {
  auto path =
      backup::write_backup(*ctx.db, backup::routine_prefix, backup::local_stamp(ctx.db->clock()));
  if (!path)
    return failed(std::move(path.error()));
  ctx.auto_backup_error->set(std::nullopt);
  // The path is answered as a JSON string made valid UTF-8, since a file name need not be valid
  // UTF-8.
  return json_string_text(path->string());
}

CommandResult list_backups(CommandContext &ctx) {
  auto files = backup::list_backup_files(*ctx.db);
  if (!files)
    return failed(std::move(files.error()));
  return backup::write_backup_list(*files);
}

CommandResult backup_auto_status(CommandContext &ctx) {
  const auto error = ctx.auto_backup_error->get();
  // With no recorded error the answer is null_answer, not an empty string.
  return error ? json_string_text(*error) : std::string(null_answer);
}

CommandResult restore_status(CommandContext &ctx) {
  const auto &issue = ctx.restore_issue->error;
  // The restore issue is already a JSON value and is written compactly as it is.
  return issue ? core::json::write_compact(*issue) : std::string(null_answer);
}

CommandResult restore_notice(CommandContext &ctx) {
  const auto notice = backup::take_restore_notice(ctx.data_dir->path);
  return notice ? json_string_text(*notice) : std::string(null_answer);
}

fs::path workspace_file(const CommandContext &ctx) {
  // The live workspace database in the data folder, which a backup is checked against.
  return ctx.data_dir->path / std::string(store::workspace_file_name);
}

// The argument "name" and the listed backup it names, or the answer that
// refuses the call.
struct Named {
  std::string name;
  fs::path path;
};
// A missing "name" argument answers its argument error as a JSON string, and a name not found in
// the backups folder answers the store's error value; either refusal is returned as the error, so
// callers settle it directly.
std::expected<Named, CommandResult> named_backup(const CommandContext &ctx) {
  const records::Args args(ctx.command, ctx.body);
  auto name = args.text("name");
  if (!name)
    return std::unexpected(CommandResult(std::unexpected(json_string_text(name.error()))));
  auto path = backup::find_backup(ctx.db->backups_folder(), *name);
  if (!path)
    return std::unexpected(failed(std::move(path.error())));
  return Named{std::move(*name), std::move(*path)};
}

void backup_check(CommandContext &ctx, Settle settle) {
  auto named = named_backup(ctx);
  if (!named)
    return settle(std::move(named.error()));
  // The backup's path and the workspace file are captured by value, so the check on the blocking
  // pool reads nothing from ctx.
  on_blocking_pool(ctx, std::move(settle), [path = named->path, workspace = workspace_file(ctx)] {
    auto check = backup::check_with_current(path, workspace);
    return check ? CommandResult(backup::write_backup_check(*check)) : failed(check.error());
  });
}

void backup_check_file(CommandContext &ctx, Settle settle) {
  // The file dialog blocks until the user answers, so the whole pick runs on the blocking pool;
  // ctx.app is held by reference and must outlive the task.
  on_blocking_pool(ctx, std::move(settle),
                   [&app = ctx.app, picked = ctx.picked_backup,
                    workspace = workspace_file(ctx)]() -> CommandResult {
                     auto chosen = app.dialogs().open_file(dialog_language(app), sqlite_filter());
                     if (!chosen)
                       return failed(AppError::other(chosen.error().text));
                     // A cancelled dialog answers null_answer and leaves the picked backup as it
                     // was.
                     if (!*chosen)
                       return std::string(null_answer);
                     auto check = backup::check_with_current(**chosen, workspace);
                     if (!check)
                       return failed(std::move(check.error()));
                     // Only a file that passed the check is remembered, and restore_schedule uses
                     // it for a restore from a picked source.
                     picked->set(**chosen);
                     return backup::write_backup_check(*check);
                   });
}

// The copy goes only where the program's own save dialog chose.
void backup_save_copy(CommandContext &ctx, Settle settle) {
  auto named = named_backup(ctx);
  if (!named)
    return settle(std::move(named.error()));
  on_blocking_pool(ctx, std::move(settle),
                   [&app = ctx.app, path = named->path, name = named->name]() -> CommandResult {
                     auto chosen =
                         app.dialogs().save_file(dialog_language(app), name, sqlite_filter());
                     if (!chosen)
                       return failed(AppError::other(chosen.error().text));
                     // Cancelling answers false, not an error; true means the copy was written.
                     if (!*chosen)
                       return std::string("false");
                     auto copied = backup::copy_file(path, **chosen);
                     if (!copied)
                       return failed(std::move(copied.error()));
                     return std::string("true");
                   });
}

// On success the program restarts to apply the restore. The call is
// answered null as the restart begins: a call left open would hold the
// server's end of it, and the page has nothing to do with the answer.
void restore_schedule(CommandContext &ctx, Settle settle) {
  const records::Args args(ctx.command, ctx.body);
  auto source = args.required<backup::RestoreSource>("source", backup::read_restore_source);
  // A malformed source refuses the call with its argument error as a JSON string, before any
  // lookup.
  if (!source)
    return settle(std::unexpected(json_string_text(source.error())));
  fs::path file;
  std::string notice;
  if (source->kind == backup::RestoreSource::Kind::backup) {
    auto path = backup::find_backup(ctx.db->backups_folder(), source->name);
    if (!path)
      return settle(failed(std::move(path.error())));
    file = std::move(*path);
    // Only a listed backup carries a notice, its name; a picked file leaves the notice empty.
    notice = source->name;
  } else {
    auto picked = ctx.picked_backup->get();
    // With no picked file in the shell's state, a restore from the picked source fails with
    // E_BACKUP_UNKNOWN.
    if (!picked)
      return settle(failed(store::coded_error(store::ErrorCode::E_BACKUP_UNKNOWN)));
    file = std::move(*picked);
  }
  on_blocking_pool(ctx, std::move(settle),
                   [&app = ctx.app, data = ctx.data_dir->path, file, notice]() -> CommandResult {
                     auto scheduled = backup::schedule_restore_task(data, file, notice);
                     if (!scheduled)
                       return failed(std::move(scheduled.error()));
                     // The restart is asked only after the restore task is scheduled; if
                     // scheduling fails, the program keeps running and the page gets the error.
                     app.restart();
                     return std::string(null_answer);
                   });
}

// A page's own failure, one entry of the client error log. Never an error
// for the file work: a dropped line answers false and the page moves on.
CommandResult log_client_error(CommandContext &ctx) {
  const records::Args args(ctx.command, ctx.body);
  // Both source and text are required, and the first one missing refuses the call with its
  // argument error.
  auto source = args.text("source");
  if (!source)
    return std::unexpected(json_string_text(source.error()));
  auto text = args.text("text");
  if (!text)
    return std::unexpected(json_string_text(text.error()));
  return std::string(ctx.diag->log.write(*source, *text) ? "true" : "false");
}

// The archive goes only where the program's own save dialog chose.
void diag_save_report(CommandContext &ctx, Settle settle) {
  // The stamp is taken from the log's clock when the command starts, not when the user confirms
  // the dialog, and info is copied so the task reads nothing from ctx.
  on_blocking_pool(ctx, std::move(settle),
                   [&app = ctx.app, logs = ctx.diag->log.folder(), info = *ctx.info,
                    stamp = backup::local_stamp(ctx.diag->log.clock())]() -> CommandResult {
                     static const std::vector<platform::FileFilter> zip{{"ZIP", {"zip"}}};
                     auto chosen = app.dialogs().save_file(
                         dialog_language(app), "tobrek-diagnostic-" + stamp + ".zip", zip);
                     if (!chosen)
                       return failed(AppError::other(chosen.error().text));
                     if (!*chosen)
                       return std::string("false");
                     // The archive is built from the info header and the log folder at the path
                     // the user chose.
                     auto saved = diag::save_diagnostic_report(**chosen, info_header(info), logs);
                     if (!saved)
                       return failed(std::move(saved.error()));
                     return std::string("true");
                   });
}

} // namespace

void add_backup_commands(CommandTable &table) {
  // Main-thread commands pass their handler fourth; task commands leave that place empty and pass
  // a settling handler fifth.
  table.add({"log_client_error", Runs::main_thread, {Need::diag}, log_client_error});
  table.add({"diag_save_report", Runs::task, {Need::diag, Need::info}, {}, diag_save_report});
  table.add({"backup_now", Runs::main_thread, {Need::db, Need::auto_backup_error}, backup_now});
  table.add({"list_backups", Runs::main_thread, {Need::db}, list_backups});
  table.add(
      {"backup_auto_status", Runs::main_thread, {Need::auto_backup_error}, backup_auto_status});
  table.add({"restore_status", Runs::main_thread, {Need::restore_issue}, restore_status});
  table.add({"restore_notice", Runs::main_thread, {Need::data_dir}, restore_notice});
  // The command finds the named backup through db and the workspace file through data_dir, so it
  // needs both.
  table.add({"backup_check", Runs::task, {Need::db, Need::data_dir}, {}, backup_check});
  table.add({"backup_check_file",
             Runs::task,
             {Need::picked_backup, Need::data_dir},
             {},
             backup_check_file});
  table.add({"backup_save_copy", Runs::task, {Need::db}, {}, backup_save_copy});
  // The command needs db to find a named backup, picked_backup for a picked file, and data_dir for
  // where the restore task is scheduled.
  table.add({"restore_schedule",
             Runs::task,
             {Need::db, Need::picked_backup, Need::data_dir},
             {},
             restore_schedule});
}

} // namespace tobrek::app::shell
