// The key-value table: small named texts without a table of their own, read
// and written only here: the bodies of the page's kv_get and kv_set on the
// shared connection, and the program's own keys on a connection the caller
// holds (inside its transaction).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/db.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::store {

// Keys under this prefix belong to the quote handlers; the page may read them
// but never write them.
inline constexpr std::string_view app_only_key_prefix = "devis:";

// Whether a key belongs to the program: the quote handlers' "devis:" keys,
// the price imports' column mappings ("import_mapping:"), the supplier links
// of catalogue systems ("supplier:") and the workspace's one-time backfill
// flag. The page reads them but never writes them: a page write would change
// which prices apply or re-run work meant to run once.
bool written_by_app_only(std::string_view key);

std::expected<std::optional<std::string>, AppError> kv_read(Db &db, std::string_view key);
std::expected<void, AppError> kv_write(Db &db, std::string_view key, std::string_view value);

// The program's language as the page keeps it: "lang" of its "prefs" record,
// French when the record or its language is missing or unreadable.
Lang prefs_language(const std::optional<std::string> &prefs);

// The value under `key`, none without one.
std::expected<std::optional<std::string>, AppError> kv_get(Connection &conn, std::string_view key);
// Sets the key's value, changed at `time`.
std::expected<void, AppError> kv_put(Connection &conn, std::string_view key, std::string_view value,
                                     std::string_view time);
// Adds the key; one already present is an error.
std::expected<void, AppError> kv_add(Connection &conn, std::string_view key, std::string_view value,
                                     std::string_view time);

} // namespace tobrek::app::store
