/*
 * Tests naming, listing and writing of backup files against real temporary folders. They cover
 * which names count as backups and how they sort, how the first free counter is picked, and what
 * write_backup copies and which routine backups its retention deletes. They also cover a full
 * series, a kill mid-copy, a full disk, and two processes writing copies of the same second.
 * WriteBackupTest opens a workspace through open_workspace_db with one customer row before each
 * test. It builds complete backups by copying one VACUUM INTO file.
 */
#include "backup/backup.hpp"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/temp_dir.hpp"
#include "testdata/faults.hpp"

namespace tobrek::app::backup {
namespace {

using namespace std::chrono;
using store::TempDir;

// Midnight on 2025-01-01 with a zero offset, so local_stamp gives "20250101-000000", the stamp
// most tests write under.
const store::FixedClock test_clock(sys_days(year(2025) / 1 / 1) + hours(0), 0);

// One byte by default: enough to be listed under a backup name, yet no complete backup, since it
// has no database header.
void touch(const std::filesystem::path &path, std::string_view content = "x") {
  std::ofstream(path) << content;
}

std::vector<std::string> names(const std::vector<BackupFile> &files) {
  std::vector<std::string> out;
  for (const auto &f : files)
    out.push_back(f.name);
  return out;
}

TEST(BackupNames, RecognisedAndPassedOver) {
  struct Case {
    std::string_view name;
    bool recognised;
    bool safety = false;
    std::uint32_t counter = 0;
  };
  // The counter after the last hyphen is any decimal fitting 32 bits with at most one leading '+',
  // so -7 and -123 are read though writers pad to two digits. Leads and extension are
  // case-sensitive. The stamp must name a real date and time, so 20250230 and hour 24 fail while
  // 20240229 passes. A side-file suffix or a byte that is not UTF-8 rejects the name.
  const Case cases[] = {
      {"tobrek-20250101-000000-00.sqlite", true, false, 0},
      {"tobrek-safety-20250101-000000-07.sqlite", true, true, 7},
      {"tobrek-20250101-000000-7.sqlite", true, false, 7},
      {"tobrek-20250101-000000-123.sqlite", true, false, 123},
      {"tobrek-20250101-000000-+5.sqlite", true, false, 5},
      {"tobrek-20240229-235959-00.sqlite", true, false, 0},
      {"tobrek-20250101-000000-4294967295.sqlite", true, false, 4294967295u},
      {"Tobrek-20250101-000000-00.sqlite", false},
      {"tobrek-SAFETY-20250101-000000-00.sqlite", false},
      {"tobrek-20250101-000000-00.SQLITE", false},
      {"tobrek-20250101-000000.sqlite", false},
      {"tobrek-20251301-000000-00.sqlite", false},
      {"tobrek-20250230-000000-00.sqlite", false},
      {"tobrek-20250101-240000-00.sqlite", false},
      {"tobrek-20250101-000000-.sqlite", false},
      {"tobrek-20250101-000000-1x.sqlite", false},
      {"tobrek-20250101-000000-++1.sqlite", false},
      {"tobrek-20250101-000000-4294967296.sqlite", false},
      {"tobrek-2025011-000000-00.sqlite", false},
      {"tobrek-20250101-000000-00.sqlite-wal", false},
      {"tobrek-20250101-000000-\xff.sqlite", false},
      {"notes.txt", false},
  };
  for (const auto &c : cases) {
    auto entry = next_backup_file("/b", c.name, 9);
    ASSERT_EQ(entry.has_value(), c.recognised) << c.name;
    if (!entry)
      continue;
    EXPECT_EQ(entry->file.safety, c.safety) << c.name;
    EXPECT_EQ(entry->counter, c.counter) << c.name;
    // The stamp is the 15 characters after the 14-character safety lead or the 7-character routine
    // lead.
    EXPECT_EQ(entry->file.stamp, std::string_view(c.name).substr(c.safety ? 14 : 7, 15));
    EXPECT_EQ(entry->file.path, std::filesystem::path("/b") / std::string(c.name));
    EXPECT_EQ(entry->file.size, 9u);
  }
}

TEST(BackupNames, NewestFirstThenHigherCounter) {
  TempDir dir;
  // Within one second the counter compares as a number, so 10 sorts before 9, and the safety
  // copy's counter 00 puts it under both routine copies of that second.
  for (std::string_view name :
       {"tobrek-20250101-000000-9.sqlite", "tobrek-safety-20250101-000000-00.sqlite",
        "tobrek-20250101-000000-10.sqlite", "tobrek-20250101-000001-00.sqlite",
        "tobrek-20241231-235959-99.sqlite", "other.sqlite"}) {
    touch(dir / std::string(name));
  }
  // Left out of the listing because file_size fails on a directory.
  std::filesystem::create_directory(dir / "tobrek-20250101-000002-00.sqlite"); // not a file
  auto files = list_backup_files(dir.path());
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names(*files), (std::vector<std::string>{
                               "tobrek-20250101-000001-00.sqlite",
                               "tobrek-20250101-000000-10.sqlite",
                               "tobrek-20250101-000000-9.sqlite",
                               "tobrek-safety-20250101-000000-00.sqlite",
                               "tobrek-20241231-235959-99.sqlite",
                           }));
  // Listed from the directory alone: a file that is no database still counts.
  EXPECT_EQ(files->front().size, 1u);
  // A folder that does not exist lists as empty instead of failing.
  EXPECT_TRUE(list_backup_files(dir / "missing").value().empty());
}

TEST(BackupNames, FirstFreeCounter) {
  TempDir dir;
  EXPECT_EQ(backup_file_name(dir.path(), "tobrek", "20250101-000000").value(),
            dir / "tobrek-20250101-000000-00.sqlite");
  touch(dir / "tobrek-20250101-000000-00.sqlite");
  EXPECT_EQ(backup_file_name(dir.path(), "tobrek", "20250101-000000").value(),
            dir / "tobrek-20250101-000000-01.sqlite");
  // Counters are per prefix.
  EXPECT_EQ(backup_file_name(dir.path(), "tobrek-safety", "20250101-000000").value(),
            dir / "tobrek-safety-20250101-000000-00.sqlite");
  // Counter 00 is already taken; filling 01 to 99 leaves no free name among the hundred.
  for (int i = 1; i < 100; ++i)
    touch(dir / fmt::format("tobrek-20250101-000000-{:02}.sqlite", i));
  auto full = backup_file_name(dir.path(), "tobrek", "20250101-000000");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(store::fmt_app_error(full.error()), "too many backups in one second");
}

class WriteBackupTest : public ::testing::Test {
protected:
  // Each test starts from the program's own open path, with one customer so a copy's content can
  // be checked.
  void SetUp() override {
    auto opened = open_workspace_db(dir / "data/tobrek-workspace.sqlite", test_clock);
    ASSERT_TRUE(opened.has_value());
    db.emplace(std::move(*opened));
    auto guard = store::lock_db(*db);
    ASSERT_TRUE(guard->conn().exec("INSERT INTO customers (name) VALUES ('Atelier')").has_value());
  }
  // A complete backup at `path`, copied from one real copy.
  void backup_at(const std::filesystem::path &path) {
    // The model is made once per test and reused, so every file placed by backup_at is a
    // byte-identical complete backup that retention counts.
    const auto model = dir / "model.sqlite";
    if (!std::filesystem::exists(model)) {
      auto guard = store::lock_db(*db);
      ASSERT_TRUE(guard->conn().exec("VACUUM INTO '" + model.string() + "'").has_value());
    }
    std::filesystem::copy_file(model, path);
  }
  TempDir dir;
  std::optional<store::Db> db;
};

TEST_F(WriteBackupTest, CopiesTheLiveDatabase) {
  // Nothing has created the folder yet; the first write does, through create_directories.
  EXPECT_FALSE(std::filesystem::exists(db->backups_folder()));
  auto path = write_backup(*db, routine_prefix, local_stamp(test_clock));
  ASSERT_TRUE(path.has_value()) << store::fmt_app_error(path.error());
  EXPECT_EQ(path->filename(), "tobrek-20250101-000000-00.sqlite");
  auto copy = store::Connection::open(path->string(), store::workspace_open_flags);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->query_int("SELECT count(*) FROM customers"), 1);
  EXPECT_EQ(copy->query_int("PRAGMA user_version"), 6);

