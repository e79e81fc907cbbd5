#include "workspace/undo_redo.hpp"

#include <algorithm>

#include "store/sqlite.hpp"
#include "workspace/refresh.hpp"

namespace tobrek::app::workspace {

std::expected<AppliedEntry, store::AppError>
apply_history_entry(std::vector<lines::HistoryEntry> &source,
                    std::vector<lines::HistoryEntry> &other, store::Connection &conn, bool undo) {
  if (source.empty())
    return std::unexpected(store::coded_error(undo ? store::ErrorCode::E_NOTHING_TO_UNDO
                                                   : store::ErrorCode::E_NOTHING_TO_REDO));
  const lines::HistoryEntry &entry = source.back();
  bool conflict = false;
  for (const auto &change : entry.changes) {
    auto current = lines::load_construction(conn, change.kind, change.id);
    if (!current)
      return std::unexpected(std::move(current.error()));
    const std::optional<lines::RowState> &expected = undo ? change.after : change.before;
    // RowState equality compares the kind and every field, updated_at included.
    conflict = conflict || *current != expected;
  }
  if (conflict) {
    source.clear();
    other.clear();
    return std::unexpected(store::coded_error(store::ErrorCode::E_UNDO_CONFLICT));
  }
  if (auto written = lines::save_constructions(conn, entry.changes, undo); !written)
    return std::unexpected(std::move(written.error()));
  return AppliedEntry{entry.label, entry.changes, entry.focus};
}

std::expected<EditReply, store::AppError> undo_redo_project(ProjectContext &ctx,
                                                            std::int64_t project_id, bool undo) {
  if (auto ensured = ensure_project_state(ctx, project_id); !ensured)
    return std::unexpected(std::move(ensured.error()));
  auto transaction = store::Transaction::begin(ctx.conn);
  if (!transaction)
    return std::unexpected(std::move(transaction.error()));
  lines::ProjectHistory &history = ctx.caches.histories[project_id];
  auto &source = undo ? history.undo : history.redo;
  auto &other = undo ? history.redo : history.undo;
  auto applied = apply_history_entry(source, other, ctx.conn, undo);
  if (!applied)
    return std::unexpected(std::move(applied.error())); // rolled back by the transaction
  if (auto committed = transaction->commit(); !committed)
    return std::unexpected(std::move(committed.error()));
  other.push_back(std::move(source.back()));
  source.pop_back();

  auto reply = refresh_project_state(ctx, project_id, applied->changes, undo, std::nullopt);
  if (!reply)
    return std::unexpected(std::move(reply.error()));
  const auto &removed = reply->removed;
  if (applied->focus &&
      std::find(removed.begin(), removed.end(), applied->focus->id) == removed.end())
    reply->focus = applied->focus;
  else if (!reply->changed.empty())
    reply->focus = Focus{reply->changed.front().id, "positionCode"};
  return reply;
}

} // namespace tobrek::app::workspace
