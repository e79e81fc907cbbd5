#include "platform/dialogs.hpp"

#include "platform/process.hpp"

namespace tobrek::platform {

namespace {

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

std::vector<std::string> ZenityDialogs::open_args(const std::string &title,
                                                  const std::vector<FileFilter> &filters) {
  std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
  add_filters(args, filters);
  return args;
}

std::vector<std::string> ZenityDialogs::save_args(const std::string &title,
                                                  const std::string &suggested_name,
                                                  const std::vector<FileFilter> &filters) {
  std::vector<std::string> args{"zenity",           "--file-selection",
                                "--save",           "--confirm-overwrite",
                                "--title=" + title, "--filename=" + suggested_name};
  add_filters(args, filters);
  return args;
}

std::vector<std::string> ZenityDialogs::message_args(const std::string &title,
                                                     const std::string &text, MessageKind kind) {
  const char *what = kind == MessageKind::error     ? "--error"
                     : kind == MessageKind::warning ? "--warning"
                                                    : "--info";
  return {"zenity", what, "--no-markup", "--title=" + title, "--text=" + text};
}

std::expected<std::optional<std::filesystem::path>, Error>
ZenityDialogs::open_file(const std::string &title, const std::vector<FileFilter> &filters) {
  return run_file_dialog(open_args(title, filters));
}

std::expected<std::optional<std::filesystem::path>, Error>
ZenityDialogs::save_file(const std::string &title, const std::string &suggested_name,
                         const std::vector<FileFilter> &filters) {
  return run_file_dialog(save_args(title, suggested_name, filters));
}

std::expected<void, Error> ZenityDialogs::message(const std::string &title, const std::string &text,
                                                  MessageKind kind) {
  auto r = run_capture(message_args(title, text, kind), std::chrono::hours(24));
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
ScriptedDialogs::open_file(const std::string &title, const std::vector<FileFilter> &) {
  return next("open: " + title);
}

std::expected<std::optional<std::filesystem::path>, Error>
ScriptedDialogs::save_file(const std::string &title, const std::string &suggested_name,
                           const std::vector<FileFilter> &) {
  return next("save: " + title + " [" + suggested_name + "]");
}

std::expected<void, Error> ScriptedDialogs::message(const std::string &title,
                                                    const std::string &text, MessageKind) {
  std::lock_guard lock(mutex_);
  asked_.push_back("message: " + title + ": " + text);
  return {};
}

} // namespace tobrek::platform
