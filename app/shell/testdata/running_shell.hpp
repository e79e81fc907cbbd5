// A real shell for command tests: the loopback server, the main loop and the
// pools, with windows handed to the test the way the page tests get them
// (no browser), the program's permissions, a command table and a setup; and
// the real program on a fresh workspace.
#pragma once

#include "platform/shell.hpp"

#include "shell/bridge.hpp"
#include "shell/capabilities.hpp"
#include "shell/commands.hpp"
#include "shell/startup.hpp"
#include "shell/switch.hpp"
#include "testdata/workspace.hpp"
#include "json/reader.hpp"

#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace tobrek::app::shell::testing {

struct Answer {
  int status = 0; // 200 for an answer, 422 for an error value, else a refusal
  std::string body;
};

// Lets a test keep the scripted dialogs the shell asks.
class ForwardedDialogs final : public platform::Dialogs {
public:
  explicit ForwardedDialogs(std::shared_ptr<platform::ScriptedDialogs> to) : to_(std::move(to)) {}
  std::expected<std::optional<std::filesystem::path>, platform::Error>
  open_file(const std::string &language,
            const std::vector<platform::FileFilter> &filters) override {
    return to_->open_file(language, filters);
  }
  std::expected<std::optional<std::filesystem::path>, platform::Error>
  save_file(const std::string &language, const std::string &suggested_name,
            const std::vector<platform::FileFilter> &filters) override {
    return to_->save_file(language, suggested_name, filters);
  }
  std::expected<void, platform::Error> message(const std::string &language,
                                               const std::string &title, const std::string &text,
                                               platform::MessageKind kind) override {
    return to_->message(language, title, text, kind);
  }

private:
  std::shared_ptr<platform::ScriptedDialogs> to_;
};

class RunningShell {
public:
  RunningShell(CommandTable table, platform::Shell::Setup setup,
               std::vector<std::string> labels = {"main", "print-1", "printer"},
               std::shared_ptr<platform::ScriptedDialogs> dialogs = nullptr)
      : table_(std::make_shared<const CommandTable>(std::move(table))) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      return;
    ours_ = fds[0];
    platform::ShellOptions options;
    options.permissions = command_permissions();
    options.harness_fd = fds[1];
    options.harness_windows = std::move(labels);
    options.workers = 2;
    // Dialogs answer as the test scripts them, whatever display there is.
    options.dialogs = std::make_unique<ForwardedDialogs>(
        dialogs ? std::move(dialogs) : std::make_shared<platform::ScriptedDialogs>());
    shell_ = std::make_unique<platform::Shell>(std::move(options));
    thread_ = std::thread([this, setup = std::move(setup), theirs = fds[1]] {
      code_ = shell_->run(command_switch(table_, *shell_), setup);
      ::close(theirs);
    });
    std::string line;
    char c;
    while (::read(ours_, &c, 1) == 1 && c != '\n')
      line.push_back(c);
    auto doc = core::json::parse_json(line);
    if (!doc)
      return;
    origin_ = *doc->find("origin")->as_string();
    for (const auto &[label, script] : *doc->find("scripts")->as_object()) {
      std::smatch m;
      const std::string text = *script.as_string();
      if (std::regex_search(text, m, std::regex("token = \"([0-9a-f]+)\"")))
        tokens_[label] = m[1];
    }
  }

  // Ends the shell, then waits for the workspace thread it started, so no
  // thread outlives the test.
  ~RunningShell() {
    stop();
    std::shared_ptr<WorkspaceFinished> finished;
    if (shell_) {
      stop_auto_backups(*shell_);
      if (auto ws = shell_->state().get<WorkspaceHandle>())
        finished = (*ws)->finished;
    }
    shell_.reset();
    if (finished)
      (void)finished->wait_for(std::chrono::seconds(60));
  }

  // Closes the harness's end, which ends the shell; its exit code.
  int stop() {
    if (ours_ >= 0) {
      ::close(ours_);
      ours_ = -1;
    }
    if (thread_.joinable())
      thread_.join();
    return code_;
  }

  bool up() const { return tokens_.contains("main"); }
  platform::Shell &shell() { return *shell_; }
  const std::string &token(const std::string &label) { return tokens_[label]; }
  const std::string &origin() const { return origin_; }

  Answer call(const std::string &label, const std::string &command, const std::string &body,
              std::optional<std::string> token = std::nullopt) {
    httplib::Client client(origin_);
    client.set_read_timeout(std::chrono::seconds(60));
    const httplib::Headers headers{{"Origin", origin_},
                                   {"X-Tobrek-Token", token.value_or(tokens_[label])}};
    auto res = client.Post("/ipc/" + command, headers, body, "application/json");
    if (!res)
      return {0, "no answer"};
    return {res->status, res->body};
  }

private:
  std::shared_ptr<const CommandTable> table_;
  std::unique_ptr<platform::Shell> shell_;
  std::thread thread_;
  int ours_ = -1;
  int code_ = -1;
  std::string origin_;
  std::map<std::string, std::string> tokens_;
};

// The program as it runs: its command table and its start-up on the data
// folder of a fresh workspace, reading that workspace's clock. It starts at
// the first call (or up()), so a test may write to the file before.
class RunningProgram {
public:
  explicit RunningProgram(testdata::Start start = testdata::Start::file_made)
      : ws(testdata::fixed_instant, 0, start) {}
  RunningProgram(const RunningProgram &) = delete;
  RunningProgram &operator=(const RunningProgram &) = delete;

  bool up() { return shell().up(); }
  // Starts the program at the first use; its start waits for the first
  // cycle of the automatic backups, so what follows sees what it left.
  RunningShell &shell() {
    if (!shell_)
      shell_.emplace(
          build_command_table(),
          [this](platform::Shell &app) {
            // What the program registers before its setup step.
            app.state().manage(PickedFile{});
            app.state().manage(PickedBackup{});
            app.state().manage(AutoBackupError{});
            auto started = setup_app(app, paths, "chromium", ws.clock);
            if (auto backups = app.state().get<AutoBackups>())
              (*backups)->first_cycle.wait();
            return started;
          },
          std::vector<std::string>{"main", "print-1", "printer"}, dialogs);
    return *shell_;
  }
  // Whether the program asked to restart since it started.
  bool restart_asked() { return shell_ && shell_->shell().restart_requested(); }
  // Ends the program as a restart does; the next use starts it again on the
  // same data folder, as the restarted process would.
  void restart() { shell_.reset(); }
  Answer call(const std::string &label, const std::string &command, const std::string &body,
              std::optional<std::string> token = std::nullopt) {
    return shell().call(label, command, body, std::move(token));
  }
  Answer call(const std::string &command, const std::string &body) {
    return call("main", command, body);
  }

  testdata::FreshWorkspace ws;
  const Paths paths = resolve_paths(ws.data().string(), {}, {}).value();
  std::shared_ptr<platform::ScriptedDialogs> dialogs =
      std::make_shared<platform::ScriptedDialogs>();

private:
  std::optional<RunningShell> shell_; // ends before the workspace's folder goes
};

} // namespace tobrek::app::shell::testing
