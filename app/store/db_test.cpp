/*
 * Tests how the store opens and locks the workspace database, each on a temporary folder. A new
 * file reaches the current schema, version 6. An older file is copied into the backups folder and
 * then upgraded step by step. Newer, foreign, unreadable or unwritable files are refused before
 * anything in them changes. Further tests cover how the shared connection's writes wait behind the
 * workspace thread's transactions, the schema's cascade and protection rules, the poisoned lock,
 * and the Connection's statement cache and transactions. Helpers build files at a chosen version
 * through raw connections that skip open_db. Most opens use a fixed clock, so safety-copy names
 * are predictable.
 */
#include "store/db.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backup/backup.hpp"
#include "store/kv.hpp"
#include "store/schema.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::store {
namespace {

using namespace std::chrono;

// 2025-03-01 08:15:30 UTC, shown with a zone one hour ahead.
const FixedClock test_clock(sys_days(year(2025) / 3 / 1) + hours(8) + minutes(15) + seconds(30),
                            3600);
// The fixed clock's 08:15:30 UTC, shown one hour ahead, gives 09:15:30, which is the time part of
// the stamp in safety-copy names.
constexpr std::string_view test_stamp = "20250301-091530";

Connection raw_open(const std::filesystem::path &path) {
  auto conn = Connection::open(path.string(), workspace_open_flags);
  EXPECT_TRUE(conn.has_value());
  EXPECT_TRUE(configure_connection(*conn, false).has_value());
  return std::move(*conn);
}

// A file left by an older program: steps 1..version, then that version number.
void make_file_at(const std::filesystem::path &path, std::int64_t version) {
  auto conn = raw_open(path);
  // The cap at 6 keeps the index inside the current schema's steps even for a file labelled 7.
  for (std::int64_t n = 1; n <= std::min<std::int64_t>(version, 6); ++n) {
    ASSERT_TRUE(conn.exec(schema_steps()[static_cast<std::size_t>(n - 1)]).has_value()) << n;
  }
  ASSERT_TRUE(conn.exec(fmt::format("PRAGMA user_version = {}", version)).has_value());
}

// A failed read returns -999, a value that none of the files these tests make can carry.
std::int64_t user_version(const std::filesystem::path &path) {
  auto conn = raw_open(path);
  return conn.query_int("PRAGMA user_version").value_or(-999);
}

// Names beginning with sqlite_ belong to the engine and are left out, so only the schema's own
// objects are compared.
std::set<std::string> names_of(Connection &conn, std::string_view type) {
  auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE "
                           "'sqlite_%'");
  std::set<std::string> names;
  stmt->bind(1, type);
  while (stmt->step().value_or(false))
    names.insert(stmt->column_text(0));
  return names;
}

// The whole schema as text, to compare files reached by different roads.
std::string schema_dump(Connection &conn) {
  // Ordering by type and name makes two files compare equal as text even if their objects were
  // created in a different order.
  auto stmt = conn.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
  std::string out;
  while (stmt->step().value_or(false)) {
    out += stmt->column_text(0) + " " + stmt->column_text(1) + ": " + stmt->column_text(2) + "\n";
  }
  return out;
}

// The names keep the order list_backup_files returns; FailedStepLeavesThePreviousVersion relies on
// that order.
std::vector<std::string> backup_names(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  auto files = backup::list_backup_files(folder);
  EXPECT_TRUE(files.has_value());
  for (const auto &f : files.value_or(std::vector<backup::BackupFile>{}))
    names.push_back(f.name);
  return names;
}

