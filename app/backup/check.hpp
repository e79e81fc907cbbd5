// Whether a file is a workspace backup this program can restore, and the
// facts the user sees before confirming a restore. Every restore path runs
// this one check; it opens the file read-only and never changes it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::backup {

using store::AppError;

struct BackupCheck {
  std::int64_t schema = 0;
  std::int64_t customers = 0;
  std::int64_t projects = 0;
  std::int64_t devis = 0;
  bool current_unreadable = false; // filled by the commands, not by the check
  bool operator==(const BackupCheck &) const = default;
};

AppError backup_invalid_error();

// The schema version, integrity, required tables and the three counts; a
// file with triggers or views other than those its version's schema steps
// make is refused too, since restoring it would run foreign code in the
// workspace. E_BACKUP_INVALID, E_BACKUP_NEWER, or the Db error of the
// in-memory rebuild of the expected schema.
std::expected<BackupCheck, AppError> check_backup_file(const std::filesystem::path &path);

std::expected<bool, AppError> table_exists(store::Connection &conn, std::string_view table);

// The path of the listed backup named exactly `name`; E_BACKUP_UNKNOWN for
// any other name, so nothing outside the backups folder is reached by name.
std::expected<std::filesystem::path, AppError> find_backup(const std::filesystem::path &folder,
                                                           std::string_view name);

// The check of a file, with whether the workspace file fails the same check.
std::expected<BackupCheck, AppError> check_with_current(const std::filesystem::path &file,
                                                        const std::filesystem::path &workspace);

} // namespace tobrek::app::backup
