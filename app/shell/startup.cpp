#include "shell/startup.hpp"

#include "platform/browser.hpp"
#include "platform/tasks.hpp"

#include "backup/auto_backup.hpp"
#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "base/utf8.hpp"
#include "diag/crash.hpp"
#include "shell/answers.hpp"
#include "shell/bridge.hpp"
#include "store/db.hpp"
#include "store/error.hpp"
#include "store/try.hpp"
#include "json/writer.hpp"

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace tobrek::app::shell {

namespace fs = std::filesystem;

std::expected<Paths, std::string>
resolve_paths(const std::optional<std::string> &data_dir, const platform::EnvLookup &env,
              const std::function<std::optional<std::string>()> &ask_documents) {
  Paths paths;
  if (data_dir) {
    std::error_code ec;
    // An empty name is the current folder, as any relative one is taken from it.
    paths.data = data_dir->empty() ? fs::current_path(ec) : fs::absolute(fs::path(*data_dir), ec);
    if (ec)
      return std::unexpected("cannot resolve the data folder " + *data_dir + ": " + ec.message());
    paths.exports = paths.data / "exports";
  } else {
    auto data = platform::default_data_folder(env);
    if (!data)
      return std::unexpected(data.error().text);
    auto documents = platform::documents_folder(env, ask_documents);
    if (!documents)
      return std::unexpected("unknown path: the documents folder: " + documents.error().text);
    paths.data = std::move(*data);
    paths.exports = std::move(*documents);
  }
  paths.workspace_file = paths.data / store::workspace_file_name;
  paths.logs = paths.data / "logs";
  return paths;
}

namespace {

// Settles a restore that failed: given up while the workspace file is
// still the old one (its error kept for the page), else the user is told
// in the workspace's language and the start ends, so that the next start
// finishes the restore.
std::expected<RestoreIssue, std::string>
settle_failed_restore(platform::Shell &app, const Paths &paths, const store::AppError &error) {
  const auto restore = backup::restore_paths(paths.data);
  if (backup::restore_unfinished(restore)) {
    std::fprintf(stderr, "restore incomplete: %s\n", store::fmt_app_error(error).c_str());
    const store::Lang lang = backup::workspace_language(restore.workspace);
    const std::string message(backup::unfinished_restore_message(lang));
    // Without a display nobody sees the box: the message goes out as well.
    if (!platform::has_display())
      std::fprintf(stderr, "Tobrek Cut: %s\n", message.c_str());
    (void)app.dialogs().message(std::string(store::lang_text(lang)), "Tobrek Cut", message,
                                platform::MessageKind::error);
    return std::unexpected(
        store::fmt_app_error(store::coded_error(store::ErrorCode::E_RESTORE_INCOMPLETE)));
  }
  backup::give_up_restore(restore, stderr);
  auto value = app_error_to_json(error);
  return RestoreIssue{value ? std::move(*value) : core::json::Value(value.error())};
}

// Every hour, from now on, until the program stops it.
void start_auto_backups(platform::Shell &app, const store::Clock &clock) {
  auto first = std::make_shared<std::promise<void>>();
  AutoBackups backups;
  backups.first_cycle = first->get_future().share();
  backups.thread = std::make_shared<std::jthread>([&app, &clock, first](std::stop_token stop) {
    platform::begin_thread("auto-backup");
    std::mutex mutex;
    std::condition_variable_any wake;
    bool reported = false;
    for (; !stop.stop_requested(); reported = true) {
      auto db = app.state().get<store::Db>();
      auto error = app.state().get<AutoBackupError>();
      if (!db || !error)
        break;
      const auto cycle = backup::auto_backup_cycle(**db, clock);
      if (cycle.attempted) {
        (*error)->set(cycle.error);
        core::json::TextWriter payload;
        payload.begin_object().key("error");
        if (cycle.error)
          payload.string(core::to_valid_utf8(*cycle.error));
        else
          payload.null();
        app.emit("backup-auto", payload.end_object().take());
      }
      if (!reported)
        first->set_value();
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, backup::auto_backup_pause, [] { return false; });
    }
    if (!reported)
      first->set_value();
  });
  app.state().manage(std::move(backups));
}

// The crash hook is in place at once; the browser's version, read beside
// start-up, joins its header when it comes.
void install_crash_hook(const fs::path &logs, const Info &info) {
  const bool known = info.webview.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  diag::install_crash_reports(logs, known ? info_header(info) : info_header(info, "unknown"));
  if (!known)
    std::thread([info] {
      platform::begin_thread("crash-header");
      diag::set_crash_header(info_header(info));
    }).detach();
}

} // namespace

void stop_auto_backups(platform::Shell &app) {
  if (auto backups = app.state().get<AutoBackups>())
    (*backups)->stop();
}

std::expected<void, std::string> setup_app(platform::Shell &app, const Paths &paths,
                                           const std::string &browser_executable,
                                           const store::Clock &clock, CrashReports crashes) {
  auto &state = app.state();
  state.manage(ExportsDir{paths.exports});
  // A restore scheduled before the last restart, before the database opens.
  RestoreIssue issue;
  if (auto restored = backup::apply_pending_restore(paths.data, clock); !restored) {
    auto settled = settle_failed_restore(app, paths, restored.error());
    TOBREK_TRY(settled);
    issue = std::move(*settled);
  }
  state.manage(std::move(issue));
  state.manage(DataDir{paths.data});
  auto db = backup::open_workspace_db(paths.workspace_file, clock);
  if (!db)
    return std::unexpected(store::fmt_app_error(db.error()));
  state.manage(std::move(*db));
  Info info = build_info(browser_executable);
  if (crashes == CrashReports::written)
    install_crash_hook(paths.logs, info);
  state.manage(std::move(info));
  state.manage(Diag{diag::ClientLog(paths.logs, clock)});
  // The workspace thread starts after Db, Info and Diag.
  auto ws = spawn_workspace_thread(WorkspaceStart{paths.workspace_file, {}, &clock, {}});
  if (!ws)
    return std::unexpected(store::fmt_app_error(ws.error()));
  state.manage(std::move(*ws));
  start_auto_backups(app, clock);
  return {};
}

} // namespace tobrek::app::shell
