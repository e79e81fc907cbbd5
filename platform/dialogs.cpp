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
// in the program's language; a dialog program would show its own name.
std::string default_title(const std::string &language, Kind kind) {
  if (language == "ar")
    return kind == Kind::open ? "فتح" : "حفظ باسم";
  if (language == "en")
    return kind == Kind::open ? "Open" : "Save As";
  return kind == Kind::open ? "Ouvrir" : "Enregistrer sous";
}

// Both dialog programs are GTK: they take their texts' language from
// LANGUAGE, which gettext reads only under a locale other than C. C.UTF-8 is
// built into the C library, so no locale has to be generated for it. With no
// session bus, GLib would start dbus-launch for the accessibility bridge and
// for every settings write of the file chooser, each a fork of a large
// process: the bus is then declared absent and the settings kept in memory.
std::vector<std::string> start(const DialogEnvironment &env, const std::string &program) {
  std::vector<std::string> args{"env", "LANGUAGE=" + env.language};
  if (!env.translating_locale)
    args.push_back("LC_ALL=C.UTF-8");
  if (!env.session_bus)
    args.insert(args.end(), {"DBUS_SESSION_BUS_ADDRESS=disabled:", "GSETTINGS_BACKEND=memory"});
  args.push_back(program);
  return args;
}

struct Buttons {
  const char *accept, *cancel;
};

Buttons buttons(const std::string &language, Kind kind) {
  if (language == "ar")
    return {kind == Kind::open ? "فتح" : "حفظ", "إلغاء"};
  if (language == "en")
    return {kind == Kind::open ? "Open" : "Save", "Cancel"};
  return {kind == Kind::open ? "Ouvrir" : "Enregistrer", "Annuler"};
}

std::vector<std::string> file_dialog_args(const DialogEnvironment &env,
                                          const std::filesystem::path &program, Kind kind) {
  std::vector<std::string> args = start(env, program.string());
  const auto [accept, cancel] = buttons(env.language, kind);
  args.insert(args.end(), {kind == Kind::open ? "--open" : "--save",
                           "--title=" + default_title(env.language, kind),
                           std::string("--accept=") + accept, std::string("--cancel=") + cancel});
  if (env.language == "ar")
    args.push_back("--rtl");
  return args;
}

const char *variable(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void add_filters(std::vector<std::string> &args, const std::vector<FileFilter> &filters) {
  for (const auto &f : filters) {
    args.push_back("--filter=" + f.name);
    for (const auto &ext : f.extensions)
      args.push_back("--extension=" + ext);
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
  // The path and one newline: a name may itself end in spaces or a return.
  std::string out = std::move(r->out);
  if (!out.empty() && out.back() == '\n')
    out.pop_back();
  if (out.empty())
    return std::nullopt;
  return std::filesystem::path(out);
}

} // namespace

DialogEnvironment DialogEnvironment::here(const std::string &language) {
  DialogEnvironment env{language, false, false};
  const char *messages = variable("LC_ALL");
  if (messages == nullptr)
    messages = variable("LC_MESSAGES");
  if (messages == nullptr)
    messages = variable("LANG");
  if (messages != nullptr && std::string_view(messages) != "C" &&
      std::string_view(messages) != "POSIX") {
    // A locale named but not installed falls back to C in GTK too.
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

std::filesystem::path DesktopDialogs::file_dialog_beside_program() {
  if (const char *named = variable("TOBREK_FILE_DIALOG"))
    return named;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path() : self.parent_path()) / "tobrek-file-dialog";
}

std::vector<std::string> DesktopDialogs::open_args(const DialogEnvironment &env,
                                                   const std::filesystem::path &file_dialog,
                                                   const std::vector<FileFilter> &filters) {
  std::vector<std::string> args = file_dialog_args(env, file_dialog, Kind::open);
  add_filters(args, filters);
  return args;
}

std::vector<std::string> DesktopDialogs::save_args(const DialogEnvironment &env,
                                                   const std::filesystem::path &file_dialog,
                                                   const std::string &suggested_name,
                                                   const std::vector<FileFilter> &filters) {
  std::vector<std::string> args = file_dialog_args(env, file_dialog, Kind::save);
  args.push_back("--filename=" + suggested_name);
  add_filters(args, filters);
  return args;
}

// zenity reads pango markup in message texts; its --no-markup keeps texts
// literal. Its button is named by us: its own Arabic translation lacks it.
std::vector<std::string> DesktopDialogs::message_args(const DialogEnvironment &env,
                                                      const std::string &title,
                                                      const std::string &text, MessageKind kind) {
  const char *what = kind == MessageKind::error     ? "--error"
                     : kind == MessageKind::warning ? "--warning"
                                                    : "--info";
  std::vector<std::string> args = start(env, "zenity");
  const char *ok = env.language == "ar" ? "موافق" : "OK";
  args.insert(args.end(), {what, "--no-markup", std::string("--ok-label=") + ok, "--title=" + title,
                           "--text=" + text});
  return args;
}

std::expected<std::optional<std::filesystem::path>, Error>
DesktopDialogs::open_file(const std::string &language, const std::vector<FileFilter> &filters) {
  return run_file_dialog(open_args(DialogEnvironment::here(language), file_dialog_, filters));
}

std::expected<std::optional<std::filesystem::path>, Error>
DesktopDialogs::save_file(const std::string &language, const std::string &suggested_name,
                          const std::vector<FileFilter> &filters) {
  return run_file_dialog(
      save_args(DialogEnvironment::here(language), file_dialog_, suggested_name, filters));
}

std::expected<void, Error> DesktopDialogs::message(const std::string &language,
                                                   const std::string &title,
                                                   const std::string &text, MessageKind kind) {
  auto r = run_capture(message_args(DialogEnvironment::here(language), title, text, kind),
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
