// One cycle of the automatic backups: a routine backup when the newest one
// is a day old (or there is none), then the pruning of safety copies that
// are both old and beyond the ten newest.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "store/clock.hpp"
#include "store/db.hpp"

namespace tobrek::app::backup {

inline constexpr std::chrono::seconds auto_backup_pause{3600};
inline constexpr std::chrono::seconds auto_backup_due_age{86400};
inline constexpr std::size_t safety_copies_kept = 10;
inline constexpr std::chrono::seconds safety_copy_max_age{90 * 86400};

// What a cycle did: nothing (no backup was due), or an attempt with its
// outcome, the display text of its error when it failed.
struct AutoCycle {
  bool attempted = false;
  std::optional<std::string> error;
};

AutoCycle auto_backup_cycle(store::Db &db, const store::Clock &clock);

} // namespace tobrek::app::backup
