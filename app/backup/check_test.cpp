// The one check every restore runs: hostile and broken files are refused
// with their code, nothing is scheduled for them, and the file is never
// changed by being checked.
#include "backup/check.hpp"

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "store/schema.hpp"
#include "store/temp_dir.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::backup {
namespace {

namespace fs = std::filesystem;

// A database made by the schema steps up to `version`, then `extra`.
void make_database(const fs::path &path, int version, const std::string &extra = "") {
  // The database is created if missing. An ASSERT failure inside this void helper only returns
  // from the helper, and the test then continues to record it.
  auto conn = store::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn.has_value());
  for (int step = 1; step <= version; ++step)
    ASSERT_TRUE(conn->exec(store::schema_steps()[static_cast<std::size_t>(step - 1)]));
  ASSERT_TRUE(conn->exec(fmt::format("PRAGMA user_version = {}", version)));
  if (!extra.empty()) {
    ASSERT_TRUE(conn->exec(extra)) << extra;
  }
}

// Reduces a result to one comparable string: "passes", the issue's code when the error carries
// one, or else the formatted error.
std::string code_of(const std::expected<BackupCheck, AppError> &result) {
  if (result)
    return "passes";
  return result.error().issue() ? result.error().issue()->code
                                : store::fmt_app_error(result.error());
}

TEST(BackupCheck, RefusesWhatCannotBeRestoredAndChangesNothing) {
  testdata::FreshWorkspace ws;
  // Two customers and one project go in, which are the counts the final EXPECT_EQ checks against
  // the sound backup.
  ws.exec("INSERT INTO customers (name) VALUES ('a'), ('b'); "
          "INSERT INTO projects (customer_id, name) VALUES (1, 'p')");
  const fs::path sound = ws.data() / "backups" / "sound.sqlite";
  {
    auto db = open_workspace_db(ws.file(), ws.clock);
    ASSERT_TRUE(db.has_value());
    // The sound backup is made by the real backup writer and renamed to a fixed name, so later
    // cases can copy it or truncate its bytes.
    auto path = write_backup(*db, routine_prefix, "20250101-000000");
    ASSERT_TRUE(path.has_value());
    fs::rename(*path, sound);
  }
  std::string bytes;
  {
    std::ifstream in(sound, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> make;
    std::string code;
  };
  const auto text = [](std::string content) {
    return [content](const fs::path &p) { std::ofstream(p, std::ios::binary) << content; };
  };
  const Case cases[] = {
      {"missing", [](const fs::path &) {}, "E_BACKUP_INVALID"},
      {"empty", text(""), "E_BACKUP_INVALID"},
      {"text", text("customers,projects\n"), "E_BACKUP_INVALID"},
      {"truncated", text(bytes.substr(0, bytes.size() / 2)), "E_BACKUP_INVALID"},
      {"version 0", [](const fs::path &p) { make_database(p, 0, "CREATE TABLE kv (k)"); },
       "E_BACKUP_INVALID"},
      // Newer is told before the integrity check would refuse the file.
      {"newer",
       [&](const fs::path &p) {
         // The file gets the full schema and then claims version 7. Writing at offset 4196 leaves
         // the 100-byte header, which holds user_version, untouched while damaging the content.
         make_database(p, 6, "PRAGMA user_version = 7");
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(4096 + 100);
         f << "damage";
       },
       "E_BACKUP_NEWER"},
      {"table missing", [](const fs::path &p) { make_database(p, 6, "DROP TABLE price_imports"); },
       "E_BACKUP_INVALID"},
      {"trigger of its own",
       [](const fs::path &p) {
         make_database(p, 6,
                       "CREATE TRIGGER wipe AFTER INSERT ON customers BEGIN "
                       "DELETE FROM kv; END");
       },
       "E_BACKUP_INVALID"},
      {"view of its own",
       [](const fs::path &p) {
         make_database(p, 6, "CREATE VIEW everyone AS SELECT * FROM customers");
       },
       "E_BACKUP_INVALID"},
      {"extra table", [](const fs::path &p) { make_database(p, 6, "CREATE TABLE notes (t)"); },
       "passes"},
      {"version 3", [](const fs::path &p) { make_database(p, 3); }, "passes"},
      {"sound", [&](const fs::path &p) { fs::copy_file(sound, p); }, "passes"},
  };
  // Each case gets its own folder, which doubles as the data folder for schedule_restore. That way
  // a pending marker from one case cannot affect the next.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    store::TempDir dir;
    const fs::path file = dir / "candidate.sqlite";
    c.make(file);
    std::string before;
    // A missing file has no hash to compare, so the unchanged-bytes check below only applies when
    // the case created a file.
    if (fs::exists(file))
      before = file_sha256(file).value();
    EXPECT_EQ(code_of(check_backup_file(file)), c.code);
    // schedule_restore must refuse with the same code as the direct check, because it runs that
    // check first.
    const auto scheduled = schedule_restore(dir.path(), file);
    EXPECT_EQ(code_of(scheduled), c.code);
    // A pending marker may exist only for files that pass, so a refused file is never restored at
    // the next start.
    EXPECT_EQ(fs::exists(restore_paths(dir.path()).pending), c.code == "passes");
    if (fs::exists(file)) {
      EXPECT_EQ(file_sha256(file).value(), before);
    }
  }
  auto facts = check_backup_file(sound);
  ASSERT_TRUE(facts.has_value());
  // The counts are 2 customers, 1 project and 0 devis, and current_unreadable stays false because
  // only check_with_current sets it.
  EXPECT_EQ(*facts, (BackupCheck{6, 2, 1, 0, false}));
}

TEST(BackupCheck, CurrentUnreadableWhenTheWorkspaceFailsTheSameCheck) {
  testdata::FreshWorkspace ws;
  const fs::path backup = ws.data() / "b.sqlite";
  // A valid version-6 backup, so any failure below comes from the workspace side alone.
  make_database(backup, 6);
  auto facts = check_with_current(backup, ws.file());
  ASSERT_TRUE(facts.has_value());
  EXPECT_FALSE(facts->current_unreadable);
  // Plain text is not a database, so checking this path fails while the backup still passes. The
  // flag is set and no error is returned.
  std::ofstream(ws.data() / "broken.sqlite") << "broken";
  facts = check_with_current(backup, ws.data() / "broken.sqlite");
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->current_unreadable);
}

} // namespace
} // namespace tobrek::app::backup
