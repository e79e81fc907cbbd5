// The cancel flag shared between whoever asks for long work and the work
// itself: set once by the asker, polled by the worker.
#pragma once

#include <atomic>
#include <memory>

namespace tobrek::core {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// A null flag never cancels, so pure callers need not make one.
inline bool is_cancelled(const CancelFlag &flag) {
  return flag && flag->load(std::memory_order_relaxed);
}

} // namespace tobrek::core
