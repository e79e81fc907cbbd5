/*
 * Finds the program's data and documents folders, starts desktop helpers, and reads small facts
 * about the system. The folder lookups take an environment lookup as a parameter, and
 * process_environment gives one over the live environment. Opening a file, revealing it and
 * restarting all hand the work to other programs; launch_detached starts them and leaves a thread
 * to wait on each child. The parsers turn the browser's version output, os-release text and the
 * process's own command line into strings, giving "unknown" where nothing fits.
 */
#include "platform/desktop.hpp"

#include "platform/process.hpp"
#include "platform/tasks.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace tobrek::platform {

namespace fs = std::filesystem;

// getenv runs at each lookup rather than when the lookup is made, so later changes to the
// environment are seen.
EnvLookup process_environment() {
  return [](const std::string &name) -> std::optional<std::string> {
    const char *value = std::getenv(name.c_str());
    if (!value)
      return std::nullopt;
    return std::string(value);
  };
}

namespace {

// Empty or relative values count as unset, so a relative XDG_DATA_HOME or HOME falls through to
// the next choice or to the error.
std::optional<fs::path> absolute_from(const EnvLookup &env, const std::string &name) {
  const auto value = env(name);
  if (!value || value->empty())
    return std::nullopt;
  fs::path p(*value);
  if (!p.is_absolute())
    return std::nullopt;
  return p;
}

// "/home/u/" and "/home/u" name one folder.
fs::path without_trailing_slash(const fs::path &p) {
  // "/home/u/" normalises with an empty filename, so parent_path gives "/home/u"; the root "/" has
  // no filename and is kept as it is.
  auto n = p.lexically_normal();
  return n.has_filename() || n == n.root_path() ? n : n.parent_path();
}

} // namespace

// XDG_DATA_HOME wins over HOME; with only HOME=/home/u set, the result is /home/u/.local/share
// followed by app_identifier.
std::expected<fs::path, Error> default_data_folder(const EnvLookup &env) {
  if (auto base = absolute_from(env, "XDG_DATA_HOME"))
    return *base / app_identifier;
  if (auto home = absolute_from(env, "HOME"))
    return *home / ".local" / "share" / app_identifier;
  return std::unexpected(
      Error{ErrorKind::not_found, "no home folder: HOME is not set to an absolute path"});
}

std::expected<fs::path, Error>
documents_folder(const EnvLookup &env, const std::function<std::optional<std::string>()> &ask_xdg) {
  const auto home = absolute_from(env, "HOME");
  if (auto answer = ask_xdg()) {
    // The command's output ends in a newline, so "/home/u/Documents\n" must become
    // "/home/u/Documents" before it is used as a path.
    while (!answer->empty() && (answer->back() == '\n' || answer->back() == '\r'))
      answer->pop_back();
    fs::path p(*answer);
    // xdg-user-dir answers the home folder itself when none is configured;
    // documents must not land loose in $HOME.
    if (p.is_absolute() && (!home || without_trailing_slash(p) != without_trailing_slash(*home)))
      return p / "Tobrek Cut";
  }
  // Reached as well when xdg-user-dir is missing, fails, answers a relative path or answers the
  // home folder itself.
  if (home)
    return *home / "Documents" / "Tobrek Cut";
  return std::unexpected(
      Error{ErrorKind::not_found, "no home folder: HOME is not set to an absolute path"});
}

// There is no answer when the tool is not found, when run_capture fails or when it exits non-zero.
// The output is returned raw, newline included, and documents_folder trims it.
std::optional<std::string> ask_xdg_documents() {
  if (!find_program("xdg-user-dir"))
    return std::nullopt;
  auto r = run_capture({"xdg-user-dir", "DOCUMENTS"}, std::chrono::seconds(5));
  if (!r || r->exit_code != 0)
    return std::nullopt;
  return r->out;
}

