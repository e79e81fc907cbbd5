#include "shell/startup.hpp"

#include "backup/backup.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "shell/answers.hpp"
#include "shell/bridge.hpp"
#include "store/db.hpp"
#include "store/error.hpp"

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

std::string version_from_ver_output(std::string_view output) {
  const std::string text = core::to_valid_utf8(output);
  constexpr std::string_view marker = "Version ";
  const auto start = text.find(marker);
  if (start == std::string::npos)
    return "unknown";
  std::string_view rest = std::string_view(text).substr(start + marker.size());
  rest = rest.substr(0, rest.find(marker));
  rest = rest.substr(0, rest.find(']'));
  return std::string(core::trim_white_space(rest));
}

std::expected<void, std::string> setup_app(platform::Shell &app, const Paths &paths,
                                           const std::string &browser_executable,
                                           const store::Clock &clock) {
  auto &state = app.state();
  state.manage(ExportsDir{paths.exports});
  // A restore scheduled before the last restart is applied here, before the
  // database opens, once restoring is built.
  state.manage(RestoreIssue{});
  state.manage(DataDir{paths.data});
  auto db = backup::open_workspace_db(paths.workspace_file, clock);
  if (!db)
    return std::unexpected(store::fmt_app_error(db.error()));
  state.manage(std::move(*db));
  Info info = build_info(browser_executable);
  // The crash hook goes here, after the database has opened, once crash
  // reports are built.
  state.manage(std::move(info));
  state.manage(Diag{paths.logs, {}});
  // The workspace thread starts after Db, Info and Diag.
  auto ws = spawn_workspace_thread(WorkspaceStart{paths.workspace_file, {}, &clock, {}});
  if (!ws)
    return std::unexpected(store::fmt_app_error(ws.error()));
  state.manage(std::move(*ws));
  // The automatic-backup thread starts here, last, once backups run by
  // themselves.
  return {};
}

} // namespace tobrek::app::shell