  // Same second: the next counter; a safety copy of that second starts at 00.
  EXPECT_EQ(write_backup(*db, routine_prefix, "20250101-000000")->filename(),
            "tobrek-20250101-000000-01.sqlite");
  EXPECT_EQ(write_backup(*db, safety_prefix, "20250101-000000")->filename(),
            "tobrek-safety-20250101-000000-00.sqlite");
}

TEST_F(WriteBackupTest, KeepsTheTenNewestRoutineBackups) {
  std::filesystem::create_directories(db->backups_folder());
  for (int i = 0; i < 11; ++i)
    backup_at(db->backups_folder() / fmt::format("tobrek-20240101-0000{:02}-00.sqlite", i));
  touch(db->backups_folder() / "tobrek-safety-20230101-000000-00.sqlite");
  touch(db->backups_folder() / "tobrek-20200101-000000-00.sqlite-wal"); // not a backup

  // A safety copy: the oldest routine backup goes, every safety copy stays.
  ASSERT_TRUE(write_backup(*db, safety_prefix, "20250101-000000").has_value());
  // Retention runs after any write but counts only complete routine backups. With eleven present,
  // the eleventh newest (second 00) goes even though a safety copy was written, leaving ten
  // routine plus two safety.
  auto after_safety = list_backup_files(*db).value();
  EXPECT_EQ(after_safety.size(), 12u);
  EXPECT_FALSE(std::filesystem::exists(db->backups_folder() / "tobrek-20240101-000000-00.sqlite"));

  // A routine backup with 10 routine ones present: the oldest goes.
  ASSERT_TRUE(write_backup(*db, routine_prefix, "20250101-000001").has_value());
  // The new routine copy makes eleven complete routine backups again, so second 01 goes.
  auto files = list_backup_files(*db).value();
  std::size_t routine = 0, safety = 0;
  for (const auto &f : files)
    (f.safety ? safety : routine)++;
  EXPECT_EQ(routine, 10u);
  EXPECT_EQ(safety, 2u);
  EXPECT_EQ(files.front().name, "tobrek-20250101-000001-00.sqlite");
  EXPECT_FALSE(std::filesystem::exists(db->backups_folder() / "tobrek-20240101-000001-00.sqlite"));
  // The -wal name is not a backup name, so it is never listed, and no backup of its base name is
  // deleted that would take it along.
  EXPECT_TRUE(
      std::filesystem::exists(db->backups_folder() / "tobrek-20200101-000000-00.sqlite-wal"));
}

