// The undo and redo history of each system's draft, held in the workspace
// thread's memory only: each entry keeps the whole stored text before and
// after one change, so restoring is a copy and a conflict a byte comparison.
// Lost at exit, dropped when the system is published or deleted, and moved
// along when a change gives the system another id.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::app::catalogue {

struct DraftHistoryEntry {
  std::string before;
  std::string after;
  std::string label;
  bool operator==(const DraftHistoryEntry &) const = default;
};

// Both lists run from oldest to newest.
struct DraftHistory {
  std::vector<DraftHistoryEntry> undo;
  std::vector<DraftHistoryEntry> redo;
};

// By system id.
using DraftHistories = std::map<std::string, DraftHistory, std::less<>>;

// The bounds of the undo list: entries, and bytes of both texts of all of
// them (the newest entry stays even when it alone is larger).
inline constexpr std::size_t max_history_entries = 1000;
inline constexpr std::size_t max_history_bytes = 67'108'864;

// Records one change: empties redo, appends, drops the oldest beyond the
// bounds.
void push_draft_history(DraftHistory &history, std::string before, std::string after,
                        std::string label);

// Moves the newest entry of undo to redo (undo true) or back; nothing when
// the source list is empty.
void shift_draft_history(DraftHistory &history, bool undo);

// Moves the history of `old_id` (an empty one when it has none) to
// `new_id`, replacing what lay there; the id the history now lies under.
std::string rename_draft_history(DraftHistories &histories, std::string_view old_id,
                                 std::string_view new_id);

// What a draft's answer says of its history.
struct HistoryFlags {
  bool can_undo = false;
  bool can_redo = false;
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
  bool operator==(const HistoryFlags &) const = default;
};
HistoryFlags draft_history_flags(const DraftHistories &histories, std::string_view system_id);

} // namespace tobrek::app::catalogue
