// The undo and redo history of a project's edits, kept in memory by the
// workspace thread for as long as it runs: each step is a labelled list of
// row changes with where the cursor goes after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lines/records.hpp"
#include "lines/rows.hpp"

namespace tobrek::app::lines {

struct HistoryEntry {
  std::string label; // "update_fields", "update_project", ...
  std::vector<RowChange> changes;
  std::optional<Focus> focus;
};

inline constexpr std::size_t max_history_entries = 1000;

// Newest last on both stacks.
struct ProjectHistory {
  std::vector<HistoryEntry> undo;
  std::vector<HistoryEntry> redo;
};

// Clears the redo stack, pushes the entry, and drops the oldest entry beyond
// the limit.
void push_project_history(ProjectHistory &history, HistoryEntry entry);

} // namespace tobrek::app::lines
