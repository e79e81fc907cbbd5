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

#include "backup/backup.hpp"
#include "shell/bridge.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "store/temp_dir.hpp"
#include "store/time.hpp"

namespace tobrek::app::workspace::testing {

using namespace std::chrono;

// 2025-03-01 08:15:30 UTC.
inline const store::FixedClock &fixed_clock() {
  static const store::FixedClock clock(
      sys_days(year(2025) / 3 / 1) + hours(8) + minutes(15) + seconds(30), 0);
  return clock;
}
inline constexpr std::string_view fixed_stamp = "2025-03-01T08:15:30.000000Z";

class RunningWorkspace {
public:
  // A current workspace file, made the way start-up makes it.
  RunningWorkspace() : file_(dir_.path() / "tobrek-workspace.sqlite") {
    auto db = backup::open_workspace_db(file_, fixed_clock());
    EXPECT_TRUE(db.has_value()) << (db ? "" : store::fmt_app_error(db.error()));
  }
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

  const std::filesystem::path &file() const { return file_; }

  // A second connection of the test's own, beside the thread's.
  store::Connection open() const {
    auto conn = store::Connection::open(file_.string(), store::workspace_open_flags);
    EXPECT_TRUE(conn.has_value());
    EXPECT_TRUE(store::configure_connection(*conn, false).has_value());
    return std::move(*conn);
  }
  void exec(std::string_view sql) const {
    auto conn = open();
    auto done = conn.exec(sql);
    ASSERT_TRUE(done.has_value()) << store::fmt_app_error(done.error()) << "\n" << sql;
  }

private:
  store::TempDir dir_;
  std::filesystem::path file_;

public:
  // The handle's channel exists from the start; the thread once started.
  shell::UnstartedWorkspace unstarted = shell::make_workspace_handle();
  shell::WorkspaceHandle &handle() { return unstarted.handle; }

  void start() {
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    auto started =
        shell::start_workspace_thread(std::move(unstarted.receiver), unstarted.handle,
                                      {file_, {}, &fixed_clock(), [ended] { ended->set_value(); }});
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
