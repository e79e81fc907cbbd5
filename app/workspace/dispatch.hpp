// The workspace thread's switch over requests: for each request it makes the
// checks that belong to the switch, calls the handler of the domain that owns
// the command and wraps its value in the Reply the command answers with.
#pragma once

#include "base/cancel.hpp"
#include "workspace/actor.hpp"
#include "workspace/reply.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::workspace {

WorkspaceResult dispatch_workspace_message(WorkspaceActor &actor, WorkspaceRequest &request,
                                           const core::CancelFlag &cancel);

} // namespace tobrek::app::workspace
