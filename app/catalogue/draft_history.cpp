/*
 * Keeps one undo list and one redo list per system, bounded in count and bytes. A push records a
 * change and trims the oldest entries. A shift moves one entry between the lists. A rename puts a
 * whole history under another key. The flags read the newest entry of each list for the answer.
 */
#include "catalogue/draft_history.hpp"

#include <utility>

namespace tobrek::app::catalogue {

void push_draft_history(DraftHistory &history, std::string before, std::string after,
                        std::string label) {
  history.redo.clear();
  history.undo.push_back({std::move(before), std::move(after), std::move(label)});
  auto &undo = history.undo;
  // The count bound is applied first: with 1001 entries and a bound of 1000, drop starts at 1, and
  // the byte total is then summed over the survivors only.
  std::size_t drop = undo.size() > max_history_entries ? undo.size() - max_history_entries : 0;
  std::size_t bytes = 0;
  for (std::size_t i = drop; i < undo.size(); ++i)
    bytes += undo[i].before.size() + undo[i].after.size();
  // The check on size minus drop stops the loop with one entry left, so the newest survives even
  // when it alone exceeds the byte bound.
  while (undo.size() - drop >= 2 && bytes > max_history_bytes) {
    bytes -= undo[drop].before.size() + undo[drop].after.size();
    ++drop;
  }
  // The oldest entries are removed in one erase, after all of them have been counted.
  undo.erase(undo.begin(), undo.begin() + static_cast<std::ptrdiff_t>(drop));
}

void shift_draft_history(DraftHistory &history, bool undo) {
  auto &from = undo ? history.undo : history.redo;
  auto &to = undo ? history.redo : history.undo;
  if (from.empty())
    return;
  to.push_back(std::move(from.back()));
  from.pop_back();
}

std::string rename_draft_history(DraftHistories &histories, std::string_view old_id,
                                 std::string_view new_id) {
  if (old_id == new_id)
    return std::string(new_id);
  DraftHistory moved;
  if (auto it = histories.find(old_id); it != histories.end()) {
    moved = std::move(it->second);
    histories.erase(it);
  }
  histories.insert_or_assign(std::string(new_id), std::move(moved));
  return std::string(new_id);
}

HistoryFlags draft_history_flags(const DraftHistories &histories, std::string_view system_id) {
  HistoryFlags flags;
  auto it = histories.find(system_id);
  if (it == histories.end())
    return flags;
  const DraftHistory &h = it->second;
  flags.can_undo = !h.undo.empty();
  flags.can_redo = !h.redo.empty();
  if (flags.can_undo)
    flags.undo_label = h.undo.back().label;
  if (flags.can_redo)
    flags.redo_label = h.redo.back().label;
  return flags;
}

} // namespace tobrek::app::catalogue
