// When the automatic backups write a backup, and which safety copies they
// prune after one.
#include "backup/auto_backup.hpp"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::backup {
namespace {

namespace fs = std::filesystem;

// Ages are measured against 08:15:30 on 2025-03-01. One second short of a day skips, exactly a day
// writes, and a safety copy, however new, never counts as the newest backup.
TEST(AutoBackup, WritesWhenTheNewestRoutineBackupIsADayOld) {
  struct Case {
    const char *name;
    std::vector<std::string> files; // already in the backups folder
    bool attempted;
  };
  // The clock stands at 2025-03-01 08:15:30, local time UTC.
  const Case cases[] = {
      {"none yet", {}, true},
      {"23:59:59 old", {"tobrek-20250228-081531-00.sqlite"}, false},
      {"exactly a day old", {"tobrek-20250228-081530-00.sqlite"}, true},
      {"only a newer safety copy",
       {"tobrek-20250227-000000-00.sqlite", "tobrek-safety-20250301-080000-00.sqlite"},
       true},
      {"a stamp in the future", {"tobrek-20250302-000000-00.sqlite"}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testdata::FreshWorkspace ws;
    auto db = open_workspace_db(ws.file(), ws.clock);
    ASSERT_TRUE(db.has_value());
    fs::create_directories(db->backups_folder());
    for (const auto &name : c.files)
      std::ofstream(db->backups_folder() / name) << "x";
    const auto cycle = auto_backup_cycle(*db, ws.clock);
    EXPECT_EQ(cycle.attempted, c.attempted);
    EXPECT_FALSE(cycle.error);
    // A written backup takes the clock's stamp with counter 00, so that file exists exactly when
    // the cycle wrote.
    EXPECT_EQ(fs::exists(db->backups_folder() / "tobrek-20250301-081530-00.sqlite"), c.attempted);
  }
}

// There are twelve safety copies, ten of them a day younger than the oldest two. At 100 days the
// oldest two reach the ninety-day limit and go, leaving ten; at 89 days none do, leaving twelve.
TEST(AutoBackup, PrunesOnlyOldSafetyCopiesBeyondTheTenNewest) {
  struct Case {
    int oldest_age_days; // of the two oldest of twelve copies; the others a day younger
    long left;
  };
  for (const auto &c : {Case{100, 10}, Case{89, 12}}) {
    testdata::FreshWorkspace ws;
    auto db = open_workspace_db(ws.file(), ws.clock);
    ASSERT_TRUE(db.has_value());
    fs::create_directories(db->backups_folder());
    // Subtracting i seconds gives each copy a distinct stamp, and the ten younger ones (i below
    // 10) are the ten newest in the listing.
    const auto stamp = [&](int days, int second) {
      return store::format_local(
          ws.clock, ws.clock.now() - std::chrono::days(days) + std::chrono::seconds(second),
          "%Y%m%d-%H%M%S");
    };
    for (int i = 0; i < 12; ++i) {
      const std::string name =
          fmt::format("tobrek-safety-{}-00.sqlite",
                      i < 10 ? stamp(c.oldest_age_days - 1, -i) : stamp(c.oldest_age_days, -i));
      std::ofstream(db->backups_folder() / name) << "x";
    }
    // No routine backup exists, so the cycle always writes and then prunes.
    ASSERT_TRUE(auto_backup_cycle(*db, ws.clock).attempted);
    auto files = list_backup_files(*db);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(std::ranges::count_if(*files, [](const auto &f) { return f.safety; }), c.left)
        << c.oldest_age_days;
  }
}

} // namespace
} // namespace tobrek::app::backup
