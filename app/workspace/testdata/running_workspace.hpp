// A workspace file in a temporary folder and, when started, the real
// workspace thread serving it through the real bridge. Tests that need the
// queue to hold messages before the thread runs queue them on `unstarted`
// and call start() afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "store/time.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::workspace::testing {

using namespace std::chrono;

// 2025-03-01 08:15:30 UTC, a clock that never moves.
inline const store::FixedClock &fixed_clock() {
  static const store::FixedClock clock(app::testdata::fixed_instant, 0);
  return clock;
}
using app::testdata::fixed_stamp;

class RunningWorkspace {
public:
  // A current workspace file, made the way start-up makes it.
  RunningWorkspace() = default;
  RunningWorkspace(const RunningWorkspace &) = delete;
  RunningWorkspace &operator=(const RunningWorkspace &) = delete;

  // Lets the thread end (its last sender goes) and waits for it, so its
  // connection is closed before the folder goes.
  ~RunningWorkspace() { stop(); }

  // Drops the handle; true once the thread has ended. A new handle may then
  // be made and started on the same file.
  bool stop() {
    { auto gone = std::move(unstarted); }
    const bool ended = !ended_.valid() || ended_.wait_for(seconds(60)) == std::future_status::ready;
    ended_ = {};
    return ended;
  }

  const std::filesystem::path &file() const { return fresh_.file(); }

  // A second connection of the test's own, beside the thread's.
  store::Connection open() const { return fresh_.open(); }
  void exec(std::string_view sql) const { fresh_.exec(sql); }

private:
  app::testdata::FreshWorkspace fresh_{app::testdata::fixed_instant, 0};

public:
  // The handle's channel exists from the start; the thread once started.
  shell::UnstartedWorkspace unstarted = shell::make_workspace_handle();
  shell::WorkspaceHandle &handle() { return unstarted.handle; }

  void start() {
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    auto started = shell::start_workspace_thread(
        std::move(unstarted.receiver), unstarted.handle,
        {file(), {}, &fixed_clock(), [ended] { ended->set_value(); }});
    ASSERT_TRUE(started.has_value());
  }

  WorkspaceResult call(WorkspaceRequest request) {
    return shell::wait_workspace_reply(shell::send_workspace_request(handle(), std::move(request)));
  }

private:
  std::future<void> ended_;
};

// The Issue of a failed result, or an empty code when it is something else.
inline store::IssueError issue_of(const WorkspaceResult &result) {
  if (result.has_value() || !result.error().issue())
    return {};
  return *result.error().issue();
}

inline std::string error_text(const WorkspaceResult &result) {
  return result.has_value() ? std::string("(an answer)") : store::fmt_app_error(result.error());
}

} // namespace tobrek::app::workspace::testing
