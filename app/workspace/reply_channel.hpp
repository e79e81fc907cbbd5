// The one-slot channel on which a workspace request gets its single answer.
// The waiting side either blocks (wait) or leaves a completion callback
// (on_reply), so a pending request needs no thread of its own. A sender that
// goes away without sending closes the channel, and the waiting side then
// gets "workspace stopped": no request can hang on a thread that is gone.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "workspace/reply.hpp"

namespace tobrek::app::workspace {

inline constexpr std::string_view workspace_stopped_message = "workspace stopped";

using ReplyCallback = std::function<void(WorkspaceResult)>;

namespace detail {
struct ReplySlot;
}

// The sending end: sends at most one result. Dropping it unsent closes the
// channel.
class ReplySender {
public:
  ReplySender() = default;
  explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender &&) noexcept = default;
  ReplySender &operator=(ReplySender &&other) noexcept;
  ReplySender(const ReplySender &) = delete;
  ReplySender &operator=(const ReplySender &) = delete;
  ~ReplySender();

  // Delivers the result; a callback left by the waiting side runs here, on
  // the sending thread. Nothing happens when the waiting side has gone.
  void send(WorkspaceResult result);
  bool is_open() const { return slot_ != nullptr; }

private:
  void close();
  std::shared_ptr<detail::ReplySlot> slot_;
};

// The receiving end: take the result once, by waiting or by callback.
class ReplyReceiver {
public:
  ReplyReceiver() = default;
  explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplyReceiver(ReplyReceiver &&) noexcept = default;
  ReplyReceiver &operator=(ReplyReceiver &&) noexcept = default;
  ReplyReceiver(const ReplyReceiver &) = delete;
  ReplyReceiver &operator=(const ReplyReceiver &) = delete;
  ~ReplyReceiver();

  // Blocks until the result arrives or the channel closes unsent
  // ("workspace stopped").
  WorkspaceResult wait();
  // Runs `callback` exactly once with the result: at once on this thread if
  // it is already there (or the channel closed), else later on the thread
  // that settles the channel. Consumes the receiver.
  void on_reply(ReplyCallback callback);

private:
  std::shared_ptr<detail::ReplySlot> slot_;
};

std::pair<ReplySender, ReplyReceiver> make_reply_channel();

// The result of a channel closed without an answer.
WorkspaceResult workspace_stopped();

} // namespace tobrek::app::workspace
