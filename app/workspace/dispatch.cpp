#include "workspace/dispatch.hpp"

#include "workspace/undo_redo.hpp"

namespace tobrek::app::workspace {

namespace {

// One overload per request: the switch's own checks, the domain's handler,
// and the Reply it answers with.
struct Switch {
  WorkspaceActor &actor;
  const core::CancelFlag &cancel;

  WorkspaceResult operator()(GetRounding &) const {
    return reply::Rounding{get_rounding_settings(actor.workshop_policies)};
  }
  WorkspaceResult operator()(SetRounding &request) const {
    if (auto set = set_rounding_settings(actor, request.settings, cancel); !set)
      return std::unexpected(std::move(set.error()));
    return reply::Rounding{get_rounding_settings(actor.workshop_policies)};
  }
  // The sender has already set the run's flag.
  WorkspaceResult operator()(CutCancel &) const { return reply::Done{}; }
  WorkspaceResult operator()(OpenProject &request) const {
    ProjectContext ctx = project_context(actor);
    auto reply = open_project(ctx, request.id, cancel);
    if (!reply)
      return std::unexpected(std::move(reply.error()));
    return reply::Opened{std::move(*reply)};
  }
  WorkspaceResult operator()(Undo &request) const { return step(request.project, true); }
  WorkspaceResult operator()(Redo &request) const { return step(request.project, false); }
  WorkspaceResult step(std::int64_t project, bool undo) const {
    ProjectContext ctx = project_context(actor);
    auto reply = undo_redo_project(ctx, project, undo);
    if (!reply)
      return std::unexpected(std::move(reply.error()));
    return reply::Edited{std::move(*reply)};
  }
  WorkspaceResult operator()(Trace &request) const {
    auto trace =
        lines::trace_output(actor.projects.project_states, request.construction, request.output);
    if (!trace)
      return std::unexpected(std::move(trace.error()));
    return reply::Trace{std::move(*trace)};
  }
  WorkspaceResult operator()(Catalogue &request) const {
    if (!request.system)
      return reply::Catalogue{catalogue::build_catalogue_view(actor.loaded_example)};
    auto loaded = catalogue::check_system_available(
        actor.connection, {actor.loaded_example, actor.published_systems}, *request.system, cancel);
    if (!loaded)
      return std::unexpected(std::move(loaded.error()));
    return reply::Catalogue{catalogue::build_catalogue_view(*loaded)};
  }
};

} // namespace

WorkspaceResult dispatch_workspace_message(WorkspaceActor &actor, WorkspaceRequest &request,
                                           const core::CancelFlag &cancel) {
  return std::visit(Switch{actor, cancel}, request);
}

} // namespace tobrek::app::workspace
