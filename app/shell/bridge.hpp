// The bridge from command tasks to the workspace thread: it starts the
// thread, gives every request a fresh cancel flag, lets a new request cancel
// the earlier one it supersedes before the new one is queued, and brings the
// single answer back. A pending request holds no thread: its answer is
// delivered to a completion callback, so any number of calls may wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "store/clock.hpp"
#include "store/error.hpp"
#include "workspace/actor.hpp"
#include "workspace/channel.hpp"
#include "workspace/reply_channel.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::shell {

// Set by the workspace thread as its very last act. The thread is never
// joined, so whoever ends the process waits on this first: a thread still
// closing its database while the process tears down its statics crashes.
class WorkspaceFinished {
public:
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }
  // Whether the thread ended within `limit`.
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return finished_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

// The managed state "ws" of the workspace commands; every command uses the
// same handle, which lives as long as the process.
struct WorkspaceHandle {
  workspace::WorkspaceSender sender;
  std::shared_ptr<workspace::OptimizeRegistry> registry;
  // What the thread noted at start-up, for the diagnostics.
  std::shared_ptr<workspace::WorkspaceNotes> notes;
  std::shared_ptr<WorkspaceFinished> finished = std::make_shared<WorkspaceFinished>();
};

struct WorkspaceStart {
  std::filesystem::path workspace_file;
  // The built-in example catalogue unless a caller gives another document.
  std::string_view example_json;
  const store::Clock *clock = &store::system_clock();
  // Called on the thread as its last act, once its connection is closed.
  std::function<void()> on_exit;
};

// Starts the thread named "workspace" on the file and returns its handle.
// A thread that cannot be started is an error, so start-up can stop with a
// clear message rather than run on with a workspace that answers nothing.
std::expected<WorkspaceHandle, store::AppError> spawn_workspace_thread(WorkspaceStart start);

// The two halves of spawn_workspace_thread, for callers that queue requests
// before the thread runs (the order of the queue is then fully theirs).
struct UnstartedWorkspace {
  WorkspaceHandle handle;
  workspace::WorkspaceReceiver receiver;
};
UnstartedWorkspace make_workspace_handle();
std::expected<void, store::AppError> start_workspace_thread(workspace::WorkspaceReceiver receiver,
                                                            const WorkspaceHandle &handle,
                                                            WorkspaceStart start);

// The cancel rule of a request of `kind` (about `project` for an
// optimisation or its cancel): stores `flag` where the rule keeps it and sets
// the flag it supersedes. The caller holds the registry lock.
void apply_cancel_rule(workspace::OptimizeRegistry &registry, workspace::RequestKind kind,
                       std::optional<std::int64_t> project, const core::CancelFlag &flag);

// Applies the request's cancel rule and queues it, both under the registry
// lock, so the queue's order is the order of the registry changes. Never
// waits but for that lock.
workspace::ReplyReceiver send_workspace_request(const WorkspaceHandle &handle,
                                                workspace::WorkspaceRequest request);

// Blocks the calling thread until the answer (or "workspace stopped").
workspace::WorkspaceResult wait_workspace_reply(workspace::ReplyReceiver receiver);

// Sends the request; `done` runs once with the answer, on the thread that
// settles it (the workspace thread, or this one when the workspace is gone),
// so it must only hand the answer on.
void call_workspace(const WorkspaceHandle &handle, workspace::WorkspaceRequest request,
                    workspace::ReplyCallback done);

} // namespace tobrek::app::shell
