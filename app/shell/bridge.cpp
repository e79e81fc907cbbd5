/*
 * Connects callers to the workspace thread. make_workspace_handle builds the channel plus a shared
 * registry, notes and finished marker. start_workspace_thread runs the actor on a detached thread,
 * and spawn_workspace_thread does both steps. Each request gets a fresh cancel flag, and
 * send_workspace_request applies the cancel rule and queues the message while holding the registry
 * mutex, so registry changes and queue order always agree. Answers come back on a reply channel,
 * either waited on or handed to a callback.
 */
#include "shell/bridge.hpp"

#include <system_error>
#include <thread>

#include "catalog/example_system.hpp"
#include "platform/tasks.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

using workspace::RequestKind;

namespace {

// Sets a superseded flag (once the registry has let go of it).
void cancel(core::CancelFlag flag) {
  // A null flag means the slot was empty because no earlier request of that kind is tracked, so
  // there is nothing to set.
  if (flag)
    flag->store(true, std::memory_order_relaxed);
}

} // namespace

// Each slot keeps the flag of the latest request of its kind. std::exchange stores the new flag
// and hands back the old one to cancel, so a second open sets the first open's flag.
void apply_cancel_rule(workspace::OptimizeRegistry &registry, RequestKind kind,
                       std::optional<std::int64_t> project, const core::CancelFlag &flag) {
  switch (kind) {
  case RequestKind::ws_open_project:
    cancel(std::exchange(registry.open_flag, flag));
    break;
  case RequestKind::ws_set_rounding:
    // A rounding change clears the open slot as well as cancelling it, so a later open finds null
    // there and cancels nothing.
    cancel(std::exchange(registry.open_flag, nullptr));
    cancel(std::exchange(registry.rounding_flag, flag));
    break;
  case RequestKind::ws_cut_optimize: {
    // A request without a project is filed under 0. operator[] inserts a null entry when there is
    // none, so the exchange returns null and nothing is cancelled.
    const std::int64_t id = project.value_or(0);
    cancel(std::exchange(registry.optimize_flags[id], flag));
    break;
  }
  case RequestKind::ws_cut_cancel:
    // The server starts a window's calls in the order the page made them,
    // so a cancel sent after its optimisation finds that run here, and a
    // cancel that finds nothing has nothing to stop.
    if (auto node = registry.optimize_flags.extract(project.value_or(0)))
      cancel(std::move(node.mapped()));
    break;
  case RequestKind::catalogue_validate:
    cancel(std::exchange(registry.validate_flag, flag));
    break;
  // Other kinds, such as reads, cancel nothing and store no flag, though their message still
  // carries its fresh flag.
  default:
    break;
  }
}

UnstartedWorkspace make_workspace_handle() {
  auto channel = workspace::make_workspace_channel();
  // The receiver is returned apart from the handle so requests can be queued before any thread
  // reads them.
  return UnstartedWorkspace{WorkspaceHandle{std::move(channel.sender),
                                            std::make_shared<workspace::OptimizeRegistry>(),
                                            std::make_shared<workspace::WorkspaceNotes>(),
                                            std::make_shared<WorkspaceFinished>()},
                            std::move(channel.receiver)};
}

std::expected<void, store::AppError> start_workspace_thread(workspace::WorkspaceReceiver receiver,
                                                            const WorkspaceHandle &handle,
                                                            WorkspaceStart start) {
  // An empty example_json selects the built-in example catalogue. The notes pointer is shared, so
  // the handle sees what the thread records.
  workspace::ActorInput input{
      .workspace_file = std::move(start.workspace_file),
      .example_json =
          start.example_json.empty() ? core::catalog::example_system_json() : start.example_json,
      .clock = start.clock,
      .notes = handle.notes,
  };
  try {
    // Never joined: it ends by itself once every sender is gone.
    std::thread([receiver = std::move(receiver), input = std::move(input),
                 on_exit = std::move(start.on_exit), finished = handle.finished]() mutable {
      platform::begin_thread("workspace");
      platform::run_guarded("the workspace thread", [&] {
        workspace::workspace_actor_main(std::move(receiver), std::move(input));
      });
      // on_exit runs before finish(), so whoever waits on WorkspaceFinished also knows on_exit has
      // returned.
      if (on_exit)
        on_exit();
      finished->finish();
    }).detach();
  } catch (const std::system_error &e) {
    // std::thread throws system_error when no thread can be created, and this turns that into an
    // AppError value.
    return std::unexpected(
        store::AppError::other(std::string("the workspace thread could not start: ") + e.what()));
  }
  return {};
}

std::expected<WorkspaceHandle, store::AppError> spawn_workspace_thread(WorkspaceStart start) {
  auto unstarted = make_workspace_handle();
  TOBREK_TRY(
      start_workspace_thread(std::move(unstarted.receiver), unstarted.handle, std::move(start)));
  return std::move(unstarted.handle);
}

workspace::ReplyReceiver send_workspace_request(const WorkspaceHandle &handle,
                                                workspace::WorkspaceRequest request) {
  // The flag and reply channel are made before locking, so only the registry update and the send
  // run under the mutex.
  auto flag = core::make_cancel_flag();
  auto [reply, receiver] = workspace::make_reply_channel();
  const RequestKind kind = workspace::request_kind(request);
  const auto project = workspace::cancel_rule_project(request);
  {
    // Holding the mutex across both steps means two concurrent senders cannot interleave:
    // whichever updates the registry first is also queued first.
    std::lock_guard lock(handle.registry->mutex);
    apply_cancel_rule(*handle.registry, kind, project, flag);
    // A refused send drops the message, whose reply channel then closes:
    // the caller hears "workspace stopped".
    handle.sender.send(workspace::WorkspaceMessage{
        std::move(reply), handle.sender, std::move(request), std::move(flag), handle.registry});
  }
  return std::move(receiver);
}

workspace::WorkspaceResult wait_workspace_reply(workspace::ReplyReceiver receiver) {
  return receiver.wait();
}

void call_workspace(const WorkspaceHandle &handle, workspace::WorkspaceRequest request,
                    workspace::ReplyCallback done) {
  // The receiver is a temporary: on_reply takes the callback and this returns without waiting.
  send_workspace_request(handle, std::move(request)).on_reply(std::move(done));
}

} // namespace tobrek::app::shell
