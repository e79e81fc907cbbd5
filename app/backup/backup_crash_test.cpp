// Backups killed in the middle of their copy, many times over: every file
// listed as a backup is still a whole workspace, and no good backup is lost
// to the retention because of a broken one.
#include <algorithm>
#include <chrono>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backup/backup.hpp"
#include "store/temp_dir.hpp"
#include "testdata/faults.hpp"

namespace tobrek::app::backup {
namespace {

using namespace std::chrono;

const store::FixedClock crash_clock(sys_days(year(2025) / 1 / 1), 0);
constexpr int rows = 600;

// The backup opens as a whole workspace holding every row.
::testing::AssertionResult opens_whole(const std::filesystem::path &path) {
  auto conn = store::Connection::open(path.string(), SQLITE_OPEN_READONLY);
  if (!conn)
    return ::testing::AssertionFailure() << path << ": " << store::fmt_app_error(conn.error());
  auto check = conn->prepare("PRAGMA integrity_check");
  if (!check || !check->step().value_or(false) || check->column_text(0) != "ok")
    return ::testing::AssertionFailure() << path << " fails the integrity check";
  if (conn->query_int("PRAGMA user_version").value_or(-1) != 6 ||
      conn->query_int("SELECT count(*) FROM customers").value_or(-1) != rows)
    return ::testing::AssertionFailure() << path << " is not the whole workspace";
  return ::testing::AssertionSuccess();
}

TEST(BackupCrash, CopiesKilledMidWayNeverPassForBackups) {
  store::TempDir dir;
  const auto path = dir / "data/tobrek-workspace.sqlite";
  auto db = open_workspace_db(path, crash_clock);
  ASSERT_TRUE(db.has_value());
  {
    auto guard = store::lock_db(*db);
    ASSERT_TRUE(guard->conn()
                    .exec(fmt::format("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM c WHERE i < {}) INSERT INTO customers (name, notes) "
                                      "SELECT 'c', hex(randomblob(500)) FROM c",
                                      rows))
                    .has_value());
  }
  // Ten good backups to begin with; how long one copy takes.
  const auto began = steady_clock::now();
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(write_backup(*db, routine_prefix, fmt::format("20240101-0000{:02}", i)));
  const auto copy_time = duration_cast<microseconds>(steady_clock::now() - began) / 10;

  // Kills spread over the whole copy, until fifty of them have landed. The
  // window follows how long the child's copy really takes: it narrows after
  // a copy that finished first and widens after a kill, so that a machine
  // faster or slower than the first copies still sees most rounds killed.
  std::mt19937 random(29);
  int kills = 0;
  auto window = copy_time * 5 / 4;
  std::set<std::string> good; // every routine backup listed so far
  for (int round = 0; kills < 50 && round < 600; ++round) {
    const auto delay =
        microseconds(std::uniform_int_distribution<std::int64_t>(0, window.count())(random));
    const auto end = testdata::killed_after(delay, [&](const std::function<void()> &started) {
      auto own = open_workspace_db(path, crash_clock);
      if (!own)
        return 2;
      started();
      // A valid time of day per round: a stamp such as 00:00:60 would not
      // be a backup name at all.
      const auto stamp =
          fmt::format("20250101-{:02}{:02}{:02}", round / 3600, round / 60 % 60, round % 60);
      return write_backup(*own, routine_prefix, stamp) ? 0 : 3;
    });
    ASSERT_TRUE(end.killed() || end.exited(0)) << "round " << round;
    kills += end.killed();
    window = end.killed() ? window * 21 / 20 : std::max(window * 9 / 10, microseconds(50));
    // Every listed backup opens whole, and the ten newest good backups ever
    // seen are all still there: none was deleted for a broken one.
    auto files = list_backup_files(*db);
    ASSERT_TRUE(files.has_value());
    std::set<std::string> listed;
    for (const auto &file : *files) {
      // A file is checked once: a complete backup is never written again.
      if (!good.contains(file.name)) {
        ASSERT_TRUE(opens_whole(file.path)) << file.name << " after round " << round;
      }
      if (!file.safety) {
        listed.insert(file.name);
        good.insert(file.name);
      }
    }
    auto newest = good.rbegin();
    for (std::size_t i = 0; i < routine_backups_kept && newest != good.rend(); ++i, ++newest)
      ASSERT_TRUE(listed.contains(*newest)) << *newest << " was deleted in round " << round;
  }
  EXPECT_GE(kills, 50);
  // One more backup clears what the killed copies left.
  ASSERT_TRUE(write_backup(*db, routine_prefix, "20260101-000000"));
  auto files = list_backup_files(*db);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->size(), routine_backups_kept);
  for (const auto &file : *files)
    EXPECT_TRUE(opens_whole(file.path));
  std::vector<std::string> entries;
  for (const auto &entry : std::filesystem::directory_iterator(dir / "data/backups"))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries.size(), routine_backups_kept) << fmt::format("{}", fmt::join(entries, " "));
}

} // namespace
} // namespace tobrek::app::backup
