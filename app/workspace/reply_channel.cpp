/*
 * Implements the one-answer channel as a ReplySlot shared by both ends and guarded by its mutex.
 * The sender settles the slot once, either with send or, when closed by destruction or
 * move-assignment, with workspace stopped. settle then hands the result to a callback left by the
 * receiver, or stores it and wakes a waiter, or drops it when the receiver is gone. The receiver
 * either waits on the condition variable or registers a callback. Each end moves its slot pointer
 * out when it acts, so it acts at most once.
 */
#include "workspace/reply_channel.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/tasks.hpp"

namespace tobrek::app::workspace {

namespace detail {

// callback is set only while the slot is unsettled; result is filled only by a settle that finds
// no callback.
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<WorkspaceResult> result;
  ReplyCallback callback;
  bool settled = false; // a result was sent or the sender went away
  // Set when the receiver has taken the result or been destroyed; a later settle then discards its
  // result.
  bool receiver_gone = false;
};

} // namespace detail

WorkspaceResult workspace_stopped() {
  return std::unexpected(store::AppError::other(std::string(workspace_stopped_message)));
}

namespace {

// Settles the slot once; runs a waiting callback outside the lock.
void settle(detail::ReplySlot &slot, WorkspaceResult result) {
  ReplyCallback callback;
  {
    std::lock_guard lock(slot.mutex);
    // Only the first settle counts; any later one returns without touching the slot.
    if (slot.settled)
      return;
    slot.settled = true;
    if (slot.receiver_gone)
      return;
    if (slot.callback)
      callback = std::move(slot.callback);
    else
      slot.result = std::move(result);
  }
  if (callback) {
    // A callback that throws must not take the sending thread (the
    // workspace thread) down with it.
    platform::run_guarded("a workspace answer", [&] { callback(std::move(result)); });
  } else {
    // The notification comes after unlocking; the waiter rechecks settled under the lock, so no
    // wake-up is lost.
    slot.ready.notify_all();
  }
}

} // namespace

ReplySender &ReplySender::operator=(ReplySender &&other) noexcept {
  if (this != &other) {
    close();
    // The old slot is closed first, so its receiver gets workspace stopped instead of waiting
    // forever.
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ReplySender::~ReplySender() { close(); }

void ReplySender::send(WorkspaceResult result) {
  if (!slot_)
    return;
  // Moving the slot out leaves this sender closed, so its destructor settles nothing more.
  auto slot = std::move(slot_);
  settle(*slot, std::move(result));
}

void ReplySender::close() {
  if (!slot_)
    return;
  auto slot = std::move(slot_);
  settle(*slot, workspace_stopped());
}

ReplyReceiver::~ReplyReceiver() {
  if (!slot_)
    return;
  std::lock_guard lock(slot_->mutex);
  slot_->receiver_gone = true;
  // A stored result is freed now instead of living until the sender drops the slot.
  slot_->result.reset();
}

WorkspaceResult ReplyReceiver::wait() {
  if (!slot_)
    return workspace_stopped();
  auto slot = std::move(slot_);
  std::unique_lock lock(slot->mutex);
  // The slot was moved out, so a second wait on this receiver returns workspace stopped at once.
  slot->ready.wait(lock, [&] { return slot->settled; });
  slot->receiver_gone = true;
  // Settled with no result means the sender closed without sending.
  if (!slot->result)
    return workspace_stopped();
  return std::move(*slot->result);
}

void ReplyReceiver::on_reply(ReplyCallback callback) {
  if (!slot_) {
    callback(workspace_stopped());
    return;
  }
  auto slot = std::move(slot_);
  std::optional<WorkspaceResult> ready;
  {
    std::lock_guard lock(slot->mutex);
    // Not settled yet: the callback is stored and runs later on the thread that settles the slot.
    if (!slot->settled) {
      slot->callback = std::move(callback);
      return;
    }
    slot->receiver_gone = true;
    ready = slot->result ? std::move(slot->result) : std::optional(workspace_stopped());
  }
  // The callback runs outside the lock, so it never holds the slot's mutex.
  callback(std::move(*ready));
}

std::pair<ReplySender, ReplyReceiver> make_reply_channel() {
  // Both ends share this one slot, which lives until the last end lets go of it.
  auto slot = std::make_shared<detail::ReplySlot>();
  return {ReplySender(slot), ReplyReceiver(slot)};
}

} // namespace tobrek::app::workspace
