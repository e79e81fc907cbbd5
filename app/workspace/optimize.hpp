// The optimisation run of a project: the workspace thread builds the cutting
// job, an "optimize" thread plans it while the workspace thread goes on
// serving, and the result comes back through the workspace queue to be
// stored as the project's draft plan before the call is answered.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "cutting/cut_view.hpp"
#include "cutting/job.hpp"
#include "store/error.hpp"
#include "workspace/actor.hpp"
#include "workspace/channel.hpp"
#include "workspace/reply.hpp"

namespace tobrek::app::workspace {

// The cut view's context over the thread's state.
inline cutting::CutViewContext cut_view_context(WorkspaceActor &actor) {
  return cutting::CutViewContext{actor.connection,
                                 {actor.loaded_example, actor.published_systems},
                                 actor.workshop_policies,
                                 actor.projects.row_digests};
}

// The workspace handler of ws_cut_optimize: the project's job, ready for the
// optimiser (E_CANCELLED when the flag is already set, E_NOTHING_READY when no
// piece is ready).
std::expected<std::shared_ptr<cutting::OptimizeRun>, store::AppError>
start_optimization(WorkspaceActor &actor, std::int64_t project, bool use_offcuts,
                   const CancelFlag &cancel);

// The workspace handler of optimize_done: the plan stored as the project's
// only draft in one transaction, then the cut view with the run's offcut caps.
std::expected<cutting::CutView, store::AppError>
store_draft_plan(WorkspaceActor &actor, OptimizeDone &done, const CancelFlag &cancel);

// Runs the optimiser on a thread named "optimize" for the ws_cut_optimize
// request `message` (whose reply channel, flag and sender it takes over).
// When no thread can be started the run is unregistered and the call
// answered E_INTERNAL {field: "optimize"}.
void start_optimizer_thread(WorkspaceMessage message, std::shared_ptr<cutting::OptimizeRun> run);

// The body of that thread: plans the job (within the bound on running
// optimisers) and queues OptimizeDone; a failure of the optimiser itself
// goes to the failure hook (a crash report), unregisters the run and
// answers the call E_INTERNAL {field: "optimize"}.
// The thread lets go of the workspace channel as its last act, so the
// workspace thread, and with it the program, ends only after it.
void optimizer_thread_body(WorkspaceMessage message, std::shared_ptr<cutting::OptimizeRun> run);

} // namespace tobrek::app::workspace