std::expected<void, Error> launch_detached(const std::vector<std::string> &argv) {
  auto child = spawn(argv);
  if (!child)
    return std::unexpected(child.error());
  // The child is moved into a detached thread that waits for it to end, so the caller returns at
  // once.
  std::thread([c = std::move(*child)]() mutable {
    begin_thread("child-wait");
    c.wait();
  }).detach();
  return {};
}

std::vector<std::string> open_command(const fs::path &file) { return {"xdg-open", file.string()}; }

std::string file_uri(const fs::path &absolute) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const unsigned char c : absolute.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::vector<std::string> reveal_command(const fs::path &file) {
  // The URI is fully percent-encoded, so it cannot end the GVariant string.
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + file_uri(file) + "']",
          ""};
}

std::vector<std::string> reveal_fallback_command(const fs::path &file) {
  return {"xdg-open", file.parent_path().string()};
}

std::expected<void, Error> open_with_default_application(const fs::path &file) {
  return launch_detached(open_command(file));
}

// If gdbus is missing, fails or exits non-zero within five seconds, the parent folder is opened
// instead. That shows the folder but does not point at the file.
std::expected<void, Error> show_in_folder(const fs::path &file) {
  if (find_program("gdbus")) {
    auto r = run_capture(reveal_command(file), std::chrono::seconds(5));
    if (r && r->exit_code == 0)
      return {};
  }
  return launch_detached(reveal_fallback_command(file));
}

// Takes the first word, split on spaces or newlines, that starts with a digit, holds only digits
// and dots, and has at least one dot. So "Name 12.3 extra" gives "12.3", while a bare "12" is
// passed over.
std::string parse_browser_version(std::string_view output) {
  std::size_t at = 0;
  while (at < output.size()) {
    while (at < output.size() && (output[at] == ' ' || output[at] == '\n'))
      ++at;
    const auto end = output.find_first_of(" \n", at);
    const auto word = output.substr(at, end == std::string_view::npos ? end : end - at);
    const bool number = !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) &&
                        word.find_first_not_of("0123456789.") == std::string_view::npos &&
                        word.find('.') != std::string_view::npos;
    if (number)
      return std::string(word);
    if (end == std::string_view::npos)
      break;
    // The next round skips the separators found at end.
    at = end;
  }
  return "unknown";
}

std::string browser_version(const std::string &executable) {
  auto r = run_capture({executable, "--version"}, std::chrono::seconds(10));
  if (!r || r->exit_code != 0)
    return "unknown";
  return parse_browser_version(r->out);
}

// The first PRETTY_NAME line decides; a missing line or an empty value gives "unknown".
std::string parse_os_release(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    const auto line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("PRETTY_NAME="))
      continue;
    auto value = line.substr(12);
    // Shell-style quoting: the quotes go, backslash escapes give the byte.
    std::string out;
    const char quote = !value.empty() && (value[0] == '"' || value[0] == '\'') ? value[0] : 0;
    if (quote) {
      value.remove_prefix(1);
      if (!value.empty() && value.back() == quote)
        value.remove_suffix(1);
    }
    // Inside single quotes a backslash stays literal. Elsewhere it is dropped and the byte after
    // it is kept, so "A \"B\"" gives A "B"; a lone backslash at the end is kept.
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && quote != '\'' && i + 1 < value.size())
        ++i;
      out.push_back(value[i]);
    }
    return out.empty() ? "unknown" : out;
  }
  return "unknown";
}

std::string os_name(const fs::path &os_release) {
  std::ifstream in(os_release, std::ios::binary);
  if (!in)
    return "unknown";
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_os_release(text);
}

// Each argument ends with a NUL, so the last NUL ends the loop without adding an empty argument.
// An unreadable file gives an empty list.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return args;
}

std::string restart_process(const std::vector<std::string> &argv) {
  if (argv.empty())
    return "no arguments to restart with";
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  // On success execv replaces this process, reruns the same executable from /proc/self/exe and
  // never returns. Reaching the next line means it failed and errno holds the cause.
  execv("/proc/self/exe", args.data());
  return std::string("cannot restart: ") + std::strerror(errno);
}

} // namespace tobrek::platform
