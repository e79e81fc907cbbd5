/*
 * Runs a project's cutting optimisation in three steps. On the workspace thread,
 * `start_optimization` loads the project state, systems, settings, rows, available offcuts and
 * manual inputs and builds the job. `start_optimizer_thread` and `optimizer_thread_body` then plan
 * it on a detached "optimize" thread, within the registry's slots, and send the result back
 * through the workspace sender as an `OptimizeDone` message. `store_draft_plan`, back on the
 * workspace thread, writes the draft and loads the cut view. The registry travels with the
 * messages and holds the slots, the running-job flags and an optional replacement optimiser.
 */
#include "workspace/optimize.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "cutting/plan_state.hpp"
#include "cutting/settings.hpp"
#include "cutting/stock.hpp"
#include "lines/rows.hpp"
#include "opt/optimize.hpp"
#include "platform/tasks.hpp"
#include "store/try.hpp"
#include "workspace/project_state.hpp"

namespace tobrek::app::workspace {

using store::AppError;

namespace {

// E_INTERNAL with field "optimize": the answer when the optimiser throws, fails without a finding,
// or no thread can be started.
AppError optimizer_failed() {
  return store::error_with_param(store::internal_error(), "field", "optimize");
}

// A null flag counts as not set.
bool is_set(const CancelFlag &flag) { return flag && flag->load(std::memory_order_relaxed); }

} // namespace

std::expected<std::shared_ptr<cutting::OptimizeRun>, AppError>
start_optimization(WorkspaceActor &actor, std::int64_t project, bool use_offcuts,
                   const CancelFlag &cancel) {
  // A cancel that came before the start loads nothing.
  if (is_set(cancel))
    return std::unexpected(store::cancelled_error());
  ProjectContext ctx = project_context(actor);
  // This must come before the `project_states.at(project)` lookup below, which throws when the key
  // is missing.
  TOBREK_TRY(ensure_project_state(ctx, project));
  auto systems = cutting::load_project_systems(actor.connection, ctx.systems, project);
  TOBREK_TRY(systems);
  auto settings = cutting::load_cutting_settings(actor.connection);
  TOBREK_TRY(settings);
  // When settings are missing, the answer names them joined by ", ", for example "kerf,
  // min_offcut".
  if (const auto view = cutting::cutting_settings_record(*settings); !view.ready)
    return std::unexpected(
        store::error_with_value(store::coded_error(store::ErrorCode::E_CUTTING_SETTING_MISSING),
                                "field", fmt::format("{}", fmt::join(view.missing, ", "))));
  auto rows = lines::load_project_constructions(actor.connection, project);
  TOBREK_TRY(rows);
  // Only available offcuts are loaded. `use_offcuts` is passed on to the job builder to decide how
  // they are used.
  auto offcuts = cutting::list_offcut_rows(actor.connection, cutting::OffcutStatus::available);
  TOBREK_TRY(offcuts);
  auto pairs = cutting::pair_constructions_with_evaluations(
      std::move(*rows), actor.projects.project_states.at(project));
  TOBREK_TRY(pairs);
  auto manual = cutting::load_manual_job_inputs(actor.connection, project);
  TOBREK_TRY(manual);
  auto prepared = cutting::build_cutting_job(cutting::JobBuildInputs{
      .systems = *systems,
      .pairs = *pairs,
      .settings = *settings,
      .rounding = actor.workshop_policies,
      .manual_lines = manual->lines,
      .manual_articles = manual->articles,
      .offcuts = *offcuts,
      .job_id = fmt::format("p{}", project),
      .use_offcuts = use_offcuts,
  });
  TOBREK_TRY(prepared);
  // With no demand, the call is refused here and no optimiser thread is started.
  if (prepared->job.demands.empty())
    return std::unexpected(store::coded_error(store::ErrorCode::E_NOTHING_READY));
  return std::make_shared<cutting::OptimizeRun>(
      cutting::OptimizeRun{std::move(*prepared), project, use_offcuts});
}

std::expected<cutting::CutView, AppError>
store_draft_plan(WorkspaceActor &actor, OptimizeDone &done, const CancelFlag &cancel) {
  // The flag is checked again when the result arrives, so a run cancelled after planning stores
  // nothing.
  if (is_set(cancel))
    return std::unexpected(store::cancelled_error());
  // A failed run answers with its first finding, turned into an issue with that code's name and
  // parameters; a cancelled finding comes back as E_CANCELLED this way. An empty list of findings
  // gives the internal error.
  if (!done.result) {
    const auto &findings = done.result.error();
    if (findings.empty())
      return std::unexpected(optimizer_failed());
    return std::unexpected(AppError{store::IssueError{
        std::string(opt::code_name(findings.front().code)), findings.front().params}});
  }
  const cutting::DraftPlan draft{done.project, done.use_offcuts, done.input_digest, done.snapshot};
  TOBREK_TRY(cutting::write_draft_plan(actor.connection, *actor.clock, draft, *done.result));
  auto ctx = cut_view_context(actor);
  auto view = cutting::load_cut_view(ctx, done.project);
  TOBREK_TRY(view);
  // The caps are set on this answer only, so a later cut view has none.
  view->offcut_caps = std::move(done.offcut_caps);
  return view;
}

void optimizer_thread_body(WorkspaceMessage message, std::shared_ptr<cutting::OptimizeRun> run) {
  // Let go of the channel last: until then the workspace thread, which the
  // program waits for at its end, keeps running.
  WorkspaceSender sender = std::move(message.sender);
  std::shared_ptr<OptimizeRegistry> registry = std::move(message.registry);
  std::optional<std::expected<opt::Plan, std::vector<opt::OptIssue>>> result;
  // `acquire_optimizer_slot` waits for a free slot and returns false when the flag is set during
  // the wait. Without a registry, the run starts at once.
  if (registry && !acquire_optimizer_slot(*registry, message.cancel)) {
    // Cancelled while waiting for its turn: the store answers E_CANCELLED.
    result = std::unexpected(std::vector{opt::make_issue(opt::OptIssueCode::cancelled)});
  } else {
    // A run that throws is contained here but still leaves a crash report.
    platform::run_guarded("an optimisation run", [&] {
      const opt::Job &job = run->prepared.job;
      // When set, the registry's optimiser replaces `opt::optimize_job`.
      result = registry && registry->optimizer ? registry->optimizer(job, message.cancel)
                                               : opt::optimize_job(job, message.cancel);
    });
    // The slot is released only on this path, where it was taken.
    if (registry)
      release_optimizer_slot(*registry);
  }
  // An empty result means `run_guarded` caught a throw. The run is then unregistered here, because
  // no `OptimizeDone` message will follow.
  if (!result) {
    if (registry)
      unregister_running_job(*registry, run->project, message.cancel);
    message.reply.send(std::unexpected(optimizer_failed()));
  } else {
    OptimizeDone done{run->project,
                      run->use_offcuts,
                      std::move(run->prepared.input_digest),
                      std::move(run->prepared.snapshot),
                      std::move(run->prepared.offcut_caps),
                      std::move(*result)};
    // A closed channel drops the message, whose reply then closes too.
    sender.send(WorkspaceMessage{std::move(message.reply), sender, std::move(done),
                                 std::move(message.cancel), registry});
  }
  // The run, the result, the registry and the message are released first. The local `sender` is
  // only destroyed on return, which makes the channel the last thing let go.
  run.reset();
  result.reset();
  registry.reset();
  message = WorkspaceMessage{};
}

void start_optimizer_thread(WorkspaceMessage message, std::shared_ptr<cutting::OptimizeRun> run) {
  // Held apart from the thread, so a thread that cannot start still leaves
  // the request here to be answered.
  auto held = std::make_shared<std::optional<WorkspaceMessage>>(std::move(message));
  // Starting the `std::thread` throws `std::system_error` when no thread can be created.
  try {
    std::thread([held, run]() mutable {
      platform::begin_thread("optimize");
      // The thread moves the request out and drops its share of `held`, so the message now lives
      // only in this thread.
      WorkspaceMessage taken = std::move(**held);
      held.reset();
      optimizer_thread_body(std::move(taken), std::move(run));
    }).detach();
  } catch (const std::system_error &) {
    // The thread never ran, so the request is still in `held`. Its run is unregistered and the
    // call answered.
    WorkspaceMessage &left = **held;
    if (left.registry)
      unregister_running_job(*left.registry, run->project, left.cancel);
    left.reply.send(std::unexpected(optimizer_failed()));
  }
}

} // namespace tobrek::app::workspace