TEST(OpenDb, NewFileReachesTheCurrentSchema) {
  TempDir dir;
  auto path = dir / "data/tobrek-workspace.sqlite";
  auto db = backup::open_workspace_db(path, test_clock);
  ASSERT_TRUE(db.has_value()) << fmt_app_error(db.error());
  auto guard = lock_db(*db);
  ASSERT_TRUE(guard.has_value());
  Connection &conn = guard->conn();
  EXPECT_EQ(conn.query_int("PRAGMA user_version"), 6);
  EXPECT_EQ(names_of(conn, "table"), (std::set<std::string>{"kv",
                                                            "customers",
                                                            "projects",
                                                            "constructions",
                                                            "workshop_rounding",
                                                            "cutting_settings",
                                                            "plans",
                                                            "offcuts",
                                                            "exports",
                                                            "catalogue_revisions",
                                                            "catalogue_tests",
                                                            "finishes",
                                                            "colours",
                                                            "price_families",
                                                            "items",
                                                            "prices",
                                                            "price_imports",
                                                            "price_import_changes",
                                                            "manual_lines",
                                                            "project_lines",
                                                            "typology_rates",
                                                            "project_devis",
                                                            "devis"}));
  EXPECT_EQ(names_of(conn, "index"),
            (std::set<std::string>{
                "projects_customer", "constructions_order", "plans_one_draft", "plans_one_released",
                "exports_project", "catalogue_one_draft", "catalogue_tests_system",
                "prices_item_finish", "manual_lines_order", "project_lines_order",
                "typology_rates_key", "devis_project", "price_import_changes_item"}));
  EXPECT_EQ(names_of(conn, "trigger"),
            (std::set<std::string>{"catalogue_published_no_update", "catalogue_published_no_delete",
                                   "devis_no_update"}));
  // The shared connection sets its pragmas explicitly.
  EXPECT_EQ(conn.query_int("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(conn.query_int("PRAGMA recursive_triggers"), 1);
  // Its writes wait for their turn by the program's own rule (below).
  EXPECT_EQ(conn.query_int("PRAGMA busy_timeout"), 0);
  auto mode = conn.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode->step().value_or(false));
  EXPECT_EQ(mode->column_text(0), "wal");
  // A new file gets no safety copy.
  EXPECT_TRUE(backup_names(db->backups_folder()).empty());
}

// An older file is never upgraded without its copy: a failing or missing copy
// step stops the opening and leaves the file at its version.
TEST(OpenDb, NoUpgradeWithoutTheCopy) {
  const CopyBeforeUpgrade failing = [](Db &) -> std::expected<void, AppError> {
    return std::unexpected(AppError::other("disk full"));
  };
  // Both a copy step that fails and an empty CopyBeforeUpgrade are refused. Either way the refusal
  // comes before migrate_schema, so the file stays at 3.
  for (const CopyBeforeUpgrade &step : {failing, CopyBeforeUpgrade{}}) {
    TempDir dir;
    auto path = dir / "tobrek-workspace.sqlite";
    make_file_at(path, 3);
    auto db = open_db(path, test_clock, step);
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind(), AppErrorKind::Other);
    EXPECT_EQ(user_version(path), 3);
  }
}

TEST(OpenDb, OlderFileIsCopiedOnceThenUpgradedStepByStep) {
  TempDir dir;
  auto path = dir / "tobrek-workspace.sqlite";
  make_file_at(path, 3);
  {
    auto conn = raw_open(path);
    ASSERT_TRUE(conn.exec("INSERT INTO customers (name) VALUES ('Atelier'); "
                          "INSERT INTO projects (name, customer_id) VALUES ('Villa', 1); "
                          "INSERT INTO constructions (project_id, sort_key, position_code, "
                          "quantity, system_id, inputs) VALUES (1, 0, 'P1', 2, 's', '{}')")
                    .has_value());
  }
  auto db = backup::open_workspace_db(path, test_clock);
  ASSERT_TRUE(db.has_value()) << fmt_app_error(db.error());

  // Names are prefix, stamp and a two-digit sequence. The first copy in a given second ends in 00.
  auto copy_name = fmt::format("tobrek-safety-{}-00.sqlite", test_stamp);
  EXPECT_EQ(backup_names(db->backups_folder()), std::vector<std::string>{copy_name});
  // The copy is the file as it was before the upgrade, still at version 3.
  EXPECT_EQ(user_version(db->backups_folder() / copy_name), 3);

  auto guard = lock_db(*db);
  Connection &conn = guard->conn();
  EXPECT_EQ(conn.query_int("PRAGMA user_version"), 6);
  // Old rows survive and take the defaults of the added columns.
  EXPECT_EQ(conn.query_int("SELECT count(*) FROM constructions WHERE kind = 'catalogue' AND "
                           "glass_item_id IS NULL AND position_code = 'P1'"),
            1);
  // Same schema as a new file.
  TempDir other;
  auto fresh = backup::open_workspace_db(other / "tobrek-workspace.sqlite", test_clock);
  ASSERT_TRUE(fresh.has_value());
  auto fresh_guard = lock_db(*fresh);
  // An upgraded file and a new file must end with identical schema text.
  EXPECT_EQ(schema_dump(conn), schema_dump(fresh_guard->conn()));
}

