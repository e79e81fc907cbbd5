/*
 * Decides whether a file is a workspace database this program can restore, and gathers the facts
 * shown before a restore. check_backup_file opens the file read-only and reads its user_version,
 * refusing a newer schema before running the integrity check. It then replays the schema steps up
 * to that version into an in-memory database and compares the two. Every table the steps make must
 * be present, and the triggers and views must match exactly. Row counts of three tables come last,
 * and check_with_current adds whether the workspace file itself fails the same check.
 */
#include "backup/check.hpp"

#include <set>
#include <tuple>

#include <sqlite3.h>

#include "backup/backup.hpp"
#include "store/schema.hpp"
#include "store/try.hpp"

namespace tobrek::app::backup {

namespace {

using store::Connection;

// Read-only, without creating, and never a URI: a picked file's name is
// only ever a name.
constexpr int read_only_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

// Lists every table the schema steps create, skipping the engine's own sqlite_ tables, by stepping
// until step() reports no further row. A failed prepare or step returns its error through
// TOBREK_TRY.
std::expected<std::vector<std::string>, AppError> collect_table_names(Connection &conn) {
  auto stmt = conn.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  TOBREK_TRY(stmt);
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->step();
    TOBREK_TRY(row);
    if (!*row)
      return names;
    names.push_back(stmt->column_text(0));
  }
}

// The triggers and views of a database, each with its statement.
using CodeObjects = std::set<std::tuple<std::string, std::string, std::string>>;

// Each entry is (type, name, statement text), so two databases compare equal only when every
// trigger and view has the same name and the same SQL text. The set's ordering makes the
// comparison independent of row order.
std::expected<CodeObjects, AppError> code_objects(Connection &conn) {
  auto stmt = conn.prepare("SELECT type, name, sql FROM sqlite_master "
                           "WHERE type IN ('trigger', 'view')");
  TOBREK_TRY(stmt);
  CodeObjects objects;
  for (;;) {
    auto row = stmt->step();
    TOBREK_TRY(row);
    if (!*row)
      return objects;
    objects.emplace(stmt->column_text(0), stmt->column_text(1), stmt->column_text(2));
  }
}

// A table absent from the backup counts as 0 rows rather than failing, since an older schema
// version may not have it. A failure to look up or count is reported as E_BACKUP_INVALID, not as
// the engine's error.
std::expected<std::int64_t, AppError> count_rows_if_table(Connection &conn,
                                                          std::string_view table) {
  auto exists = table_exists(conn, table);
  if (!exists)
    return std::unexpected(backup_invalid_error());
  if (!*exists)
    return 0;
  // The name is one of the program's own constants, quoted all the same.
  auto count = conn.query_int("SELECT COUNT(*) FROM \"" + std::string(table) + "\"");
  if (!count)
    return std::unexpected(backup_invalid_error());
  return *count;
}

} // namespace

// The one error every refusal of a malformed or foreign file shares, so callers and tests see a
// single code for all of them.
AppError backup_invalid_error() { return store::coded_error(store::ErrorCode::E_BACKUP_INVALID); }

// EXISTS always yields exactly one row holding 0 or 1. The name is bound as a parameter, so any
// text can be asked about. A missing row also reads as false.
std::expected<bool, AppError> table_exists(Connection &conn, std::string_view table) {
  auto stmt =
      conn.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)");
  TOBREK_TRY(stmt);
  stmt->bind(1, table);
  auto row = stmt->step();
  TOBREK_TRY(row);
  return *row && stmt->column_int(0) != 0;
}

// The order of the checks matters: a newer version is reported as E_BACKUP_NEWER even when the
// file would also fail the integrity check. Errors from opening or reading the file become
// E_BACKUP_INVALID. Errors from the in-memory rebuild pass through unchanged.
std::expected<BackupCheck, AppError> check_backup_file(const std::filesystem::path &path) {
  auto conn = Connection::open(path.string(), read_only_flags);
  if (!conn)
    return std::unexpected(backup_invalid_error());
  auto version = conn->query_int("PRAGMA user_version");
  if (!version)
    return std::unexpected(backup_invalid_error());
  // Example: with user_version 7 and a higher current_schema_version than 7 this passes; with a
  // lower one the file is refused as newer here, before any integrity work.
  if (*version > store::current_schema_version)
    return std::unexpected(store::coded_error(store::ErrorCode::E_BACKUP_NEWER));
  // The integrity check's first row reads exactly "ok" only for a sound database. Any other text,
  // or no row at all, means the file is refused below.
  auto integrity = conn->prepare("PRAGMA integrity_check");
  if (!integrity)
    return std::unexpected(backup_invalid_error());
  auto first = integrity->step();
  if (!first)
    return std::unexpected(backup_invalid_error());
  // A version of 0 or below means no schema step ever ran on the file, so it is refused together
  // with the failed integrity cases.
  if (*version <= 0 || !*first || integrity->column_text(0) != "ok")
    return std::unexpected(backup_invalid_error());

  // What the schema steps up to that version make, rebuilt each time.
  auto expected = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  TOBREK_TRY(expected);
  // At this point version lies between 1 and current_schema_version, so step - 1 runs from 0 up to
  // version - 1.
  for (std::int64_t step = 1; step <= *version; ++step)
    TOBREK_TRY(expected->exec(store::schema_steps()[static_cast<std::size_t>(step - 1)]));
  auto names = collect_table_names(*expected);
  TOBREK_TRY(names);
  auto own_code = code_objects(*expected);
  TOBREK_TRY(own_code);

  // Only the presence of the expected tables is required. Tables the steps do not make are
  // allowed, as the extra-table test case shows.
  for (const auto &name : *names) {
    auto exists = table_exists(*conn, name);
    if (!exists || !*exists)
      return std::unexpected(backup_invalid_error());
  }
  auto code = code_objects(*conn);
  // Any trigger or view that differs, is added or is missing makes the sets unequal, and the file
  // is refused.
  if (!code || *code != *own_code)
    return std::unexpected(backup_invalid_error());

  BackupCheck check;
  check.schema = *version;
  // Each pair points the table's count into its field of check. For example, a backup with two
  // customers, one project and no devis table yields 2, 1 and 0.
  for (auto [table, out] :
       {std::pair{"customers", &check.customers}, std::pair{"projects", &check.projects},
        std::pair{"devis", &check.devis}}) {
    auto count = count_rows_if_table(*conn, table);
    TOBREK_TRY(count);
    *out = *count;
  }
  return check;
}

// The name must equal a listed backup's name exactly, so a path or a partial name never matches
// and yields E_BACKUP_UNKNOWN.
std::expected<std::filesystem::path, AppError> find_backup(const std::filesystem::path &folder,
                                                           std::string_view name) {
  auto files = list_backup_files(folder);
  TOBREK_TRY(files);
  for (const auto &file : *files)
    if (file.name == name)
      return file.path;
  return std::unexpected(store::coded_error(store::ErrorCode::E_BACKUP_UNKNOWN));
}

// When the file itself fails, its error is returned and the workspace is not checked. Any failure
// of the workspace check, such as missing, damaged or newer, sets current_unreadable.
std::expected<BackupCheck, AppError> check_with_current(const std::filesystem::path &file,
                                                        const std::filesystem::path &workspace) {
  auto check = check_backup_file(file);
  TOBREK_TRY(check);
  check->current_unreadable = !check_backup_file(workspace).has_value();
  return check;
}

} // namespace tobrek::app::backup
