/*
 * Runs the self-test's storage steps on real databases rather than through the workspace thread.
 * The run's database lives in the "data" subfolder of the self-test folder. The key-value step,
 * the customers check and the backup step all work on that one open store::Db. The restore step
 * uses a database of its own in a "restore" subfolder. It opens and closes that database twice,
 * once to write a backup and once to write newer data. It then schedules and applies the restore
 * with no connection open, and checks the result in a third session.
 */
#include "selftest/storage_steps.hpp"

#include <algorithm>

#include "backup/restore.hpp"
#include "store/kv.hpp"
#include "store/try.hpp"

namespace tobrek::app::selftest {

namespace fs = std::filesystem;

namespace {

// Every database this file opens uses this file name, whether under "data" or "restore".
const fs::path workspace_name{std::string(store::workspace_file_name)};

// Every open in this file goes through here, as folder joined with the workspace file name.
std::expected<store::Db, AppError> open_at(const fs::path &folder, const store::Clock &clock) {
  return backup::open_workspace_db(folder / workspace_name, clock);
}

// Prefixes restore checks, e.g. "restore roundtrip: nothing was restored".
AppError restore_failure(std::string_view reason) {
  return other_error(std::string("restore roundtrip: ") + std::string(reason));
}

// A statement without parameters run under the lock of the shared
// connection.
std::expected<void, AppError> exec_locked(store::Db &db, std::string_view sql) {
  // A failed lock is returned unchanged; the statement runs only while the guard is held.
  auto guard = store::lock_db(db);
  if (!guard)
    return std::unexpected(guard.error());
  return guard->conn().exec(sql);
}

} // namespace

fs::path run_workspace_file(const fs::path &folder) { return folder / "data" / workspace_name; }

std::expected<store::Db, AppError> open_run_db(const fs::path &folder, const store::Clock &clock) {
  return open_at(folder / "data", clock);
}

std::string db_init_detail(const store::Db &db) {
  return "backups dir " + db.backups_folder().string();
}

// Writes kv_roundtrip_text under "selftest" and reads it back. The read before the write only
// decides earlier_data, which is true on a later run on the same folder.
KvRoundtrip kv_roundtrip_step(store::Db &db) {
  KvRoundtrip out;
  const auto before = store::kv_read(db, "selftest");
  // A failed read counts as no earlier data rather than ending the step.
  out.earlier_data = before && before->has_value();
  if (auto written = store::kv_write(db, "selftest", kv_roundtrip_text); !written) {
    out.outcome = std::unexpected(written.error());
    return out;
  }
  const auto after = store::kv_read(db, "selftest");
  if (!after) {
    out.outcome = std::unexpected(after.error());
  } else if (*after == std::optional<std::string>(kv_roundtrip_text)) {
    out.outcome = std::string("read back identical value; earlier data ") +
                  (out.earlier_data ? "found" : "none");
  } else {
    // optional_debug renders what was read with its quotes and backslashes escaped, e.g.
    // Some("a\"b\\").
    out.outcome = std::unexpected(other_error("unexpected value " + optional_debug(*after)));
  }
  return out;
}

StepOutcome reopen_existing_step(store::Db &db) {
  auto guard = store::lock_db(db);
  if (!guard)
    return std::unexpected(guard.error());
  // The lock is held through the query.
  auto count = guard->conn().query_int("SELECT COUNT(*) FROM customers");
  if (!count)
    return std::unexpected(count.error());
  // Zero customers fails the step, so on a fresh folder, whose database is new, this step fails.
  if (*count <= 0)
    return std::unexpected(other_error("the earlier data has no customers"));
  return std::to_string(*count) + " customers read from the earlier data";
}

StepOutcome backup_step(store::Db &db, const store::Clock &clock) {
  // The file is stamped from the clock's local time, and its path becomes the detail.
  auto path = backup::write_backup(db, backup::routine_prefix, backup::local_stamp(clock));
  if (!path)
    return std::unexpected(path.error());
  return path->string();
}

// Writes the counter with plain SQL on a connection the caller has already locked, bypassing
// kv_write. It returns the rows changed, which is 0, not an error, when the key is absent.
std::expected<std::int64_t, AppError> selftest_set_devis_counter(store::Connection &conn) {
  TOBREK_TRY(conn.exec("UPDATE kv SET value = '9' WHERE key = 'devis:seq:2025'"));
  return conn.changes();
}

// Counts only the files marked safety; the restore step requires exactly one.
std::size_t count_safety_copies(const std::vector<backup::BackupFile> &files) {
  return static_cast<std::size_t>(
      std::ranges::count_if(files, [](const backup::BackupFile &f) { return f.safety; }));
}

// Needs a "restore" folder whose database does not yet hold the counter key. On a second run in
// the same folder, the INSERT of that key fails on its unique key.
StepOutcome restore_roundtrip_step(const fs::path &folder, const store::Clock &clock) {
  const fs::path data = folder / "restore";
  fs::path source;
  {
    auto db = open_at(data, clock);
    if (!db)
      return std::unexpected(db.error());
    TOBREK_TRY(store::kv_write(*db, "who", "before"));
    // The quote counter's key is the program's own: kv_write refuses it.
    TOBREK_TRY(exec_locked(*db, "INSERT INTO kv (key, value, updated_at) "
                                "VALUES ('devis:seq:2025', '5', 't')"));
    // Two routine backups of the same data (who "before", counter 5) under fixed stamps. Only the
    // one stamped 20250101-000000 is kept as the restore source.
    TOBREK_TRY(backup::write_backup(*db, backup::routine_prefix, "20250101-000001"));
    auto older = backup::write_backup(*db, backup::routine_prefix, "20250101-000000");
    if (!older)
      return std::unexpected(older.error());
    source = std::move(*older);
  }
  {
    auto db = open_at(data, clock);
    if (!db)
      return std::unexpected(db.error());
    // Newer data: the restore must bring "who" back, but the counter, raised from 5 to 9 here,
    // must stay at 9.
    TOBREK_TRY(store::kv_write(*db, "who", "after"));
    auto guard = store::lock_db(*db);
    if (!guard)
      return std::unexpected(guard.error());
    TOBREK_TRY(selftest_set_devis_counter(guard->conn()));
  }
  // No connection is open while the restore replaces the file.
  TOBREK_TRY(backup::schedule_restore(data, source));
  // Applies the scheduled restore as at start-up; false means no restore was pending.
  auto applied = backup::apply_pending_restore(data, clock);
  if (!applied)
    return std::unexpected(applied.error());
  if (!*applied)
    return std::unexpected(restore_failure("nothing was restored"));
  auto db = open_at(data, clock);
  if (!db)
    return std::unexpected(db.error());
  auto who = store::kv_read(*db, "who");
  if (!who)
    return std::unexpected(who.error());
  // "who" must come back as the backup held it.
  if (*who != std::optional<std::string>("before"))
    return std::unexpected(restore_failure("data not restored"));
  auto counter = store::kv_read(*db, "devis:seq:2025");
  if (!counter)
    return std::unexpected(counter.error());
  // The counter keeps the replaced database's 9 rather than the backup's 5.
  if (*counter != std::optional<std::string>("9"))
    return std::unexpected(restore_failure("devis counter went back"));
  auto files = backup::list_backup_files(*db);
  if (!files)
    return std::unexpected(files.error());
  // The replaced database must have been kept as exactly one safety copy.
  if (count_safety_copies(*files) != 1)
    return std::unexpected(restore_failure("no safety copy of the replaced data"));
  return std::string("restored the backup, kept the counter at 9 and the replaced data as a "
                     "safety copy");
}

} // namespace tobrek::app::selftest