TEST(OpenDb, VersionsThatNeedNoUpgrade) {
  struct Case {
    std::int64_t version;
    bool opens;
  };
  // -1 matches none of open_db's cases (newer, zero, or 1 to 5). It therefore opens with no copy
  // and keeps its version, while 7 is refused as newer.
  for (auto c : {Case{6, true}, Case{7, false}, Case{-1, true}}) {
    TempDir dir;
    auto path = dir / "tobrek-workspace.sqlite";
    make_file_at(path, c.version);
    auto db = backup::open_workspace_db(path, test_clock);
    EXPECT_EQ(db.has_value(), c.opens) << c.version;
    if (!c.opens) {
      EXPECT_EQ(fmt_app_error(db.error()),
                "workspace database is version 7, newer than this app supports (6)");
    }
    EXPECT_EQ(user_version(path), c.version);
    EXPECT_TRUE(backup_names(dir / "backups").empty()) << c.version;
    // A file of the current version made before the lookup indexes gains
    // them, at the same version and without a copy.
    auto conn = raw_open(path);
    // Only the version-6 file gains the index. The 7 file is refused before migration, and the -1
    // file is left without it.
    EXPECT_EQ(names_of(conn, "index").count("price_import_changes_item"), c.version == 6 ? 1u : 0u)
        << c.version;
  }
  // The workspace thread refuses every version but the current one.
  TempDir dir;
  make_file_at(dir / "w.sqlite", -1);
  // Unlike open_db, the workspace thread's connection accepts no version except exactly 6.
  auto conn = open_workspace_connection(dir / "w.sqlite");
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(fmt_app_error(conn.error()), "workspace database is version -1, this build needs 6");
}

TEST(OpenDb, FailedStepLeavesThePreviousVersion) {
  TempDir dir;
  auto path = dir / "tobrek-workspace.sqlite";
  make_file_at(path, 4);
  {
    // Something already named like a table of step 5 makes that step fail
    // half-way through its script.
    auto conn = raw_open(path);
    // Because of this table, step 5 fails partway through its script.
    ASSERT_TRUE(conn.exec("CREATE TABLE items (x)").has_value());
  }
  auto db = backup::open_workspace_db(path, test_clock);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind(), AppErrorKind::Db);
  EXPECT_NE(fmt_app_error(db.error()).find("items"), std::string::npos);
  {
    auto conn = raw_open(path);
    EXPECT_EQ(conn.query_int("PRAGMA user_version"), 4);
    // Step 5 is rolled back whole: its catalogue_revisions table is gone while step 4's exports
    // stays, and the version remains 4.
    EXPECT_EQ(names_of(conn, "table").count("catalogue_revisions"), 0u); // rolled back
    EXPECT_EQ(names_of(conn, "table").count("exports"), 1u);             // step 4 kept
    ASSERT_TRUE(conn.exec("DROP TABLE items").has_value());
  }
  // The next start copies again and goes on from step 5.
  auto again = backup::open_workspace_db(path, test_clock);
  ASSERT_TRUE(again.has_value()) << fmt_app_error(again.error());
  EXPECT_EQ(user_version(path), 6);
  EXPECT_EQ(backup_names(dir / "backups"),
            (std::vector<std::string>{fmt::format("tobrek-safety-{}-01.sqlite", test_stamp),
                                      fmt::format("tobrek-safety-{}-00.sqlite", test_stamp)}));
}

// What one page write gave: its result, how long it waited, and the key's stored value after both
// sides finished.
struct PageWrite {
  std::expected<void, AppError> result;
  steady_clock::duration took{};
  // The written key's value afterwards.
  std::optional<std::string> stored;
};

