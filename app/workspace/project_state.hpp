// The evaluated state of every project the workspace thread has opened or
// touched, and the answer to "what is this project now": its header and
// customer, its construction views, the counts of ready, incomplete and
// failing rows, its undo and redo state, and the state of its cutting plan.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cancel.hpp"
#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "cutting/input_digest.hpp"
#include "cutting/plan_state.hpp"
#include "lines/evaluation.hpp"
#include "lines/history.hpp"
#include "lines/views.hpp"
#include "projects/project_rows.hpp"
#include "workspace/records.hpp"

namespace tobrek::app::workspace {

// The three per-project maps of the workspace thread; no size bound, no
// eviction, nothing survives a restart.
struct ProjectCaches {
  std::map<std::int64_t, lines::ProjectState> project_states;
  std::map<std::int64_t, lines::ProjectHistory> histories;
  cutting::RowDigestCache row_digests;
};

// What the project-state operations use of the workspace thread, handed over
// by exclusive reference for one request.
struct ProjectContext {
  store::Connection &conn;
  catalogue::Systems systems;
  const core::calc::WorkshopPolicies &rounding;
  ProjectCaches &caches;

  lines::EvalContext eval() { return lines::EvalContext{conn, systems, rounding}; }
};

// Loads the header and all rows and evaluates them with `cancel`, replacing
// the project's cached state and dropping its row digests. A set flag
// (before or during) or a failure leaves every cache as it was.
std::expected<std::pair<ProjectRow, std::vector<lines::Construction>>, store::AppError>
load_project_state(ProjectContext &ctx, std::int64_t project_id, const core::CancelFlag &cancel);

// Loads the project's state unless it is cached; E_NOT_FOUND {id}.
std::expected<void, store::AppError> ensure_project_state(ProjectContext &ctx,
                                                          std::int64_t project_id);

void forget_project_state(ProjectCaches &caches, std::int64_t project_id);

std::expected<std::vector<lines::ConstructionView>, store::AppError>
build_construction_views(ProjectContext &ctx, std::int64_t project_id,
                         std::span<const lines::Construction> constructions);

// Counts over the cached evaluations; zeros without a cached state.
ProjectSummary summarize_project(const ProjectCaches &caches, std::int64_t project_id);

// canUndo, canRedo and the labels of the newest entries, as the answers carry them.
struct HistoryFlags {
  bool can_undo = false;
  bool can_redo = false;
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
};
HistoryFlags history_flags(const ProjectCaches &caches, std::int64_t project_id);

std::expected<PlanState, store::AppError> load_latest_plan(ProjectContext &ctx,
                                                           std::int64_t project_id);

// The handler of ws_open_project: always evaluates afresh.
std::expected<OpenReply, store::AppError> open_project(ProjectContext &ctx, std::int64_t project_id,
                                                       const core::CancelFlag &cancel);

} // namespace tobrek::app::workspace
