// A host for the self-test's steps without a browser: prints write the
// files a test asks for, hidden windows are a record of what was asked, and
// the page's signals and the shell's refusals are what the test scripts.
// The workspace, when registered, is the real thread on the run's file.
#pragma once

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "selftest/storage_steps.hpp"
#include "shell/bridge.hpp"
#include "shell/capabilities.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest::testing {

// A step's detail as its record shows it.
inline std::string detail(const StepOutcome &outcome) {
  return outcome ? *outcome : store::fmt_app_error(outcome.error());
}

// The client with the requests of kind R answered by `answer` (given the
// request and the real client) instead: a precondition of a step broken, or
// an answer the workspace would never give.
template <class R, class F> WorkspaceClient on_request(WorkspaceClient real, F answer) {
  return [real, answer](workspace::WorkspaceRequest request) -> workspace::WorkspaceResult {
    if (auto *r = std::get_if<R>(&request))
      return answer(*r, real);
    return real(std::move(request));
  };
}

class FakeHost : public Host {
public:
  // What a print does: by default a PDF of 2000 bytes.
  std::function<std::expected<void, AppError>(const std::filesystem::path &)> print =
      [](const std::filesystem::path &out) -> std::expected<void, AppError> {
    std::ofstream(out, std::ios::binary) << "%PDF-1.4\n" << std::string(1991, 'x');
    return {};
  };
  // What the page does once opened and once the probe script runs: signal
  // ready (none), its error (a text), or nothing at all (unset).
  std::optional<std::optional<std::string>> on_open = std::optional<std::string>{};
  std::optional<std::optional<std::string>> on_probe = std::optional<std::string>{};
  // The refusals the shell counts for a probe script: all of its calls
  // unless set.
  std::optional<std::size_t> refused;
  std::set<std::string> labels_in_use;
  std::vector<CapabilityDocument> documents{
      {"default", std::string(shell::default_capability_json())},
      {"print", std::string(shell::print_capability_json())}};

  std::vector<std::string> opened, closed, scripts;
  std::optional<int> exit_code;

  ~FakeHost() override {
    // The thread closes its connection before the folder goes.
    if (handle_) {
      auto finished = handle_->finished;
      handle_.reset();
      finished->wait_for(std::chrono::seconds(60));
    }
  }

  void register_states(store::Db db, const std::filesystem::path &,
                       const std::filesystem::path &workspace_file) override {
    db_ = std::make_shared<store::Db>(std::move(db));
    auto ws = shell::spawn_workspace_thread({workspace_file, {}, &store::system_clock(), {}});
    if (ws)
      handle_ = std::make_shared<shell::WorkspaceHandle>(std::move(*ws));
  }
  // Opens the run's database in `folder` and registers it with its
  // workspace thread, as a run does after its backup step; false on failure.
  bool open_run(const std::filesystem::path &folder) {
    auto db = open_run_db(folder, store::system_clock());
    if (!db)
      return false;
    register_states(std::move(*db), folder / "exports", run_workspace_file(folder));
    return handle_ != nullptr;
  }

  std::shared_ptr<store::Db> db() override { return db_; }
  std::optional<WorkspaceClient> workspace() override {
    if (!handle_)
      return std::nullopt;
    return [handle = handle_](workspace::WorkspaceRequest request) {
      return shell::wait_workspace_reply(
          shell::send_workspace_request(*handle, std::move(request)));
    };
  }
  std::expected<void, AppError> print_to_pdf(const std::string &, const std::filesystem::path &out,
                                             const std::optional<std::string> &) override {
    return print(out);
  }
  platform::ReadySignal &ready() override { return ready_; }
  std::expected<void, std::string> open_hidden(const std::string &label,
                                               const std::string &) override {
    if (labels_in_use.contains(label))
      return std::unexpected("a window labelled " + label + " already exists");
    opened.push_back(label);
    if (on_open)
      ready_.signal(label, *on_open);
    return {};
  }
  std::expected<void, std::string> evaluate(const std::string &label,
                                            const std::string &script) override {
    scripts.push_back(script);
    // One refusal per call of the script but the final print_ready.
    std::size_t calls = 0;
    for (std::size_t at = script.find(".catch("); at != std::string::npos;
         at = script.find(".catch(", at + 1))
      ++calls;
    refusals_[label] = refused.value_or(calls);
    if (on_probe)
      ready_.signal(label, *on_probe);
    return {};
  }
  void close(const std::string &label) override { closed.push_back(label); }
  std::size_t refusals(const std::string &label) override { return refusals_[label]; }
  std::string command_call_function() const override { return "F"; }
  std::vector<CapabilityDocument> capabilities() const override { return documents; }
  bool spawn(std::function<void()> work) override {
    tasks_.emplace_back(std::move(work));
    return true;
  }
  void exit(int code) override { exit_code = code; }

  // Waits for the tasks spawned so far.
  void join_tasks() {
    for (auto &task : tasks_)
      task.join();
    tasks_.clear();
  }

private:
  std::shared_ptr<store::Db> db_;
  std::shared_ptr<shell::WorkspaceHandle> handle_;
  platform::ReadySignal ready_;
  std::map<std::string, std::size_t> refusals_;
  std::vector<std::jthread> tasks_;
};

// What most step tests start from: a fake host whose run is open on a
// folder of its own, and the run's workspace.
class OpenRun : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.open_run(dir.path()));
    ws = *host.workspace();
  }
  store::TempDir dir;
  FakeHost host;
  WorkspaceClient ws;
};

} // namespace tobrek::app::selftest::testing