// A page write from a thread of its own into a new workspace, while the
// workspace thread's connection, holding a transaction already, runs
// `workspace` until it sees the write has ended.
PageWrite
write_behind(const std::function<void(Connection &, const std::atomic<bool> &)> &workspace) {
  PageWrite out;
  TempDir dir;
  auto path = dir / "tobrek-workspace.sqlite";
  auto db = backup::open_workspace_db(path, test_clock);
  // The workspace connection is opened only if the shared Db opened; otherwise the Db's error is
  // carried along.
  auto conn = db ? open_workspace_connection(path) : std::unexpected(db.error());
  if (conn)
    out.result = conn->exec("BEGIN IMMEDIATE");
  if (!db || !conn || !out.result) {
    ADD_FAILURE() << "no workspace";
    return out;
  }
  std::atomic<bool> ended = false;
  std::thread page([&] {
    const auto start = steady_clock::now();
    // The write goes through the shared Db, so it waits by the busy handler set in open_db, not by
    // a busy timeout.
    out.result = kv_write(*db, "ui:lang", "ar");
    out.took = steady_clock::now() - start;
    ended = true;
  });
  // The callback runs on this thread with the transaction open, and it must commit before
  // returning. Otherwise the read below would find the file still locked.
  workspace(*conn, ended);
  page.join();
  // The value is read only after the join and the commit; a failed read counts as no value.
  out.stored = kv_read(*db, "ui:lang").value_or(std::nullopt);
  return out;
}

// A page write meets the workspace thread's transactions one after the
// other, each holding the lock for a second with a gap of a few
// milliseconds before the next, for longer than the write may wait: it
// tries often enough to go through in one of the gaps, where the engine's
// own tries, 100 ms apart after the first few, mostly miss them all.
TEST(OpenDb, SharedWritesGoThroughBetweenBackToBackTransactions) {
  // Each round holds the lock for one second, commits, leaves a 4 ms gap, then locks again. The
  // loop ends when the page write finishes or after 15 s.
  const auto written = write_behind([](Connection &workspace, const std::atomic<bool> &ended) {
    const auto stop = steady_clock::now() + seconds(15);
    while (!ended && steady_clock::now() < stop) {
      std::this_thread::sleep_for(seconds(1));
      ASSERT_TRUE(workspace
                      .exec("INSERT OR REPLACE INTO kv (key, value, updated_at) "
                            "VALUES ('a', 'b', 't')")
                      .has_value());
      ASSERT_TRUE(workspace.exec("COMMIT").has_value());
      // A gap of its own length, however late a sleeping thread would wake.
      const auto gap_end = steady_clock::now() + milliseconds(4);
      while (steady_clock::now() < gap_end) {
      }
      // The lock is taken again right away, so the 4 ms gap is the only time the file is free.
      ASSERT_TRUE(workspace.exec("BEGIN IMMEDIATE").has_value());
    }
    ASSERT_TRUE(workspace.exec("COMMIT").has_value());
  });
  // The write can succeed only if one of its retries lands inside a gap before it gives up.
  ASSERT_TRUE(written.result.has_value()) << fmt_app_error(written.result.error());
  EXPECT_EQ(written.stored, "ar");
}

// Behind a transaction held past the limit, a page write gives up with the
// engine's busy code after the five seconds every inline command may have
// to wait behind it, not a minute later; the file is left as it was.
TEST(OpenDb, SharedWritesGiveUpAfterTheBusyTimeout) {
  // The lock is held until the page write ends, checking every 10 ms for up to 20 s, and only then
  // released.
  const auto written = write_behind([](Connection &workspace, const std::atomic<bool> &ended) {
    const auto stop = steady_clock::now() + seconds(20);
    while (!ended && steady_clock::now() < stop)
      std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(workspace.exec("COMMIT").has_value());
  });
  ASSERT_FALSE(written.result.has_value());
  const DbError *error = written.result.error().db_error();
  ASSERT_NE(error, nullptr) << fmt_app_error(written.result.error());
  EXPECT_EQ(error->code, SQLITE_BUSY) << error->message;
  // The bounds allow some slack under the five seconds of busy_timeout_ms, and stay below the 20 s
  // the holder would keep the lock.
  EXPECT_GE(written.took, milliseconds(4500));
  EXPECT_LT(written.took, seconds(20));
  EXPECT_EQ(written.stored, std::nullopt);
}

