// Native dialogs behind one interface: on the desktop our own file dialog
// program (tobrek-file-dialog, built beside the program) and zenity's
// message boxes, a scripted implementation for tests and headless runs. The
// chosen path always comes from here, never from the page.
#pragma once

#include "platform/error.hpp"
#include <deque>

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tobrek::platform {

struct FileFilter {
  std::string name;                    // "Workbooks"
  std::vector<std::string> extensions; // {"xlsx", "csv"}, without dots
};

enum class MessageKind { info, warning, error };

class Dialogs {
public:
  virtual ~Dialogs() = default;
  // The chosen file, nothing when the user cancelled, an error when the
  // dialog could not be shown. `language` is the program's ("fr", "ar" or
  // "en"): the dialog speaks it, its title included.
  virtual std::expected<std::optional<std::filesystem::path>, Error>
  open_file(const std::string &language, const std::vector<FileFilter> &filters) = 0;
  virtual std::expected<std::optional<std::filesystem::path>, Error>
  save_file(const std::string &language, const std::string &suggested_name,
            const std::vector<FileFilter> &filters) = 0;
  virtual std::expected<void, Error> message(const std::string &language, const std::string &title,
                                             const std::string &text, MessageKind kind) = 0;
};

// What a dialog program is started with besides its arguments.
struct DialogEnvironment {
  std::string language;           // "fr", "ar" or "en"
  bool translating_locale = true; // our messages locale is one gettext translates in
  bool session_bus = true;        // a session bus is there to be reached

  // The one of this process.
  static DialogEnvironment here(const std::string &language);
};

// Dialogs shown by programs of their own. Blocking: call from the pool for
// blocking work.
class DesktopDialogs final : public Dialogs {
public:
  explicit DesktopDialogs(std::filesystem::path file_dialog = file_dialog_beside_program())
      : file_dialog_(std::move(file_dialog)) {}

  // The file dialog program in this program's folder, or the one
  // TOBREK_FILE_DIALOG names (the browser tests' stand-in for a person).
  static std::filesystem::path file_dialog_beside_program();

  std::expected<std::optional<std::filesystem::path>, Error>
  open_file(const std::string &language, const std::vector<FileFilter> &filters) override;
  std::expected<std::optional<std::filesystem::path>, Error>
  save_file(const std::string &language, const std::string &suggested_name,
            const std::vector<FileFilter> &filters) override;
  std::expected<void, Error> message(const std::string &language, const std::string &title,
                                     const std::string &text, MessageKind kind) override;

  // The argument vectors ("env", the variables, then the dialog program's
  // own), exposed so their form can be checked.
  static std::vector<std::string> open_args(const DialogEnvironment &env,
                                            const std::filesystem::path &file_dialog,
                                            const std::vector<FileFilter> &filters);
  static std::vector<std::string> save_args(const DialogEnvironment &env,
                                            const std::filesystem::path &file_dialog,
                                            const std::string &suggested_name,
                                            const std::vector<FileFilter> &filters);
  static std::vector<std::string> message_args(const DialogEnvironment &env,
                                               const std::string &title, const std::string &text,
                                               MessageKind kind);

private:
  std::filesystem::path file_dialog_;
};

// Answers from a queue given in advance; with nothing queued every file
// dialog is cancelled. Records what was asked.
class ScriptedDialogs final : public Dialogs {
public:
  void queue_file(std::optional<std::filesystem::path> answer);
  std::vector<std::string> asked() const;

  std::expected<std::optional<std::filesystem::path>, Error>
  open_file(const std::string &language, const std::vector<FileFilter> &filters) override;
  std::expected<std::optional<std::filesystem::path>, Error>
  save_file(const std::string &language, const std::string &suggested_name,
            const std::vector<FileFilter> &filters) override;
  std::expected<void, Error> message(const std::string &language, const std::string &title,
                                     const std::string &text, MessageKind kind) override;

private:
  std::optional<std::filesystem::path> next(const std::string &what);

  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<std::string> asked_;
};

} // namespace tobrek::platform
