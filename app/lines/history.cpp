/*
 * A new edit invalidates redo; past the cap, the oldest undo step is erased from the front.
 */
#include "lines/history.hpp"

namespace tobrek::app::lines {

void push_project_history(ProjectHistory &history, HistoryEntry entry) {
  history.redo.clear();
  history.undo.push_back(std::move(entry));
  if (history.undo.size() > max_history_entries)
    history.undo.erase(history.undo.begin());
}

} // namespace tobrek::app::lines