std::string bytes_of(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each file is made in DELETE journal mode, so it has no WAL side files of its own. Any side file
// found afterwards would have come from open_db.
TEST(OpenDb, RefusesAFileItCannotUseBeforeChangingIt) {
  struct Case {
    const char *what;
    std::function<void(const std::filesystem::path &)> make;
    AppErrorKind kind;
    std::string text; // empty: not checked
  };
  auto sqlite_file = [](std::string_view sql) {
    return [sql = std::string(sql)](const std::filesystem::path &path) {
      auto conn = Connection::open(path.string(), workspace_open_flags);
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE(conn->exec("PRAGMA journal_mode = DELETE").has_value());
      ASSERT_TRUE(conn->exec(sql).has_value());
    };
  };
  const std::vector<Case> cases = {
      {"a newer version in rollback mode",
       sqlite_file("CREATE TABLE kv (key TEXT); PRAGMA user_version = 7"), AppErrorKind::Other,
       "workspace database is version 7, newer than this app supports (6)"},
      {"another program's database", sqlite_file("CREATE TABLE invoices (id INTEGER)"),
       AppErrorKind::Other, std::string(foreign_file_message)},
      {"not a database at all",
       [](const std::filesystem::path &path) { std::ofstream(path) << std::string(4096, 'z'); },
       AppErrorKind::Db, ""},
  };
  for (const auto &c : cases) {
    TempDir dir;
    const auto path = dir / "tobrek-workspace.sqlite";
    c.make(path);
    const std::string before = bytes_of(path);
    // These files must be refused before the upgrade, so no copy step is given.
    auto db = open_db(path, test_clock, {});
    ASSERT_FALSE(db.has_value()) << c.what;
    EXPECT_EQ(db.error().kind(), c.kind) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(fmt_app_error(db.error()), c.text) << c.what;
    }
    // Untouched: the same bytes, no side files, no copy.
    EXPECT_EQ(bytes_of(path), before) << c.what;
    std::vector<std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
      entries.push_back(entry.path().filename().string());
    // Only the file is left: no -wal or -shm files and no backups folder.
    EXPECT_EQ(entries, std::vector<std::string>{"tobrek-workspace.sqlite"}) << c.what;
  }
}

TEST(OpenDb, SaysAtOnceWhenTheWorkspaceCannotBeWritten) {
  struct Case {
    const char *what;
    std::filesystem::perms folder, file;
    std::string text; // what the refusal says
  };
  using P = std::filesystem::perms;
  const std::vector<Case> cases = {
      {"a file that cannot be written", P::all, P::owner_read | P::group_read | P::others_read,
       "cannot write the workspace file "},
      {"a folder that cannot be written",
       P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read |
           P::others_exec,
       P::all, "cannot write in the workspace folder "},
  };
  for (const auto &c : cases) {
    TempDir dir;
    const auto folder = dir / "data";
    const auto path = folder / "tobrek-workspace.sqlite";
    // The file is first made and migrated with full permissions, so only the permissions changed
    // below can cause the refusal.
    ASSERT_TRUE(open_db(path, test_clock, {}).has_value()) << c.what;
    std::filesystem::permissions(dir.path(), P::all);
    std::filesystem::permissions(path, c.file);
    std::filesystem::permissions(folder, c.folder);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child tries the open. Running as root, access() and writes would pass whatever the bits
    // say, so root drops to uid and gid 65534, and exits 3 if it cannot.
    if (child == 0) {
      // As root every file can be written: try as a user who owns none.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(3);
      auto db = open_db(path, test_clock, {});
      const std::string said = db ? "opened" : fmt_app_error(db.error());
      // The child sends back what open_db said and exits 0 only if the whole text went through the
      // pipe.
      _exit(write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 4);
    }
    close(fds[1]);
    std::string said;
    char buffer[512];
    // The parent closed its write end above, so the read ends when the child exits.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    EXPECT_NE(said.find(c.text), std::string::npos) << c.what << ": " << said;
    // Full permissions on the folder are restored after each case.
    std::filesystem::permissions(folder, P::all);
  }
}

