/*
 * Runs one automatic backup cycle. Ages come from file stamps read as local calendar seconds and
 * subtracted from the clock's local now. A routine backup is written unless the newest routine one
 * is under a day old. After writing, the folder is relisted and old safety copies beyond the
 * newest ten are deleted.
 */
#include "backup/auto_backup.hpp"

#include <ctime>

#include "backup/backup.hpp"
#include "store/time.hpp"

namespace tobrek::app::backup {

namespace {

// Local calendar fields as seconds on one scale, so two local times compare
// without a zone.
std::int64_t local_seconds(std::tm fields) { return static_cast<std::int64_t>(::timegm(&fields)); }

} // namespace

AutoCycle auto_backup_cycle(store::Db &db, const store::Clock &clock) {
  const auto now = clock.now();
  const std::int64_t now_local =
      local_seconds(clock.to_local(std::chrono::system_clock::to_time_t(now)));
  const auto age = [&](const BackupFile &file) -> std::optional<std::int64_t> {
    auto stamp = parse_backup_stamp(file.stamp);
    if (!stamp)
      return std::nullopt;
    return now_local - local_seconds(*stamp);
  };

  auto files = list_backup_files(db);
  if (!files)
    return {true, store::fmt_app_error(files.error())};
  for (const auto &file : *files) {
    if (file.safety)
      continue;
    const auto newest = age(file);
    // The listing is newest first, so only the first routine file decides: 86399 s old skips,
    // 86400 s writes, and a stamp in the future gives a negative age, which also skips.
    if (newest && *newest < auto_backup_due_age.count())
      return {};
    break;
  }
  auto written = write_backup(db, routine_prefix, store::format_local(clock, now, "%Y%m%d-%H%M%S"));
  if (!written)
    return {true, store::fmt_app_error(written.error())};
  files = list_backup_files(db);
  if (!files)
    return {true, store::fmt_app_error(files.error())};
  std::size_t safety_seen = 0;
  for (const auto &file : *files) {
    // The first ten safety copies in the listing are kept whatever their age.
    if (!file.safety || ++safety_seen <= safety_copies_kept)
      continue;
    if (const auto old = age(file); old && *old >= safety_copy_max_age.count())
      (void)remove_backup_file(file.path); // a failed deletion is ignored
  }
  return {true, std::nullopt};
}

} // namespace tobrek::app::backup