TEST_F(WriteBackupTest, NeverDeletesTheCopyItJustWrote) {
  // Newer stamps already present (a clock that was set ahead, then put
  // right): the new copy sorts below the ten kept, yet it must stay.
  std::filesystem::create_directories(db->backups_folder());
  // Ten complete copies stamped 2030 sort above the new 2025 copy, which is eleventh in the
  // listing. It survives only by the comparison with the path just written, so eleven remain.
  for (int i = 0; i < 10; ++i)
    backup_at(db->backups_folder() / fmt::format("tobrek-20300101-0000{:02}-00.sqlite", i));
  auto path = write_backup(*db, routine_prefix, "20250101-000000");
  ASSERT_TRUE(path.has_value()) << store::fmt_app_error(path.error());
  EXPECT_TRUE(std::filesystem::exists(*path));
  EXPECT_EQ(list_backup_files(*db).value().size(), 11u);
}

TEST_F(WriteBackupTest, FailuresWriteNothing) {
  // A file where the backups folder should be.
  touch(db->backups_folder());
  // A file stands where the folder goes, so create_directories fails with an Io error before any
  // copy begins.
  auto no_folder = write_backup(*db, routine_prefix, "20250101-000000");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().kind(), store::AppErrorKind::Io);
  std::filesystem::remove(db->backups_folder());

  std::filesystem::create_directories(db->backups_folder());
  // With all hundred counters taken, backup_file_name fails before a temporary copy is created, so
  // the folder still holds exactly the hundred files.
  for (int i = 0; i < 100; ++i)
    touch(db->backups_folder() / fmt::format("tobrek-20250101-000000-{:02}.sqlite", i));
  auto full = write_backup(*db, routine_prefix, "20250101-000000");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(store::fmt_app_error(full.error()), "too many backups in one second");
  EXPECT_EQ(list_backup_files(*db).value().size(), 100u);
}

