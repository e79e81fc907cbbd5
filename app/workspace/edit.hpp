// The edit transaction: one edit operation of the workspace screen applied
// to a project in one "BEGIN IMMEDIATE" transaction (what it refers to
// checked, the systems it needs gathered, its changes written, the system
// last given to a row remembered), then recorded in the project's history
// and answered with the refreshed rows. A failure before the commit leaves
// the database, the cache and the history as they were.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "lines/edit_ops.hpp"
#include "store/clock.hpp"
#include "workspace/project_state.hpp"

namespace tobrek::app::workspace {

inline constexpr std::string_view last_system_key = "workspace:lastSystem";

// The handler of ws_edit.
std::expected<EditReply, store::AppError> apply_project_edit(ProjectContext &ctx,
                                                             const store::Clock &clock,
                                                             std::int64_t project_id,
                                                             const lines::EditOp &op);

// The published systems the operation needs, and the system a first row of
// an empty project gets.
struct Provenance {
  std::map<std::string, catalogue::LoadedSystem> systems;
  std::string default_system_id;
};
std::expected<Provenance, store::AppError>
catalogue_provenance(ProjectContext &ctx, std::span<const lines::Construction> rows,
                     const lines::EditOp &op);

// The new system of the first change that gives an existing construction
// another system.
std::optional<std::string> changed_system_of(std::span<const lines::RowChange> changes);

std::expected<void, store::AppError>
save_last_system(store::Connection &conn, std::string_view system_id, std::string_view time);

} // namespace tobrek::app::workspace
