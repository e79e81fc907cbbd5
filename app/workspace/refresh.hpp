// Keeping a project's cached state in step after a committed edit, undo,
// redo or header change: only the touched constructions are evaluated again
// (none when only fields outside the calculation changed), removed ones leave
// the cache, the row digests follow, and the answer lists what changed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "lines/rows.hpp"
#include "workspace/project_state.hpp"
#include "workspace/records.hpp"

namespace tobrek::app::workspace {

// The step's changes are taken backwards for an undo. A latest plan that
// cannot be judged is reported out of date: the step itself has succeeded.
std::expected<EditReply, store::AppError>
refresh_project_state(ProjectContext &ctx, std::int64_t project_id,
                      std::span<const lines::RowChange> changes, bool undo,
                      const std::optional<Focus> &focus);

} // namespace tobrek::app::workspace
