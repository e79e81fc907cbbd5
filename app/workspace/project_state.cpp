/*
 * Keeps the workspace thread's per-project caches and answers the open-project request from them.
 * load_project_state loads the header and rows and evaluates them; only after every step succeeds
 * does it replace the cached evaluation and drop the row digests. ensure_project_state calls it
 * only on a cache miss. The summary, history flags and construction views read the caches, so
 * open_project loads first and reads them afterwards.
 */
#include "workspace/project_state.hpp"

#include "store/try.hpp"

namespace tobrek::app::workspace {

std::expected<std::pair<ProjectRow, std::vector<lines::Construction>>, store::AppError>
load_project_state(ProjectContext &ctx, std::int64_t project_id, const core::CancelFlag &cancel) {
  // A flag already set returns before any load, so no cache is touched.
  if (core::is_cancelled(cancel))
    return std::unexpected(store::cancelled_error());
  auto project = projects::load_project(ctx.conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  auto rows = lines::load_project_constructions(ctx.conn, project_id);
  TOBREK_TRY(rows);
  lines::EvalContext eval = ctx.eval();
  auto state = lines::evaluate_constructions_cancellable(eval, *rows, cancel);
  TOBREK_TRY(state);
  // The caches are written only here, after loading and evaluation have both succeeded. A cancel
  // or failure above leaves them as they were.
  ctx.caches.project_states.insert_or_assign(project_id, std::move(*state));
  // Digests taken before this evaluation are dropped, so later plan checks cannot reuse them.
  ctx.caches.row_digests.erase(project_id);
  return std::pair{std::move(**project), std::move(*rows)};
}

std::expected<void, store::AppError> ensure_project_state(ProjectContext &ctx,
                                                          std::int64_t project_id) {
  if (ctx.caches.project_states.contains(project_id))
    return {};
  // A fresh flag that nothing else holds, so this load is never cancelled.
  auto loaded = load_project_state(ctx, project_id, core::make_cancel_flag());
  TOBREK_TRY(loaded);
  return {};
}

// Drops the evaluation, the undo and redo history and the row digests together, so no stale part
// of the project survives.
void forget_project_state(ProjectCaches &caches, std::int64_t project_id) {
  caches.project_states.erase(project_id);
  caches.histories.erase(project_id);
  caches.row_digests.erase(project_id);
}

std::expected<std::vector<lines::ConstructionView>, store::AppError>
build_construction_views(ProjectContext &ctx, std::int64_t project_id,
                         std::span<const lines::Construction> constructions) {
  auto state = ctx.caches.project_states.find(project_id);
  // Without a cached state a null pointer is passed, and drawings_for_constructions gets the rows
  // with no evaluations.
  return lines::drawings_for_constructions(
      constructions, state == ctx.caches.project_states.end() ? nullptr : &state->second,
      ctx.systems);
}

ProjectSummary summarize_project(const ProjectCaches &caches, std::int64_t project_id) {
  ProjectSummary summary;
  auto state = caches.project_states.find(project_id);
  if (state == caches.project_states.end())
    return summary;
  // Each evaluated row counts once by status, and any status other than ready or incomplete counts
  // as an error.
  for (const auto &[id, evaluation] : state->second) {
    if (evaluation.status == lines::RowStatus::ready)
      ++summary.ready;
    else if (evaluation.status == lines::RowStatus::incomplete)
      ++summary.incomplete;
    else
      ++summary.errors;
    // A row adds at most one to needs_rounding, however many rounding-policy issues it carries;
    // the break stops at the first.
    for (const auto &issue : evaluation.issues) {
      if (issue.code == core::code_name(core::DiagnosticCode::E_NO_ROUNDING_POLICY)) {
        ++summary.needs_rounding;
        break;
      }
    }
  }
  return summary;
}

HistoryFlags history_flags(const ProjectCaches &caches, std::int64_t project_id) {
  HistoryFlags flags;
  auto history = caches.histories.find(project_id);
  if (history == caches.histories.end())
    return flags;
  // The newest entry sits at the back of each list, so its label is the one reported.
  const auto &[undo, redo] = history->second;
  flags.can_undo = !undo.empty();
  flags.can_redo = !redo.empty();
  if (!undo.empty())
    flags.undo_label = undo.back().label;
  if (!redo.empty())
    flags.redo_label = redo.back().label;
  return flags;
}

std::expected<PlanState, store::AppError> load_latest_plan(ProjectContext &ctx,
                                                           std::int64_t project_id) {
  return cutting::load_latest_plan(ctx.conn, ctx.systems, ctx.rounding, ctx.caches.row_digests,
                                   project_id);
}

std::expected<OpenReply, store::AppError> open_project(ProjectContext &ctx, std::int64_t project_id,
                                                       const core::CancelFlag &cancel) {
  // Evaluation comes before the customer and plan loads, so if either of those fails the fresh
  // evaluation stays cached.
  auto loaded = load_project_state(ctx, project_id, cancel);
  TOBREK_TRY(loaded);
  auto &[project, rows] = *loaded;
  auto customer = projects::load_customer(ctx.conn, project.customer_id);
  TOBREK_TRY(customer);
  // A missing customer fails with the customer's id, not the project's.
  if (!*customer)
    return std::unexpected(store::not_found_error(project.customer_id));
  auto views = build_construction_views(ctx, project_id, rows);
  TOBREK_TRY(views);
  OpenReply reply;
  reply.summary = summarize_project(ctx.caches, project_id);
  HistoryFlags flags = history_flags(ctx.caches, project_id);
  reply.can_undo = flags.can_undo;
  reply.can_redo = flags.can_redo;
  reply.undo_label = std::move(flags.undo_label);
  reply.redo_label = std::move(flags.redo_label);
  // The plan state is read after the evaluation has cleared this project's row digests.
  auto plan = load_latest_plan(ctx, project_id);
  TOBREK_TRY(plan);
  reply.plan_state = *plan;
  reply.project = std::move(project);
  reply.customer = std::move(**customer);
  reply.constructions = std::move(*views);
  return reply;
}

} // namespace tobrek::app::workspace
