// The steps on the database and the backups, run directly rather than
// through the workspace thread: the run's own database opened, a text
// through the key-value table, the data of an earlier run read again, a
// routine backup, and a restore applied as at start-up on a database of its
// own.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "backup/backup.hpp"
#include "selftest/records.hpp"
#include "store/clock.hpp"
#include "store/db.hpp"

namespace tobrek::app::selftest {

// The text written through the key-value table: Arabic and Latin letters.
inline constexpr std::string_view kv_roundtrip_text = "\u0645\u0631\u062d\u0628\u0627 / Bonjour";

// "data/tobrek-workspace.sqlite" of the self-test folder.
std::filesystem::path run_workspace_file(const std::filesystem::path &folder);

// Opens the run's database (its folder made, its schema brought up to date).
std::expected<store::Db, AppError> open_run_db(const std::filesystem::path &folder,
                                               const store::Clock &clock);
// The detail of an opened database.
std::string db_init_detail(const store::Db &db);

// The key-value step, and whether the key held a value before it.
struct KvRoundtrip {
  StepOutcome outcome;
  bool earlier_data = false;
};
KvRoundtrip kv_roundtrip_step(store::Db &db);

StepOutcome reopen_existing_step(store::Db &db);
StepOutcome backup_step(store::Db &db, const store::Clock &clock);

// Sets the 2025 quote counter to 9; the rows changed.
std::expected<std::int64_t, AppError> selftest_set_devis_counter(store::Connection &conn);
std::size_t count_safety_copies(const std::vector<backup::BackupFile> &files);

// On the database of the folder "restore" inside the self-test folder.
StepOutcome restore_roundtrip_step(const std::filesystem::path &folder, const store::Clock &clock);

} // namespace tobrek::app::selftest
