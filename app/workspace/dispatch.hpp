// The workspace thread's switch over requests: for each request it makes the
// checks that belong to the switch, calls the handler of the domain that owns
// the command and wraps its value in the Reply the command answers with. An
// optimisation is not answered here: its prepared run is handed to an
// "optimize" thread, which answers once the plan is stored.
#pragma once

#include <memory>
#include <variant>

#include "base/cancel.hpp"
#include "cutting/job.hpp"
#include "workspace/actor.hpp"
#include "workspace/reply.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::workspace {

// The hand-over of a prepared optimisation run to its "optimize" thread,
// inside the workspace thread; never an answer.
struct StartOptimizer {
  std::shared_ptr<cutting::OptimizeRun> run;
};

// What the switch makes of a request: its answer, or a run to start.
using Dispatched = std::variant<WorkspaceResult, StartOptimizer>;

Dispatched dispatch_workspace_message(WorkspaceActor &actor, WorkspaceRequest &request,
                                      const core::CancelFlag &cancel);

} // namespace tobrek::app::workspace
