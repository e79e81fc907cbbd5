/*
 * Reads and writes the kv table of key, value and change time. kv_get, kv_put and kv_add work on a
 * connection the caller already holds, through cached statements that bind every key and value as
 * a parameter. kv_read and kv_write lock the shared database first and then call them. kv_write
 * refuses any key that written_by_app_only matches before taking the lock, and stamps each write
 * with the database clock's time.
 */
#include "store/kv.hpp"

#include "store/time.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::store {

bool written_by_app_only(std::string_view key) {
  // The prefixes are case-sensitive, and the backfill flag must match exactly, so
  // m7_offcut_item_backfill2 is an ordinary key.
  return key.starts_with(app_only_key_prefix) || key.starts_with("import_mapping:") ||
         key.starts_with("supplier:") || key == "m7_offcut_item_backfill";
}

Lang prefs_language(const std::optional<std::string> &prefs) {
  if (!prefs)
    return Lang::fr;
  auto doc = core::json::parse_json(*prefs);
  const auto *lang = doc ? doc->find("lang") : nullptr;
  const auto *text = lang ? lang->as_string() : nullptr;
  // Any failing step, whether unreadable JSON, no lang, a lang that is not a string or an unknown
  // text, falls through to French.
  const auto known = text ? lang_from_text(*text) : std::nullopt;
  return known.value_or(Lang::fr);
}

std::expected<std::optional<std::string>, AppError> kv_get(Connection &conn, std::string_view key) {
  auto stmt = conn.cached("SELECT value FROM kv WHERE key = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, key);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  // No row means no key: an empty optional, distinct from a key holding an empty string.
  if (!*row)
    return std::optional<std::string>{};
  return std::optional<std::string>{(*stmt)->column_text(0)};
}

std::expected<void, AppError> kv_put(Connection &conn, std::string_view key, std::string_view value,
                                     std::string_view time) {
  // On an existing key the row is kept and only its value and updated_at change.
  auto stmt = conn.cached("INSERT INTO kv (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
                          "             ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                          "updated_at = excluded.updated_at");
  TOBREK_TRY(stmt);
  return (*stmt)->bind(1, key).bind(2, value).bind(3, time).run();
}

std::expected<void, AppError> kv_add(Connection &conn, std::string_view key, std::string_view value,
                                     std::string_view time) {
  // There is no conflict clause, so an existing key makes run fail.
  auto stmt = conn.cached("INSERT INTO kv (key, value, updated_at) VALUES (?1, ?2, ?3)");
  TOBREK_TRY(stmt);
  return (*stmt)->bind(1, key).bind(2, value).bind(3, time).run();
}

std::expected<std::optional<std::string>, AppError> kv_read(Db &db, std::string_view key) {
  auto guard = lock_db(db);
  TOBREK_TRY(guard);
  return kv_get(guard->conn(), key);
}

std::expected<void, AppError> kv_write(Db &db, std::string_view key, std::string_view value) {
  if (written_by_app_only(key)) {
    return std::unexpected(AppError::other(std::string(key) + " is written by the app only"));
  }
  // The time text is made before the lock is taken, so the lock covers only the write.
  std::string updated_at = rfc3339_minimal_offset(db.clock().now());
  auto guard = lock_db(db);
  TOBREK_TRY(guard);
  return kv_put(guard->conn(), key, value, updated_at);
}

} // namespace tobrek::app::store
