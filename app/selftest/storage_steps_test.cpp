/*
 * Tests the storage steps on real databases in temporary folders, reading each result through
 * detail() as a step record shows it. One test runs the steps twice on the same folder, so the
 * second run finds earlier data. Another forces failures: files placed where folders belong, and a
 * trigger that alters written values. The last checks the files the restore round trip leaves, and
 * that running it again on the same folder fails.
 */
#include "selftest/storage_steps.hpp"

#include <gtest/gtest.h>

#include "selftest/testdata/fake_host.hpp"

#include <fstream>

#include "store/kv.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

namespace fs = std::filesystem;

// Runs a statement under the shared connection's lock. A failing ASSERT returns only from this
// helper, not from the calling test.
void exec(store::Db &db, std::string_view sql) {
  auto guard = store::lock_db(db);
  ASSERT_TRUE(guard.has_value());
  ASSERT_TRUE(guard->conn().exec(sql).has_value());
}

TEST(StorageSteps, AFirstRunFindsNoEarlierDataAndASecondOneFindsItsCustomers) {
  store::TempDir dir;
  {
    // First run on an empty folder: the database is new, so the key-value step finds no earlier
    // data.
    auto db = open_run_db(dir.path(), store::system_clock());
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(db_init_detail(*db), "backups dir " + (dir / "data/backups").string());
    const auto kv = kv_roundtrip_step(*db);
    EXPECT_FALSE(kv.earlier_data);
    EXPECT_EQ(detail(kv.outcome), "read back identical value; earlier data none");
    // The UTF-8 text is 20 bytes long.
    EXPECT_EQ(kv_roundtrip_text.size(), 20u);
    const auto backup = backup_step(*db, store::system_clock());
    ASSERT_TRUE(backup.has_value()) << detail(backup);
    const fs::path written = *backup;
    EXPECT_EQ(written.parent_path(), dir / "data/backups");
    EXPECT_TRUE(written.filename().string().starts_with("tobrek-"));
    // Routine backups are written to data/backups and named "tobrek-", then the stamp, then
    // "-00.sqlite".
    EXPECT_TRUE(written.filename().string().ends_with("-00.sqlite"));
    // Without customers the earlier data does not count as a workspace.
    EXPECT_EQ(detail(reopen_existing_step(*db)), "the earlier data has no customers");
    // Two customers let the second run's reopen step pass; db closes at the block's end, before
    // the folder is opened again.
    exec(*db, "INSERT INTO customers (name) VALUES ('a'), ('b')");
  }
  // Second run on the same folder: the "selftest" key and the two customers are now present.
  auto db = open_run_db(dir.path(), store::system_clock());
  ASSERT_TRUE(db.has_value());
  const auto kv = kv_roundtrip_step(*db);
  EXPECT_TRUE(kv.earlier_data);
  EXPECT_EQ(detail(kv.outcome), "read back identical value; earlier data found");
  EXPECT_EQ(detail(reopen_existing_step(*db)), "2 customers read from the earlier data");
}

TEST(StorageSteps, FailuresNameWhatWentWrong) {
  store::TempDir dir;
  // A file where the data folder belongs: nothing can be opened.
  std::ofstream(dir / "data") << "x";
  const auto db = open_run_db(dir.path(), store::system_clock());
  ASSERT_FALSE(db.has_value());
  EXPECT_TRUE(store::fmt_app_error(db.error()).starts_with("io error: ") ||
              store::fmt_app_error(db.error()).starts_with("database error: "))
      << store::fmt_app_error(db.error());

  store::TempDir other;
  auto opened = open_run_db(other.path(), store::system_clock());
  ASSERT_TRUE(opened.has_value());
  // A value that does not read back as written.
  exec(*opened, "CREATE TRIGGER garble AFTER INSERT ON kv BEGIN "
                "UPDATE kv SET value = 'a\"b\\' WHERE key = NEW.key; END");
  // The garble trigger rewrites every inserted value, so the read-back differs and the detail
  // shows the quote and backslash escaped.
  EXPECT_EQ(detail(kv_roundtrip_step(*opened).outcome), R"(unexpected value Some("a\"b\\"))");
  // A file where the backups folder belongs.
  std::ofstream(other / "data/backups") << "x";
  // The backups folder cannot be created where a file stands, so the backup step fails with an io
  // error.
  EXPECT_TRUE(detail(backup_step(*opened, store::system_clock())).starts_with("io error: "));
}

TEST(StorageSteps, TheRestoreKeepsTheHigherCounterAndOneSafetyCopyAndCannotRunTwice) {
  store::TempDir dir;
  EXPECT_EQ(detail(restore_roundtrip_step(dir.path(), store::system_clock())),
            "restored the backup, kept the counter at 9 and the replaced data as a safety copy");
  // Lists the restore folder's backups directly by path, with no database open.
  auto files = backup::list_backup_files(dir / "restore/backups");
  ASSERT_TRUE(files.has_value());
  std::vector<std::string> stamps;
  for (const auto &file : *files)
    stamps.push_back(file.stamp);
  EXPECT_EQ(count_safety_copies(*files), 1u);
  // Two routine backups plus the safety copy of the replaced data.
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ(std::count(stamps.begin(), stamps.end(), "20250101-000001"), 1);
  EXPECT_EQ(std::count(stamps.begin(), stamps.end(), "20250101-000000"), 1);

  // The restored database holds the counter already: its key is unique.
  const std::string again = detail(restore_roundtrip_step(dir.path(), store::system_clock()));
  EXPECT_TRUE(again.starts_with("database error: ")) << again;
  EXPECT_NE(again.find("UNIQUE"), std::string::npos) << again;
}

} // namespace
} // namespace tobrek::app::selftest
