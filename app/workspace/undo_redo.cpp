/*
 * Applies a project's newest undo or redo entry after checking it against the database.
 * undo_redo_project makes sure the project is cached, opens a transaction and lets
 * apply_history_entry compare every touched row with the state the entry expects before writing
 * the entry back. The entry moves to the other stack only after the commit. The cached state is
 * then refreshed from the entry's changes and a focus is chosen for the reply.
 */
#include "workspace/undo_redo.hpp"

#include <algorithm>

#include "store/sqlite.hpp"
#include "store/try.hpp"
#include "workspace/refresh.hpp"

namespace tobrek::app::workspace {

std::expected<AppliedEntry, store::AppError>
apply_history_entry(std::vector<lines::HistoryEntry> &source,
                    std::vector<lines::HistoryEntry> &other, store::Connection &conn, bool undo) {
  // Each direction reports an empty stack with its own code.
  if (source.empty())
    return std::unexpected(store::coded_error(undo ? store::ErrorCode::E_NOTHING_TO_UNDO
                                                   : store::ErrorCode::E_NOTHING_TO_REDO));
  const lines::HistoryEntry &entry = source.back();
  bool conflict = false;
  // Every row is loaded even after a conflict is found; a load error still ends the check.
  for (const auto &change : entry.changes) {
    auto current = lines::load_construction(conn, change.kind, change.id);
    TOBREK_TRY(current);
    // An undo expects the state the edit left, a redo the state before it, e.g. no row at all for
    // an insert that was undone.
    const std::optional<lines::RowState> &expected = undo ? change.after : change.before;
    // RowState equality compares the kind and every field, updated_at included.
    conflict = conflict || *current != expected;
  }
  if (conflict) {
    // Both stacks are emptied, so no later undo or redo is tried against rows changed elsewhere.
    source.clear();
    other.clear();
    return std::unexpected(store::coded_error(store::ErrorCode::E_UNDO_CONFLICT));
  }
  TOBREK_TRY(lines::save_constructions(conn, entry.changes, undo));
  return AppliedEntry{entry.label, entry.changes, entry.focus};
}

std::expected<EditReply, store::AppError> undo_redo_project(ProjectContext &ctx,
                                                            std::int64_t project_id, bool undo) {
  TOBREK_TRY(ensure_project_state(ctx, project_id));
  auto transaction = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(transaction);
  lines::ProjectHistory &history = ctx.caches.histories[project_id];
  auto &source = undo ? history.undo : history.redo;
  auto &other = undo ? history.redo : history.undo;
  auto applied = apply_history_entry(source, other, ctx.conn, undo);
  TOBREK_TRY(applied); // rolled back by the transaction
  // The stacks move only after a successful commit; any earlier failure leaves both as they were.
  TOBREK_TRY(transaction->commit());
  other.push_back(std::move(source.back()));
  source.pop_back();

  auto reply = refresh_project_state(ctx, project_id, applied->changes, undo, std::nullopt);
  TOBREK_TRY(reply);
  const auto &removed = reply->removed;
  // The entry's own focus is kept unless its row was removed; otherwise the first changed row's
  // positionCode gets focus, and with neither the reply keeps the focus refresh gave it.
  if (applied->focus &&
      std::find(removed.begin(), removed.end(), applied->focus->id) == removed.end())
    reply->focus = applied->focus;
  else if (!reply->changed.empty())
    reply->focus = Focus{reply->changed.front().id, "positionCode"};
  return reply;
}

} // namespace tobrek::app::workspace
