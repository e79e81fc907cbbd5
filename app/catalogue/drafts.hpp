// A workshop's own systems and their drafts: copying a system, throwing
// away one never published, opening the next draft of a published one,
// reading it, changing it one operation at a time, and undoing and redoing
// those changes. Every handler answers the draft as the editor shows it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/system.hpp"
#include "catalogue/draft_history.hpp"
#include "records/arguments.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "json/value.hpp"

namespace tobrek::app::catalogue {

using store::AppError;

// What the draft handlers use of the workspace thread, for one request.
struct DraftContext {
  store::Connection &conn;
  const store::Clock &clock;
  const core::catalog::System &example;
  DraftHistories &histories;
};

// The answer of every draft command.
struct DraftView {
  std::string system;
  std::int64_t revision = 0;
  core::json::Value json; // the stored document, as a value
  bool locked = false;    // a revision was published: its ids are fixed
  HistoryFlags history;
  bool operator==(const DraftView &) const = default;
};
// {system, revision, json, locked, canUndo, canRedo, undoLabel, redoLabel}.
template <class W> void write_json(W &w, const DraftView &view);

// The draft of `system_id` as answered; E_NO_DRAFT {system} without one.
std::expected<DraftView, AppError> get_draft(DraftContext &ctx, std::string_view system_id);

// A new system `new_id` as a draft of revision 1: a copy of the latest
// published revision of `source` (else its draft, else the example).
std::expected<DraftView, AppError> duplicate_system(DraftContext &ctx, std::string_view source,
                                                    std::string_view new_id);

// Deletes a never-published system: its draft, its test cases, its history.
std::expected<void, AppError> delete_system(DraftContext &ctx, std::string_view system_id);

// The system's draft, made from its latest published revision when it has
// none.
std::expected<DraftView, AppError> open_draft(DraftContext &ctx, std::string_view system_id);

// One operation on the draft, in one transaction; the history takes it
// after the commit. The answer is under the system's new id when the
// operation changed it.
std::expected<DraftView, AppError> apply_draft_op(DraftContext &ctx, std::string_view system_id,
                                                  const records::DraftOp &op);

// Puts back the text before the newest change (undo) or after the newest
// undone one, when the stored draft is still exactly what the history
// expects; otherwise the history is emptied and E_UNDO_CONFLICT answered.
std::expected<DraftView, AppError> undo_redo_draft(DraftContext &ctx, std::string_view system_id,
                                                   bool undo);

// The identifiers the published revision holds that the change from
// `before` to `after` removes: E_ID_LOCKED {path} for a renamed one, a role,
// an input or the system id; E_IN_USE for a typology, profile or accessory
// a project uses.
std::expected<void, AppError> check_locked_ids(store::Connection &conn,
                                               const core::catalog::System &published,
                                               const core::catalog::System &before,
                                               const core::catalog::System &after);

} // namespace tobrek::app::catalogue
