// Backup files of the workspace database: their names, the listing of the
// backups folder newest first, and the one writer of every copy the program
// takes of its live database, with the retention of routine backups.
#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "store/clock.hpp"
#include "store/db.hpp"
#include "store/error.hpp"

namespace tobrek::app::backup {

using store::AppError;

inline constexpr std::string_view routine_prefix = "tobrek";
inline constexpr std::string_view safety_prefix = "tobrek-safety";
// Routine backups kept by the writer's retention.
inline constexpr std::size_t routine_backups_kept = 10;
inline constexpr std::string_view too_many_backups_message = "too many backups in one second";

enum class BackupKind { routine, safety };
TOBREK_ENUM_NAMES(BackupKind, "routine", "safety")
std::string_view backup_kind_text(BackupKind kind);

struct BackupFile {
  std::string name;
  std::string stamp;
  std::filesystem::path path;
  std::uint64_t size = 0;
  bool safety = false;
  BackupKind kind() const { return safety ? BackupKind::safety : BackupKind::routine; }
  bool operator==(const BackupFile &) const = default;
};

// The current local time as "%Y%m%d-%H%M%S", the stamp of file names.
std::string local_stamp(const store::Clock &clock = store::system_clock());

// A stamp read back as local calendar fields (no zone); nothing unless the
// whole text is "%Y%m%d-%H%M%S" naming a real date and time of day.
std::optional<std::tm> parse_backup_stamp(std::string_view stamp);

// The first free "<prefix>-<stamp>-NN.sqlite" in the folder, NN from 00 to 99.
std::expected<std::filesystem::path, AppError> backup_file_name(const std::filesystem::path &folder,
                                                                std::string_view prefix,
                                                                std::string_view stamp);

// One directory entry recognised as a backup, with its counter for ordering.
struct BackupEntry {
  BackupFile file;
  std::uint32_t counter = 0;
};
std::optional<BackupEntry> next_backup_file(const std::filesystem::path &folder,
                                            std::string_view name, std::uint64_t size);
// Stable: stamp text descending (byte order), then counter descending.
void sort_backup_files(std::vector<BackupEntry> &entries);

std::expected<std::vector<BackupFile>, AppError>
list_backup_files(const std::filesystem::path &backups_folder);
std::expected<std::vector<BackupFile>, AppError> list_backup_files(const store::Db &db);

// Copies the live database with "VACUUM INTO" under the database lock into a
// temporary file, syncs it and renames it to the first free backup name
// without ever replacing a file; then deletes complete routine backups
// beyond the ten newest. Safety copies are never deleted here. Once the
// copy has its name the answer is its path: a listing that fails after it
// only skips the retention, as the backup exists.
std::expected<std::filesystem::path, AppError> write_backup(store::Db &db, std::string_view prefix,
                                                            std::string_view stamp);

// Writes a new file of the backups folder: `write` fills a fresh, empty
// temporary file of the folder (and may leave its "-wal" beside it), which
// then gets the first free name of the series, never replacing a file. A
// write stopped half-way leaves nothing that is listed as a backup.
using CopyWriter = std::function<std::expected<void, AppError>(const std::filesystem::path &)>;
std::expected<std::filesystem::path, AppError>
write_new_backup_file(const std::filesystem::path &backups_folder, std::string_view prefix,
                      std::string_view stamp, const CopyWriter &write);

// Deletes a backup file and the engine's side files beside it; false when
// the file itself could not be deleted.
bool remove_backup_file(const std::filesystem::path &path);

// Opens the workspace file as store::open_db does, with a safety copy before
// any upgrade of an older file, and removes the copies that writers which
// died left in the backups folder: how the program opens its workspace.
std::expected<store::Db, AppError>
open_workspace_db(const std::filesystem::path &path,
                  const store::Clock &clock = store::system_clock());

// A whole database file as a copy leaves it: the engine's header, a page
// count that matches the file's size, and no journal beside it.
bool complete_backup(const std::filesystem::path &path);

// Removes copies left by writers that died (their lock is free); copies
// another running instance is writing are left alone.
void remove_leftover_copies(const std::filesystem::path &backups_folder);

} // namespace tobrek::app::backup
