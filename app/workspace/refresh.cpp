/*
 * Brings one project's cached evaluations, row digests and edit answer up to date after a
 * committed step is applied or undone. Each row change is read in the direction it was applied. On
 * undo the before and after sides swap and the list runs backwards. Constructions that appear get
 * a fresh digest and are evaluated again unless keeps_evaluation finds their inputs unchanged, and
 * removed constructions leave the cache. A manual-line change marks its parent construction to be
 * reloaded from the database. The reply then gathers the changed rows as views in sort order, the
 * project summary, the history flags, the focus and the latest plan state.
 */
#include "workspace/refresh.hpp"

#include <algorithm>
#include <set>

#include "cutting/input_digest.hpp"
#include "store/try.hpp"

namespace tobrek::app::workspace {

namespace {

using lines::Construction;
using lines::ManualLine;
using lines::RowState;

// A catalogue row whose typology and inputs text are unchanged keeps its
// evaluation: nothing the calculation reads has moved.
bool keeps_evaluation(const Construction &now, const std::optional<RowState> &other) {
  // `other` is the row on the far side of the step; no row there, or a manual line or header,
  // means the evaluation cannot be kept.
  const auto *was = other ? std::get_if<Construction>(&*other) : nullptr;
  // Both sides must be catalogue rows, so a manual construction is always evaluated again.
  return was != nullptr && now.kind == lines::ConstructionKind::catalogue &&
         was->kind == lines::ConstructionKind::catalogue && now.typology_id == was->typology_id &&
         now.inputs == was->inputs;
}

} // namespace

std::expected<EditReply, store::AppError>
refresh_project_state(ProjectContext &ctx, std::int64_t project_id,
                      std::span<const lines::RowChange> changes, bool undo,
                      const std::optional<Focus> &focus) {
  EditReply reply;
  // operator[] creates an empty state for a project not yet cached, so the evaluations below
  // always have a place to go.
  lines::ProjectState &state = ctx.caches.project_states[project_id];
  auto digests = ctx.caches.row_digests.find(project_id);
  // Digests are kept up only when the project already has a digest map; with none, every digest
  // step below is skipped.
  cutting::RowDigests *row_digests =
      digests == ctx.caches.row_digests.end() ? nullptr : &digests->second;
  lines::EvalContext eval = ctx.eval();
  // A fresh cancel flag that nothing in this function raises, so each evaluation runs to
  // completion.
  const core::CancelFlag never = core::make_cancel_flag();

  std::vector<Construction> changed;
  // A std::set, so a construction touched by several manual-line changes is reloaded once, in id
  // order.
  std::set<std::int64_t> reread;
  auto evaluate_into_state = [&](const Construction &c) {
    state.insert_or_assign(c.id, lines::evaluate_construction(eval, c, never));
  };

  auto step = [&](const lines::RowChange &change) {
    // On undo the before side is the state being restored, so target and other swap roles.
    const std::optional<RowState> &target = undo ? change.before : change.after;
    const std::optional<RowState> &other = undo ? change.after : change.before;
    // The row is absent after this step. A manual line sends its parent to be reread, and a
    // construction leaves the cache, the digests and the reply. A header, or a row absent on both
    // sides, changes nothing.
    if (!target) {
      if (!other)
        return;
      if (const auto *line = std::get_if<ManualLine>(&*other)) {
        reread.insert(line->construction_id);
      } else if (const auto *c = std::get_if<Construction>(&*other)) {
        state.erase(c->id);
        if (row_digests != nullptr)
          row_digests->erase(c->id);
        reply.removed.push_back(c->id);
      }
      return;
    }
    // A project header only travels to the reply; no evaluation depends on it.
    if (const auto *header = std::get_if<ProjectRow>(&*target)) {
      reply.project = *header;
    } else if (const auto *line = std::get_if<ManualLine>(&*target)) {
      reread.insert(line->construction_id);
    } else {
      // std::get relies on every other target being a construction here.
      const auto &c = std::get<Construction>(*target);
      if (row_digests != nullptr)
        row_digests->insert_or_assign(c.id, cutting::construction_row_digest(c));
      // The cached evaluation is reused only when the inputs match and one is actually present in
      // the state.
      if (!keeps_evaluation(c, other) || !state.contains(c.id))
        evaluate_into_state(c);
      changed.push_back(c);
    }
  };
  // Undo replays last to first, so a row changed twice within one step ends at its earliest state.
  if (undo)
    std::for_each(changes.rbegin(), changes.rend(), step);
  else
    std::for_each(changes.begin(), changes.end(), step);

  for (std::int64_t id : reread) {
    // A parent removed in this step, or already evaluated as a changed construction, is not loaded
    // again.
    bool removed = std::find(reply.removed.begin(), reply.removed.end(), id) != reply.removed.end();
    bool listed = std::any_of(changed.begin(), changed.end(),
                              [&](const Construction &c) { return c.id == id; });
    if (removed || listed)
      continue;
    auto row = lines::load_construction(ctx.conn, lines::RowKind::construction, id);
    // A database failure while reloading fails the whole refresh.
    TOBREK_TRY(row);
    // A parent that is no longer stored is skipped.
    if (!*row)
      continue;
    const auto &c = std::get<Construction>(**row);
    evaluate_into_state(c);
    changed.push_back(c);
  }

  // The views come out in sort_key order, whatever order the changes arrived in.
  std::sort(changed.begin(), changed.end(),
            [](const Construction &a, const Construction &b) { return a.sort_key < b.sort_key; });
  auto views = build_construction_views(ctx, project_id, changed);
  TOBREK_TRY(views);
  reply.changed = std::move(*views);
  reply.summary = summarize_project(ctx.caches, project_id);
  HistoryFlags flags = history_flags(ctx.caches, project_id);
  reply.can_undo = flags.can_undo;
  reply.can_redo = flags.can_redo;
  reply.undo_label = std::move(flags.undo_label);
  reply.redo_label = std::move(flags.redo_label);
  reply.focus = focus;
  // The step is committed and in the history already: a plan that cannot be
  // judged now reads as out of date rather than turning the edit into a failure.
  auto plan = load_latest_plan(ctx, project_id);
  reply.plan_state = plan ? *plan : PlanState::out_of_date;
  return reply;
}

} // namespace tobrek::app::workspace
