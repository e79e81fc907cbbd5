// The program's start: where it keeps its data, the diagnostic record, and
// the setup step that opens the workspace and registers what the commands
// need, once, on the main thread, before any command runs.
#pragma once

#include "platform/desktop.hpp"
#include "platform/shell.hpp"

#include "shell/options.hpp"
#include "shell/state.hpp"
#include "store/clock.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tobrek::app::shell {

// The folders and files of one start, all absolute.
struct Paths {
  std::filesystem::path data;    // the data folder
  std::filesystem::path exports; // where exported documents go
  std::filesystem::path workspace_file;
  std::filesystem::path logs;
};

// With --data-dir D: D, D/exports. Without: the per-user data folder and
// the documents folder's "Tobrek Cut". A relative D (the empty one
// included) is taken from the current folder now, so nothing later depends
// on where the program was started from. Creates nothing.
std::expected<Paths, std::string>
resolve_paths(const std::optional<std::string> &data_dir, const platform::EnvLookup &env,
              const std::function<std::optional<std::string>()> &ask_documents);

// The program's two versions, kept apart on purpose. The product version is
// the application's: the shell reports it and the About section shows it.
// The program's own version, fixed with the build, is the diagnostic
// record's: it heads crash reports and the diagnostic report.
inline constexpr std::string_view product_version = "0.8.1";
inline constexpr std::string_view program_version = "0.1.0";

// The diagnostic record of this build, with the browser's version and the
// system's name.
Info build_info(const std::string &browser_executable);

// The diagnostic header of `info`, with the browser's version (waited for)
// or the one given.
std::string info_header(const Info &info, std::optional<std::string_view> browser = std::nullopt);

// The setup step in normal mode: registers ExportsDir, applies a pending
// restore (one given up leaves its error in RestoreIssue; one left
// unfinished tells the user and ends the start with E_RESTORE_INCOMPLETE),
// registers RestoreIssue, DataDir, Db, puts the crash hook in place when
// asked, registers Info and Diag in that order, then
// starts the workspace thread and registers its WorkspaceHandle, and last
// the automatic-backup thread. An error ends the program before any
// command runs.
// Everything that reads the time reads `clock` (tests pass a fixed one).
// The program writes crash reports; tests that run the start-up inside their
// own process leave the process's fatal-error hooks alone.
enum class CrashReports { written, not_written };
std::expected<void, std::string> setup_app(platform::Shell &app, const Paths &paths,
                                           const std::string &browser_executable,
                                           const store::Clock &clock = store::system_clock(),
                                           CrashReports crashes = CrashReports::not_written);

// Stops the automatic-backup thread, when one was started, and waits for it.
void stop_auto_backups(platform::Shell &app);

} // namespace tobrek::app::shell
