#include "workspace/dispatch.hpp"

namespace tobrek::app::workspace {

namespace {

// One overload per request: the switch's own checks, the domain's handler,
// and the Reply it answers with.
struct Switch {
  WorkspaceActor &actor;
  const core::CancelFlag &cancel;

  WorkspaceResult operator()(GetRounding &) const {
    return Rounding{get_rounding_settings(actor.workshop_policies)};
  }
  WorkspaceResult operator()(SetRounding &request) const {
    if (auto set = set_rounding_settings(actor, request.settings, cancel); !set)
      return std::unexpected(std::move(set.error()));
    return Rounding{get_rounding_settings(actor.workshop_policies)};
  }
  // The sender has already set the run's flag.
  WorkspaceResult operator()(CutCancel &) const { return Done{}; }
};

} // namespace

WorkspaceResult dispatch_workspace_message(WorkspaceActor &actor, WorkspaceRequest &request,
                                           const core::CancelFlag &cancel) {
  return std::visit(Switch{actor, cancel}, request);
}

} // namespace tobrek::app::workspace
