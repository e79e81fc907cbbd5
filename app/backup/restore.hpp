// A restore: scheduled by marker files of the data folder, applied at the
// next start before the workspace opens, step by step with the progress
// kept on disk, so that a restore stopped anywhere (an error, a kill, a
// power cut) either resumes where it stopped or is given up while the
// workspace file is still the old one. Identifiers and quote numbers never
// go back: the restored file's counters are raised to the replaced one's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backup/check.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::backup {

// The files of a restore, all in the data folder.
struct RestorePaths {
  std::filesystem::path data;
  std::filesystem::path pending;      // "restore-pending.json": the Marker
  std::filesystem::path state;        // "restore-state.json": the RestoreState
  std::filesystem::path notice;       // "restore-notice.txt"
  std::filesystem::path workspace;    // the workspace file
  std::filesystem::path restore_copy; // the workspace file's name + ".restore-tmp"
  std::filesystem::path backups;      // where the safety copy goes
};
RestorePaths restore_paths(const std::filesystem::path &data_folder);

struct Marker {
  std::string source; // the backup's full path
  std::string sha256; // its digest when it was scheduled
  bool operator==(const Marker &) const = default;
};
// One compact object {"source","sha256"}; fails on a path that is not UTF-8.
std::expected<std::string, AppError> write_marker(const Marker &marker);
std::expected<Marker, AppError> read_marker(std::string_view text);

struct Counters {
  std::map<std::string, std::int64_t> seq; // sqlite_sequence: table -> last id
  std::map<std::string, std::int64_t> kv;  // "devis:seq:YYYY" -> last number
  bool operator==(const Counters &) const = default;
};
struct RestoreState {
  std::uint8_t step = 0; // the last finished step, 0 to 6
  Counters counters;
  bool operator==(const RestoreState &) const = default;
};
std::string write_restore_state(const RestoreState &state);
std::expected<RestoreState, AppError> read_restore_state(std::string_view text);

// 64 lower-case hexadecimal digits of the file's content.
std::expected<std::string, AppError> file_sha256(const std::filesystem::path &path);
// Replaces `target` through "<stem>.tmp" beside it, flushed before the rename.
std::expected<void, AppError> write_json_atomic(const std::filesystem::path &target,
                                                std::string_view bytes);
// Copies into `to` (created or truncated in place) and flushes it; the bytes.
std::expected<std::uint64_t, AppError> copy_file(const std::filesystem::path &from,
                                                 const std::filesystem::path &to);

// Checks the backup, then writes the marker with its digest (the progress
// of an earlier restore is deleted first). Nothing is written when the
// check or the digest fails.
std::expected<BackupCheck, AppError> schedule_restore(const std::filesystem::path &data_folder,
                                                      const std::filesystem::path &backup);
// schedule_restore, then the notice for the page. When the notice cannot
// be written the marker goes again, so a restore the user was told failed
// is never applied at the next start.
std::expected<BackupCheck, AppError> schedule_restore_task(const std::filesystem::path &data_folder,
                                                           const std::filesystem::path &backup,
                                                           std::string_view notice);

// The text of "restore-notice.txt", deleted once read; nothing when it
// cannot be read as UTF-8 (it then stays).
std::optional<std::string> take_restore_notice(const std::filesystem::path &data_folder);

// Where a test may stop the procedure: before a step runs (`done` false)
// and once its work is done, before its progress is recorded (`done` true).
using RestoreProbe = std::function<void(int step, bool done)>;

// Applies a pending restore: true when one was applied, false when none was
// pending, or the error of the step that failed.
std::expected<bool, AppError> apply_pending_restore(const std::filesystem::path &data_folder,
                                                    const store::Clock &clock,
                                                    const RestoreProbe &probe = {});

// After a failed restore: whether the workspace file may already have been
// replaced (the restore must then be finished by a later start), read from
// the progress file and the restore copy.
bool restore_unfinished(const RestorePaths &paths);
// Deletes the marker, the progress file and the restore copy; one line on
// `errors` per file that exists but cannot be deleted.
void give_up_restore(const RestorePaths &paths, std::FILE *errors);

// The language of the workspace file's preferences; French when it cannot
// be read.
store::Lang workspace_language(const std::filesystem::path &workspace_file);
std::string_view unfinished_restore_message(store::Lang lang);

} // namespace tobrek::app::backup