TEST(OpenDb, BadPaths) {
  // A bare file name has an empty parent path, which open_db refuses before touching the disk.
  auto no_folder = backup::open_workspace_db("tobrek-workspace.sqlite", test_clock);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(fmt_app_error(no_folder.error()), "invalid db path");

  TempDir dir;
  { std::ofstream(dir / "file") << "x"; }
  // create_directories fails on a path under a regular file, which gives an Io error.
  auto under_file = backup::open_workspace_db(dir / "file/sub/tobrek-workspace.sqlite", test_clock);
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().kind(), AppErrorKind::Io);
}

TEST(OpenDb, FileNamesAreNeverReadAsUris) {
  TempDir dir;
  auto old = std::filesystem::current_path();
  // The working directory is restored before any assertion, so a failure here cannot leave it
  // changed for later tests.
  std::filesystem::current_path(dir.path());
  auto db = backup::open_workspace_db("file:data/tobrek-workspace.sqlite?mode=memory", test_clock);
  std::filesystem::current_path(old);
  ASSERT_TRUE(db.has_value()) << fmt_app_error(db.error());
  EXPECT_TRUE(std::filesystem::exists(dir / "file:data/tobrek-workspace.sqlite?mode=memory"));
  // The name is made absolute and taken as a path, not a URI. That is why the backups folder sits
  // beside it, in the folder literally named "file:data".
  EXPECT_EQ(db->backups_folder(), dir / "file:data/backups");
}

TEST(Schema, DeletionRulesAndProtectedRows) {
  TempDir dir;
  auto db = backup::open_workspace_db(dir / "tobrek-workspace.sqlite", test_clock);
  ASSERT_TRUE(db.has_value());
  auto guard = lock_db(*db);
  Connection &conn = guard->conn();
  // One row in each related table, so every cascade and every refusal below has something to act
  // on.
  auto ok = conn.exec(R"sql(
    INSERT INTO customers (id, name) VALUES (1, 'C');
    INSERT INTO projects (id, name, customer_id) VALUES (1, 'P', 1);
    INSERT INTO items (id, kind, code, name, price_unit, origin, created_at, updated_at)
      VALUES (1, 'profile', 'A1', 'Profile', 'bar', 'quick', 't', 't');
    INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, system_id,
      inputs, kind) VALUES (1, 1, 0, 'P1', 1, 's', '{}', 'manual');
    INSERT INTO manual_lines (construction_id, sort_key, kind, quantity, updated_at)
      VALUES (1, 0, 'piece', 1, 't');
    INSERT INTO plans (id, project_id, status, use_offcuts, created_at, input_digest,
      optimizer_version, snapshot, plan, plan_sha256)
      VALUES (1, 1, 'released', 0, 't', 'd', '0.2.0', '{}', '{}', 'h');
    INSERT INTO offcuts (code, system_id, profile_id, colour, length_nm, status, source_plan_id,
      created_at, updated_at, item_id) VALUES ('P1-1', 's', 'A1', '', 5, 'available', 1, 't', 't', 1);
    INSERT INTO project_lines (project_id, sort_key, label, quantity, unit, created_at,
      updated_at) VALUES (1, 0, 'Pose', 1000, 'h', 't', 't');
    INSERT INTO project_devis (project_id) VALUES (1);
    INSERT INTO devis (project_id, number, issued_at, plan_id, body, body_sha256)
      VALUES (1, 'D2025-0001', 't', 1, '{}', 'h');
    INSERT INTO exports (project_id, project_name, customer_name, plan_id, documents, language,
      path, created_at) VALUES (1, 'P', 'C', 1, 'order', 'fr', '/x.pdf', 't');
    INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, created_at,
      updated_at) VALUES ('s', 1, 'published', '{}', 'h', 't', 't');
  )sql");
  ASSERT_TRUE(ok.has_value()) << fmt_app_error(ok.error());

  struct Refused {
    std::string_view sql;
    std::string_view message;
  };
  // The devis row and the published revision are protected by triggers. Customers are still
  // referenced by projects, and items by offcuts. A second released plan for the project breaks
  // the plans_one_released index, and an export in 'de' fails a CHECK.
  const Refused refused[] = {
      {"UPDATE devis SET body = '{\"x\":1}'", "issued devis is immutable"},
      {"UPDATE catalogue_revisions SET json = '[]'", "published revision is immutable"},
      {"UPDATE catalogue_revisions SET semantic_hash = 'x'", "published revision is immutable"},
      {"DELETE FROM catalogue_revisions", "published revision is immutable"},
      {"DELETE FROM customers", "FOREIGN KEY constraint failed"},
      {"DELETE FROM items", "FOREIGN KEY constraint failed"},
      {"INSERT INTO plans (project_id, status, use_offcuts, created_at, input_digest, "
       "optimizer_version, snapshot, plan, plan_sha256) VALUES (1, 'released', 0, 't', 'd', "
       "'0.2.0', '{}', '{}', 'h')",
       "UNIQUE constraint failed"},
      {"INSERT INTO exports (project_id, project_name, customer_name, plan_id, documents, "
       "language, path, created_at) VALUES (1, 'P', 'C', 1, 'order', 'de', '/y.pdf', 't')",
       "CHECK constraint failed"},
  };
  for (const auto &r : refused) {
    auto result = conn.exec(r.sql);
    ASSERT_FALSE(result.has_value()) << r.sql;
    EXPECT_NE(fmt_app_error(result.error()).find(r.message), std::string::npos)
        << fmt_app_error(result.error());
  }
  // A published revision still accepts changes to validated_digest and updated_at.
  EXPECT_TRUE(conn.exec("UPDATE catalogue_revisions SET validated_digest = 'v', updated_at = 'u'")
                  .has_value());

  // Deleting the project takes everything of it but its offcuts and exports.
  ASSERT_TRUE(conn.exec("DELETE FROM projects WHERE id = 1").has_value());
  for (std::string_view table :
       {"constructions", "manual_lines", "plans", "project_lines", "project_devis", "devis"}) {
    EXPECT_EQ(conn.query_int(fmt::format("SELECT count(*) FROM {}", table)), 0) << table;
  }
  // The offcut is kept but loses its link to the deleted plan.
  EXPECT_EQ(conn.query_int("SELECT count(*) FROM offcuts WHERE source_plan_id IS NULL"), 1);
  EXPECT_EQ(conn.query_int("SELECT count(*) FROM exports"), 1);
  // With the project gone, nothing references the customer any more.
  EXPECT_TRUE(conn.exec("DELETE FROM customers").has_value());
}

