// A fresh workspace for tests: a temporary data folder holding a workspace
// file made the way start-up makes it, a clock that moves only when told, and
// connections of the test's own to the file. Every test that needs a
// workspace starts from this one.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"
#include "store/time.hpp"

namespace tobrek::app::testdata {

// 2025-03-01 08:15:30 UTC, the instant a fresh workspace's clock shows.
inline constexpr std::chrono::sys_seconds fixed_instant =
    std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::hours(8) +
    std::chrono::minutes(15) + std::chrono::seconds(30);
inline constexpr std::string_view fixed_stamp = "2025-03-01T08:15:30.000000Z";

// What a fresh workspace starts as: the file made, or an empty data folder
// (for tests of the start-up that makes it).
enum class Start { file_made, empty_folder };

class FreshWorkspace {
public:
  // The clock stands at `at`; local time is UTC plus `utc_offset_seconds`.
  explicit FreshWorkspace(store::Clock::time_point at = fixed_instant, long utc_offset_seconds = 0,
                          Start start = Start::file_made)
      : clock(at, utc_offset_seconds), data_(dir_ / "data"),
        file_(data_ / std::string(store::workspace_file_name)) {
    if (start == Start::empty_folder)
      return;
    std::error_code ec;
    std::filesystem::create_directories(data_, ec);
    EXPECT_FALSE(ec) << ec.message();
    // The lock goes with the handle, so the program may open the file next.
    auto db = backup::open_workspace_db(file_, clock);
    EXPECT_TRUE(db.has_value()) << (db ? "" : store::fmt_app_error(db.error()));
  }
  FreshWorkspace(const FreshWorkspace &) = delete;
  FreshWorkspace &operator=(const FreshWorkspace &) = delete;

  // The data folder, which holds the workspace file and its backups.
  const std::filesystem::path &data() const { return data_; }
  const std::filesystem::path &file() const { return file_; }

  // A connection of the test's own, beside the program's.
  store::Connection open() const {
    auto conn = store::Connection::open(file_.string(), store::workspace_open_flags);
    EXPECT_TRUE(conn.has_value());
    EXPECT_TRUE(conn && store::configure_connection(*conn, false).has_value());
    return conn ? std::move(*conn) : store::Connection{};
  }
  // A connection opened as the workspace thread opens its own.
  store::Connection open_as_workspace_thread() const {
    auto conn = store::open_workspace_connection(file_);
    EXPECT_TRUE(conn.has_value()) << (conn ? "" : store::fmt_app_error(conn.error()));
    return conn ? std::move(*conn) : store::Connection{};
  }
  void exec(std::string_view sql) const {
    auto conn = open();
    auto done = conn.exec(sql);
    ASSERT_TRUE(done.has_value()) << store::fmt_app_error(done.error()) << "\n" << sql;
  }

  store::FixedClock clock;

private:
  store::TempDir dir_;
  std::filesystem::path data_;
  std::filesystem::path file_;
};

} // namespace tobrek::app::testdata