TEST_F(WriteBackupTest, BrokenFilesUnderBackupNamesNeverDisplaceGoodOnes) {
  // Ten good backups, then what a copy cut short by older versions left
  // under newer backup names: an empty file, and a half file whose journal
  // would roll it back to nothing.
  std::filesystem::create_directories(db->backups_folder());
  for (int i = 0; i < 10; ++i)
    backup_at(db->backups_folder() / fmt::format("tobrek-20240101-0000{:02}-00.sqlite", i));
  const auto folder = db->backups_folder();
  // An empty file under a newer name fails complete_backup's 100-byte header read.
  touch(folder / "tobrek-20241231-000000-00.sqlite", "");
  {
    const std::string whole = [&] {
      std::ifstream in(folder / "tobrek-20240101-000000-00.sqlite", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Half of a complete copy: its header's page count times page size no longer matches the file
    // size, and the -journal beside it rejects it first.
    touch(folder / "tobrek-20241231-000001-00.sqlite", whole.substr(0, whole.size() / 2));
    touch(folder / "tobrek-20241231-000001-00.sqlite-journal", "journal");
  }
  // Ten good copies plus the new one make eleven complete routine backups, so only second 00 goes.
  // The broken files are skipped by retention and neither counted nor deleted.
  auto path = write_backup(*db, routine_prefix, "20250101-000000");
  ASSERT_TRUE(path.has_value()) << store::fmt_app_error(path.error());
  // The new one and the nine newest good ones stay; only the oldest good
  // one makes room. The broken files count for nothing.
  std::vector<std::string> kept;
  const auto listed = list_backup_files(*db).value();
  for (const auto &file : listed)
    if (complete_backup(file.path))
      kept.push_back(file.name);
  std::vector<std::string> expected = {"tobrek-20250101-000000-00.sqlite"};
  for (int i = 9; i >= 1; --i)
    expected.push_back(fmt::format("tobrek-20240101-0000{:02}-00.sqlite", i));
  EXPECT_EQ(kept, expected);
  EXPECT_FALSE(complete_backup(folder / "tobrek-20241231-000000-00.sqlite"));
  EXPECT_FALSE(complete_backup(folder / "tobrek-20241231-000001-00.sqlite"));
}

TEST_F(WriteBackupTest, ACopyInProgressHasNoBackupName) {
  // Killed during the copy: what it leaves is never listed, and the next
  // backup clears it away.
  const auto path = dir / "data/tobrek-workspace.sqlite";
  {
    auto guard = store::lock_db(*db);
    // Four thousand rows of a thousand hex characters each make the copy long enough for a kill to
    // land inside it.
    ASSERT_TRUE(guard->conn()
                    .exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < 4000) INSERT INTO customers (name, notes) "
                          "SELECT 'c', hex(randomblob(500)) FROM c")
                    .has_value());
  }
  std::filesystem::create_directories(db->backups_folder());
  bool cut = false;
  // The delay given to killed_after grows by 500 microseconds per attempt. A kill counts as
  // mid-copy when nothing is listed yet the folder is not empty, holding only what the killed
  // writer left.
  for (int attempt = 0; attempt < 20 && !cut; ++attempt) {
    const auto end = testdata::killed_after(
        std::chrono::microseconds(500 * attempt), [&](const std::function<void()> &started) {
          auto own = open_workspace_db(path, test_clock);
          if (!own)
            return 2;
          started();
          return write_backup(*own, routine_prefix, "20250101-000000") ? 0 : 3;
        });
    ASSERT_TRUE(end.killed() || end.exited(0));
    cut = end.killed() && list_backup_files(*db).value().empty() &&
          !std::filesystem::is_empty(db->backups_folder());
  }
  ASSERT_TRUE(cut) << "no kill landed during a copy";
  EXPECT_TRUE(list_backup_files(*db).value().empty());
  // The next start clears it away, but not a copy another running instance
  // is still writing (it holds the copy's lock).
  const auto writing = db->backups_folder() / ".tobrek-copy-Writing";
  touch(writing);
  const int held = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // flock locks belong to the open file description, so the cleanup's own open in this same
  // process still finds the lock taken and keeps the file. The killed copy, unlocked, is removed
  // on reopen.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(open_workspace_db(path, test_clock).has_value());
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(db->backups_folder()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".tobrek-copy-Writing"});
  ::close(held);
  // Once the descriptor is closed the lock is free, and the write's cleanup removes the file,
  // leaving only the new backup.
  ASSERT_TRUE(write_backup(*db, routine_prefix, "20250101-000001").has_value());
  left.clear();
  for (const auto &entry : std::filesystem::directory_iterator(db->backups_folder()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"tobrek-20250101-000001-00.sqlite"});
}