TEST(DbLock, StaysPoisonedAfterAFailedHolder) {
  TempDir dir;
  auto db = backup::open_workspace_db(dir / "tobrek-workspace.sqlite", test_clock);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(kv_write(*db, "k", "v").has_value());
  try {
    auto guard = lock_db(*db);
    ASSERT_TRUE(guard.has_value());
    // The guard is destroyed while this exception is in flight; DbGuard counts uncaught
    // exceptions, so it marks the lock poisoned.
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error &) {
  }
  // Two tries show the poison stays and is not cleared by the first refusal.
  for (int i = 0; i < 2; ++i) {
    auto again = lock_db(*db);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(fmt_app_error(again.error()), "database lock poisoned");
  }
  auto read = kv_read(*db, "k");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(fmt_app_error(read.error()), "database lock poisoned");
  // The backup writer is refused as well and writes no file.
  auto copy = backup::write_backup(*db, backup::routine_prefix, test_stamp);
  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(fmt_app_error(copy.error()), "database lock poisoned");
  EXPECT_TRUE(backup_names(db->backups_folder()).empty());
}

TEST(DbLock, ExplicitPoisonAndOrdinaryRelease) {
  TempDir dir;
  auto db = backup::open_workspace_db(dir / "tobrek-workspace.sqlite", test_clock);
  ASSERT_TRUE(db.has_value());
  { auto guard = lock_db(*db); }
  { ASSERT_TRUE(lock_db(*db).has_value()); }
  { lock_db(*db)->poison(); }
  // A guard that is released plainly leaves the lock usable; poison() is what makes the next
  // lock_db fail.
  EXPECT_FALSE(lock_db(*db).has_value());
}

