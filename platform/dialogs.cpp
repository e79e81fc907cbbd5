#include "platform/dialogs.hpp"

#include "platform/process.hpp"

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tobrek::platform {

namespace {

enum class Kind { open, save };

// A dialog with no title of its own is titled as the system would title it,
// in the program's language; zenity alone would show its own name.
std::string default_title(const std::string &language, Kind kind) {
  if (language == "ar")
    return kind == Kind::open ? "فتح" : "حفظ باسم";
  if (language == "en")
    return kind == Kind::open ? "Open" : "Save As";
  return kind == Kind::open ? "Ouvrir" : "Enregistrer sous";
}

// zenity is GTK: it takes its texts' language from LANGUAGE, which gettext
// reads only under a locale other than C. C.UTF-8 is built into the C
// library, so no locale has to be generated for it. With no session bus,
// GLib would start dbus-launch for the accessibility bridge and for every
// settings write of the file chooser, each a fork of a large process:
// the bus is then declared absent.
std::vector<std::string> start(const ZenityEnvironment &env) {
  std::vector<std::string> args{"env", "LANGUAGE=" + env.language};
  if (!env.translating_locale)
    args.push_back("LC_ALL=C.UTF-8");
  if (!env.session_bus)
    args.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
  args.push_back("zenity");
  return args;
}

const char *variable(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// zenity reads pango markup in message texts; its --no-markup keeps texts
// literal. File filters are "Name | *.a *.b".
void add_filters(std::vector<std::string> &args, const std::vector<FileFilter> &filters) {
  for (const auto &f : filters) {
    std::string filter = f.name + " |";
    for (const auto &ext : f.extensions)
      filter += " *." + ext;
    args.push_back("--file-filter=" + filter);
  }
}

std::expected<std::optional<std::filesystem::path>, Error>
run_file_dialog(const std::vector<std::string> &args) {
  // A person may take their time; a day is long enough to mean "gone".
  auto r = run_capture(args, std::chrono::hours(24));
  if (!r)
    return std::unexpected(r.error());
  if (r->exit_code == 1)
    return std::nullopt; // cancelled
  if (r->exit_code != 0)
    return std::unexpected(Error{ErrorKind::failed, "the file dialog failed with status " +
                                                        std::to_string(r->exit_code)});
  std::string out = std::move(r->out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  if (out.empty())
    return std::nullopt;
  return std::filesystem::path(out);
}

} // namespace

ZenityEnvironment ZenityEnvironment::here(const std::string &language) {
  ZenityEnvironment env{language, false, false};
  const char *messages = variable("LC_ALL");
  if (messages == nullptr)
    messages = variable("LC_MESSAGES");
  if (messages == nullptr)
    messages = variable("LANG");
  if (messages != nullptr && std::string_view(messages) != "C" &&
      std::string_view(messages) != "POSIX") {
    // A locale named but not installed falls back to C in zenity too.
    if (locale_t l = ::newlocale(LC_MESSAGES_MASK, messages, nullptr); l != nullptr) {
      ::freelocale(l);
      env.translating_locale = true;
    }
  }
  if (variable("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    env.session_bus = true;
  } else if (const char *runtime = variable("XDG_RUNTIME_DIR"); runtime != nullptr) {
    env.session_bus = ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
  }
  return env;
}

std::vector<std::string> ZenityDialogs::open_args(const ZenityEnvironment &env,
                                                  const std::vector<FileFilter> &filters) {
  std::vector<std::string> args = start(env);
  args.insert(args.end(),
              {"--file-selection", "--title=" + default_title(env.language, Kind::open)});
  add_filters(args, filters);
  return args;
}

std::vector<std::string> ZenityDialogs::save_args(const ZenityEnvironment &env,
                                                  const std::string &suggested_name,
                                                  const std::vector<FileFilter> &filters) {
  std::vector<std::string> args = start(env);
  args.insert(args.end(), {"--file-selection", "--save", "--confirm-overwrite",
                           "--title=" + default_title(env.language, Kind::save),
                           "--filename=" + suggested_name});
  add_filters(args, filters);
  return args;
}

std::vector<std::string> ZenityDialogs::message_args(const ZenityEnvironment &env,
                                                     const std::string &title,
                                                     const std::string &text, MessageKind kind) {
  const char *what = kind == MessageKind::error     ? "--error"
                     : kind == MessageKind::warning ? "--warning"
                                                    : "--info";
  std::vector<std::string> args = start(env);
  args.insert(args.end(), {what, "--no-markup", "--title=" + title, "--text=" + text});
  return args;
}

std::expected<std::optional<std::filesystem::path>, Error>
ZenityDialogs::open_file(const std::string &language, const std::vector<FileFilter> &filters) {
  return run_file_dialog(open_args(ZenityEnvironment::here(language), filters));
}

std::expected<std::optional<std::filesystem::path>, Error>
ZenityDialogs::save_file(const std::string &language, const std::string &suggested_name,
                         const std::vector<FileFilter> &filters) {
  return run_file_dialog(save_args(ZenityEnvironment::here(language), suggested_name, filters));
}

std::expected<void, Error> ZenityDialogs::message(const std::string &language,
                                                  const std::string &title, const std::string &text,
                                                  MessageKind kind) {
  auto r = run_capture(message_args(ZenityEnvironment::here(language), title, text, kind),
                       std::chrono::hours(24));
  if (!r)
    return std::unexpected(r.error());
  return {};
}

void ScriptedDialogs::queue_file(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<std::string> ScriptedDialogs::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

std::optional<std::filesystem::path> ScriptedDialogs::next(const std::string &what) {
  std::lock_guard lock(mutex_);
  asked_.push_back(what);
  if (answers_.empty())
    return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::expected<std::optional<std::filesystem::path>, Error>
ScriptedDialogs::open_file(const std::string &language, const std::vector<FileFilter> &) {
  return next("open: " + language);
}

std::expected<std::optional<std::filesystem::path>, Error>
ScriptedDialogs::save_file(const std::string &language, const std::string &suggested_name,
                           const std::vector<FileFilter> &) {
  return next("save: " + language + " [" + suggested_name + "]");
}

std::expected<void, Error> ScriptedDialogs::message(const std::string &, const std::string &title,
                                                    const std::string &text, MessageKind) {
  std::lock_guard lock(mutex_);
  asked_.push_back("message: " + title + ": " + text);
  return {};
}

} // namespace tobrek::platform
