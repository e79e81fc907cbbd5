/*
 * Implements the workspace channel over one shared ChannelState: every sender counts itself in it
 * under its mutex, send appends to the deque while the receiver is alive, and receive blocks on
 * the condition variable until a message arrives or the sender count reaches zero. Closing the
 * receiver swaps the queue out under the lock and destroys it afterwards. The optimiser registry
 * helpers share nothing with the channel: a per-project map of cancel flags behind one mutex, and
 * a counted set of optimiser places behind another.
 */
#include "workspace/channel.hpp"

#include <condition_variable>
#include <deque>

namespace tobrek::app::workspace {

namespace detail {

// senders counts live WorkspaceSender objects bound to this state, including the clones inside
// queued messages; receiver_alive turns false once and stays false.
struct ChannelState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WorkspaceMessage> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

} // namespace detail

void unregister_running_job(OptimizeRegistry &registry, std::int64_t project,
                            const CancelFlag &flag) {
  std::lock_guard lock(registry.mutex);
  const auto it = registry.optimize_flags.find(project);
  if (it != registry.optimize_flags.end() && it->second == flag)
    registry.optimize_flags.erase(it);
}

bool acquire_optimizer_slot(OptimizeRegistry &registry, const CancelFlag &flag) {
  std::unique_lock lock(registry.slots_mutex);
  // The flag is set without a notification: look at it now and then.
  while (true) {
    // The cancel flag is checked before capacity, so a cancelled waiter returns false even when a
    // place is free.
    if (flag && flag->load(std::memory_order_relaxed))
      return false;
    if (registry.running < max_running_optimizers)
      break;
    // The timed wait bounds how late a cancelled waiter notices its flag to about 20 ms; a freed
    // place wakes a waiter sooner through notify_one.
    registry.slot_freed.wait_for(lock, std::chrono::milliseconds(20));
  }
  ++registry.running;
  return true;
}

void release_optimizer_slot(OptimizeRegistry &registry) {
  {
    std::lock_guard lock(registry.slots_mutex);
    --registry.running;
  }
  registry.slot_freed.notify_one();
}

void cancel_every_optimization(OptimizeRegistry &registry) {
  std::lock_guard lock(registry.mutex);
  // Flags are only set; the entries stay in the map.
  for (const auto &[project, flag] : registry.optimize_flags)
    if (flag)
      flag->store(true, std::memory_order_relaxed);
}

WorkspaceSender::WorkspaceSender(std::shared_ptr<detail::ChannelState> state)
    : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

WorkspaceSender::WorkspaceSender(const WorkspaceSender &other) : state_(other.state_) {
  // A default or moved-from sender has no state and adds nothing to the count.
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

WorkspaceSender &WorkspaceSender::operator=(const WorkspaceSender &other) {
  if (this != &other) {
    WorkspaceSender copy(other);
    release();
    state_ = std::move(copy.state_);
  }
  return *this;
}

WorkspaceSender &WorkspaceSender::operator=(WorkspaceSender &&other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

WorkspaceSender::~WorkspaceSender() { release(); }

void WorkspaceSender::release() {
  if (!state_)
    return;
  // state_ is moved out first, so a second release finds null and does nothing, while the local
  // copy keeps the state alive through the notify below.
  auto state = std::move(state_);
  bool last = false;
  {
    std::lock_guard lock(state->mutex);
    last = --state->senders == 0;
  }
  // Waking the receiver once the last sender leaves lets a receive blocked on an empty queue see
  // senders == 0 and return none.
  if (last)
    state->wake.notify_all();
}

bool WorkspaceSender::send(WorkspaceMessage message) const {
  if (!state_)
    return false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_alive) {
      state_->queue.push_back(std::move(message));
      state_->wake.notify_one();
      return true;
    }
  }
  // The message (and the sender clone it carries) goes here, outside the
  // lock that its own destruction takes.
  return false;
}

WorkspaceReceiver &WorkspaceReceiver::operator=(WorkspaceReceiver &&other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

WorkspaceReceiver::~WorkspaceReceiver() { close(); }

void WorkspaceReceiver::close() {
  if (!state_)
    return;
  auto state = std::move(state_);
  std::deque<WorkspaceMessage> dropped;
  {
    std::lock_guard lock(state->mutex);
    state->receiver_alive = false;
    // The queue is swapped out under the lock and destroyed after it: destroying a message
    // releases its sender clone, and release locks this same non-recursive mutex.
    dropped.swap(state->queue);
  }
  // Dropping them closes their reply channels: each waiting caller hears
  // "workspace stopped".
  dropped.clear();
}

std::optional<WorkspaceMessage> WorkspaceReceiver::receive() {
  if (!state_)
    return std::nullopt;
  std::unique_lock lock(state_->mutex);
  state_->wake.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
  // Reached only when no sender remains and nothing is queued; queued messages are still handed
  // out first.
  if (state_->queue.empty())
    return std::nullopt;
  WorkspaceMessage message = std::move(state_->queue.front());
  state_->queue.pop_front();
  return message;
}

ChannelPair make_workspace_channel() {
  auto state = std::make_shared<detail::ChannelState>();
  // The sender's constructor raises the count to one, so the channel starts open.
  WorkspaceReceiver receiver(state);
  WorkspaceSender sender(std::move(state));
  return ChannelPair{std::move(sender), std::move(receiver)};
}

} // namespace tobrek::app::workspace
