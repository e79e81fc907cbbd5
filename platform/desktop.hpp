// The desktop around the program: its folders, opening and showing files,
// and restarting itself. Programs are started from argument vectors only.
#pragma once

#include "platform/error.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tobrek::platform {

// The reverse-domain identifier that names the per-user data folder.
inline constexpr const char *app_identifier = "com.tobrek.cut";

// Reads one environment variable; replaceable in tests.
using EnvLookup = std::function<std::optional<std::string>(const std::string &)>;
EnvLookup process_environment();

// The per-user data folder: $XDG_DATA_HOME/<app id>, else
// $HOME/.local/share/<app id>. An error when neither is set, or when they are
// not absolute paths (the base directory rules ignore relative ones).
std::expected<std::filesystem::path, Error> default_data_folder(const EnvLookup &env);

// The user's documents folder: what `xdg-user-dir DOCUMENTS` answers when
// that is an absolute path other than the home folder itself, else
// $HOME/Documents. `ask_xdg` runs the program (injectable in tests).
std::expected<std::filesystem::path, Error>
documents_folder(const EnvLookup &env, const std::function<std::optional<std::string>()> &ask_xdg);
std::optional<std::string> ask_xdg_documents();

// Starts a program and reaps it in the background; the error when it cannot
// start at all.
std::expected<void, Error> launch_detached(const std::vector<std::string> &argv);

// The command that opens a file with its default application.
std::vector<std::string> open_command(const std::filesystem::path &file);
// The D-Bus call that asks the file manager to show a file selected in its
// folder, and the fallback that opens the folder itself.
std::vector<std::string> reveal_command(const std::filesystem::path &file);
std::vector<std::string> reveal_fallback_command(const std::filesystem::path &file);

// A file URI with every byte outside the unreserved set percent-encoded, so
// the D-Bus argument text can hold no quote or separator of its own.
std::string file_uri(const std::filesystem::path &absolute);

std::expected<void, Error> open_with_default_application(const std::filesystem::path &file);
std::expected<void, Error> show_in_folder(const std::filesystem::path &file);

// The web view's version: the number in `<executable> --version`
// ("Chromium 156.0.8078.149 built on ..." gives "156.0.8078.149"), or
// "unknown".
std::string browser_version(const std::string &executable);
std::string parse_browser_version(std::string_view output);

// The system's name where a Windows version would be shown: PRETTY_NAME of
// os-release, or "unknown".
std::string os_name(const std::filesystem::path &os_release = "/etc/os-release");
std::string parse_os_release(std::string_view text);

// Executes this program again with the same arguments. Returns only on
// failure, with the reason.
std::string restart_process(const std::vector<std::string> &argv);

// The program's arguments as the kernel recorded them.
std::vector<std::string> process_arguments();

} // namespace tobrek::platform