TEST(WriteBackupRace, TwoInstancesNeverTakeOrDeleteEachOthersCopy) {
  TempDir dir;
  const auto path = dir / "data/tobrek-workspace.sqlite";
  ASSERT_TRUE(open_workspace_db(path, test_clock).has_value());
  const auto folder = dir / "data/backups";
  std::filesystem::create_directories(folder);
  // Each round, two processes with their own connection write a copy of
  // the same second at the same moment.
  for (int round = 0; round < 20; ++round) {
    const std::string stamp = fmt::format("20250101-0000{:02}", round);
    // Both children block on go until the parent closes its write end; their read then returns 0,
    // releasing them together.
    int go[2], names[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(names), 0);
    pid_t children[2];
    for (pid_t &child : children) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Each child closes its copy of go's write end, or its own read would never see end of
        // file. Closing the names read end lets the parent's read loop end once both children
        // exit.
        close(go[1]);
        close(names[0]);
        auto db = open_workspace_db(path, test_clock);
        char byte;
        if (!db || read(go[0], &byte, 1) != 0)
          _exit(2);
        auto copy = write_backup(*db, safety_prefix, stamp);
        if (!copy)
          _exit(3);
        const std::string name = copy->filename().string() + "\n";
        // _exit leaves the child without running destructors or exit handlers inherited from the
        // test process.
        _exit(write(names[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0
                                                                                             : 4);
      }
    }
    close(go[0]);
    close(names[1]);
    close(go[1]); // both start now
    std::string reported;
    char buffer[256];
    for (ssize_t n; (n = read(names[0], buffer, sizeof buffer)) > 0;)
      reported.append(buffer, static_cast<std::size_t>(n));
    close(names[0]);
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    // Whichever child renames first takes 00. RENAME_NOREPLACE fails for the other with EEXIST,
    // and place retries with the next free name, 01.
    const std::vector<std::string> expected = {fmt::format("tobrek-safety-{}-00.sqlite", stamp),
                                               fmt::format("tobrek-safety-{}-01.sqlite", stamp)};
    std::vector<std::string> got;
    for (std::size_t at = 0, end; (end = reported.find('\n', at)) != std::string::npos;
         at = end + 1)
      got.push_back(reported.substr(at, end - at));
    // Sorted because the order of the reports depends on which child wrote first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "round " << round;
    for (const auto &name : expected)
      EXPECT_TRUE(complete_backup(folder / name)) << name;
  }
}

TEST(WriteBackupFailure, LeavesNoPartialCopyBehind) {
  TempDir dir;
  auto path = dir / "data/tobrek-workspace.sqlite";
  {
    auto db = open_workspace_db(path, test_clock);
    ASSERT_TRUE(db.has_value());
    auto guard = store::lock_db(*db);
    ASSERT_TRUE(guard->conn()
                    .exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < 2000) INSERT INTO customers (name, notes) "
                          "SELECT 'c', hex(randomblob(500)) FROM c")
                    .has_value());
  }
  // The disk fills up during the copy: writes past 256 KiB fail.
  const auto end = testdata::with_disk_full_at(256 * 1024, [&] {
    auto db = open_workspace_db(path, test_clock);
    if (!db)
      return 11;
    // Exit 0 only when write_backup fails under the full disk; 12 means the copy completed, and 11
    // means the workspace would not open.
    return write_backup(*db, routine_prefix, "20250101-000000") ? 12 : 0;
  });
  ASSERT_TRUE(end.exited(0));
  // Nothing that could pass for a backup, nor a side file of one, is left.
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(dir / "data/backups"))
    left.push_back(entry.path().filename().string());
  // The failed write leaves no temporary copy or side file: the CopyFile that was never placed
  // removes its file and side files when destroyed.
  EXPECT_EQ(left, std::vector<std::string>{});
}

TEST(BackupStamp, LocalTimeOfTheClock) {
  // 23:30 UTC on 2025-12-31 with a 3600-second offset is 00:30 local on 2026-01-01, so the stamp
  // rolls over both the day and the year.
  store::FixedClock clock(sys_days(year(2025) / 12 / 31) + hours(23) + minutes(30), 3600);
  EXPECT_EQ(local_stamp(clock), "20260101-003000");
  auto tm = parse_backup_stamp("20260101-003000");
  ASSERT_TRUE(tm);
  // tm_year counts from 1900, so 2026 reads back as 126.
  EXPECT_EQ(tm->tm_year, 126);
  EXPECT_EQ(tm->tm_min, 30);
  EXPECT_EQ(backup_kind_text(BackupKind::safety), "safety");
  EXPECT_EQ(backup_kind_text(BackupKind::routine), "routine");
}

} // namespace
} // namespace tobrek::app::backup
