// The workspace channel: an unbounded first-in-first-out queue of messages
// with any number of senders and the one receiver held by the workspace
// thread, and what travels on it. Queuing never waits; it fails only when the
// receiver is gone. The receiver learns that the channel has closed once
// every sender, including the clones carried by queued messages, is gone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/cancel.hpp"
#include "opt/job.hpp"
#include "opt/plan.hpp"
#include "workspace/reply_channel.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::workspace {

using core::CancelFlag;

// How many optimisers may run at once; a later run waits for one to end.
inline constexpr std::size_t max_running_optimizers = 2;

// The cancel flags of the requests that a later request may supersede, behind
// one lock. A slot keeps its flag after its request has finished, until a
// later request replaces it.
struct OptimizeRegistry {
  std::mutex mutex;
  std::unordered_map<std::int64_t, CancelFlag> optimize_flags;
  CancelFlag open_flag;
  CancelFlag rounding_flag;
  CancelFlag validate_flag;

  // The optimiser the runs call: optimize_job unless a test puts another
  // here before any request is sent.
  std::function<std::expected<opt::Plan, std::vector<opt::OptIssue>>(const opt::Job &,
                                                                     const CancelFlag &)>
      optimizer;

  // The running optimisers, under a lock of their own.
  std::mutex slots_mutex;
  std::condition_variable slot_freed;
  std::size_t running = 0;
};

// Removes the project's running-optimisation entry, but only while it still
// holds `flag` itself, so the entry of a later run stays.
void unregister_running_job(OptimizeRegistry &registry, std::int64_t project,
                            const CancelFlag &flag);

// Waits until fewer than max_running_optimizers run and takes a place; false,
// with no place taken, once `flag` is set while waiting.
bool acquire_optimizer_slot(OptimizeRegistry &registry, const CancelFlag &flag);
void release_optimizer_slot(OptimizeRegistry &registry);

// Sets the flag of every registered optimisation: the program is ending.
void cancel_every_optimization(OptimizeRegistry &registry);

namespace detail {
struct ChannelState;
}

struct WorkspaceMessage;
struct ChannelPair;
ChannelPair make_workspace_channel();

class WorkspaceSender {
public:
  WorkspaceSender() = default;
  WorkspaceSender(const WorkspaceSender &other);
  WorkspaceSender &operator=(const WorkspaceSender &other);
  WorkspaceSender(WorkspaceSender &&other) noexcept : state_(std::move(other.state_)) {}
  WorkspaceSender &operator=(WorkspaceSender &&other) noexcept;
  ~WorkspaceSender();

  // Queues the message; false (and the message dropped, which closes its
  // reply channel) when the receiver is gone.
  bool send(WorkspaceMessage message) const;
  bool valid() const { return state_ != nullptr; }

private:
  friend struct ChannelPair;
  friend ChannelPair make_workspace_channel();
  explicit WorkspaceSender(std::shared_ptr<detail::ChannelState> state);
  void release();
  std::shared_ptr<detail::ChannelState> state_;
};

class WorkspaceReceiver {
public:
  WorkspaceReceiver() = default;
  WorkspaceReceiver(WorkspaceReceiver &&) noexcept = default;
  WorkspaceReceiver &operator=(WorkspaceReceiver &&other) noexcept;
  WorkspaceReceiver(const WorkspaceReceiver &) = delete;
  WorkspaceReceiver &operator=(const WorkspaceReceiver &) = delete;
  // Drops whatever is still queued and refuses later sends.
  ~WorkspaceReceiver();

  // The next message in queue order; none once the channel is closed and
  // empty.
  std::optional<WorkspaceMessage> receive();

private:
  friend ChannelPair make_workspace_channel();
  explicit WorkspaceReceiver(std::shared_ptr<detail::ChannelState> state)
      : state_(std::move(state)) {}
  void close();
  std::shared_ptr<detail::ChannelState> state_;
};

// What one request puts on the workspace channel.
struct WorkspaceMessage {
  ReplySender reply;
  // Lets work started by this message queue follow-up messages.
  WorkspaceSender sender;
  WorkspaceRequest request;
  CancelFlag cancel;
  std::shared_ptr<OptimizeRegistry> registry;
};

struct ChannelPair {
  WorkspaceSender sender;
  WorkspaceReceiver receiver;
};

ChannelPair make_workspace_channel();

} // namespace tobrek::app::workspace