TEST(Connection, StatementCacheReusesAndEvicts) {
  TempDir dir;
  auto conn = raw_open(dir / "c.sqlite");
  ASSERT_TRUE(conn.exec("CREATE TABLE t (v INTEGER)").has_value());
  // More distinct statements than the cache holds, used in turn twice over.
  for (int round = 0; round < 2; ++round) {
    // Twenty distinct statement texts per round, so every insert must work whether it reuses a
    // cached statement or prepares a fresh one.
    for (int i = 0; i < 20; ++i) {
      auto stmt = conn.cached(fmt::format("INSERT INTO t (v) VALUES (?1 + {})", i));
      ASSERT_TRUE(stmt.has_value());
      ASSERT_TRUE((*stmt)->bind(1, std::int64_t{1000}).run().has_value());
    }
  }
  // Two rounds of twenty inserts give 40 rows.
  EXPECT_EQ(conn.query_int("SELECT count(*) FROM t"), 40);
  // The same text borrowed twice at once gives two independent statements;
  // a borrowed statement comes back reset, without its old bindings.
  auto a = conn.cached("SELECT ?1");
  auto b = conn.cached("SELECT ?1");
  (*a)->bind(1, std::int64_t{1});
  (*b)->bind(1, std::int64_t{2});
  ASSERT_TRUE((*a)->step().value_or(false));
  ASSERT_TRUE((*b)->step().value_or(false));
  EXPECT_EQ((*a)->column_int(0), 1);
  EXPECT_EQ((*b)->column_int(0), 2);
  { auto drop = std::move(a); }
  auto c = conn.cached("SELECT ?1");
  // An unbound ?1 reads NULL, so c carries none of the binding of 1 that a had.
  ASSERT_TRUE((*c)->step().value_or(false));
  EXPECT_TRUE((*c)->column_is_null(0));
  // Errors are the engine's own.
  auto bad = conn.prepare("SELECT * FROM missing");
  ASSERT_FALSE(bad.has_value());
  // The message is the engine's text behind a "database error:" prefix.
  EXPECT_EQ(fmt_app_error(bad.error()), "database error: no such table: missing");
}

TEST(Connection, TransactionRollsBackUnlessCommitted) {
  TempDir dir;
  auto conn = raw_open(dir / "c.sqlite");
  ASSERT_TRUE(conn.exec("CREATE TABLE t (v INTEGER NOT NULL)").has_value());
  {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (1)").has_value());
    // The NOT NULL failure does not end the transaction; the rollback comes from tx being
    // destroyed without a commit, and it removes the successful insert of 1 too.
    ASSERT_FALSE(conn.exec("INSERT INTO t VALUES (NULL)").has_value());
  }
  EXPECT_EQ(conn.query_int("SELECT count(*) FROM t"), 0);
  {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (2)").has_value());
    ASSERT_TRUE(tx->commit().has_value());
  }
  EXPECT_EQ(conn.query_int("SELECT count(*) FROM t"), 1);
}

TEST(Connection, EveryConnectionEnforcesForeignKeysAndRecursiveTriggers) {
  auto conn = Connection::open(":memory:", workspace_open_flags);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(conn->query_int("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(conn->query_int("PRAGMA recursive_triggers"), 1);
  ASSERT_TRUE(conn->exec("CREATE TABLE p (id INTEGER PRIMARY KEY); "
                         "CREATE TABLE c (p INTEGER REFERENCES p)")
                  .has_value());
  EXPECT_FALSE(conn->exec("INSERT INTO c VALUES (1)").has_value());
}

TEST(WorkspaceConnection, SetsDurablePragmas) {
  TempDir dir;
  auto path = dir / "tobrek-workspace.sqlite";
  ASSERT_TRUE(backup::open_workspace_db(path, test_clock).has_value());
  auto conn = open_workspace_connection(path);
  ASSERT_TRUE(conn.has_value()) << fmt_app_error(conn.error());
  // Unlike the shared connection, this one keeps its 5000 ms busy timeout, since it has no busy
  // handler to replace it.
  EXPECT_EQ(conn->query_int("PRAGMA synchronous"), 2); // FULL
  EXPECT_EQ(conn->query_int("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(conn->query_int("PRAGMA recursive_triggers"), 1);
  EXPECT_EQ(conn->query_int("PRAGMA busy_timeout"), 5000);
}

} // namespace
} // namespace tobrek::app::store
