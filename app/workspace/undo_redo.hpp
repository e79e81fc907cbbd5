// Undo and redo of a project's edits: the newest entry of one stack is
// written back (before states for an undo, after states for a redo) only
// when every row it touched is still exactly as the entry expects; anything
// changed elsewhere throws the project's history away.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lines/history.hpp"
#include "workspace/project_state.hpp"

namespace tobrek::app::workspace {

struct AppliedEntry {
  std::string label;
  std::vector<lines::RowChange> changes;
  std::optional<Focus> focus;
};

// Checks and writes the newest entry of `source` inside the caller's
// transaction, leaving the stacks as they are unless the rows conflict (then
// both are emptied and E_UNDO_CONFLICT is the answer).
std::expected<AppliedEntry, store::AppError>
apply_history_entry(std::vector<lines::HistoryEntry> &source,
                    std::vector<lines::HistoryEntry> &other, store::Connection &conn, bool undo);

// The handler of ws_undo (undo true) and ws_redo.
std::expected<EditReply, store::AppError> undo_redo_project(ProjectContext &ctx,
                                                            std::int64_t project_id, bool undo);

} // namespace tobrek::app::workspace
