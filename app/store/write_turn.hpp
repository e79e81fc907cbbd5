// How a write of the shared connection waits for its turn. The workspace
// thread runs its transactions one after the other; the engine's own
// timeout tries again less and less often (every 100 ms after the first
// few), can miss every gap between two of them and then fails with
// "database is locked". The shared connection tries every few milliseconds
// instead, and gives up after the same five seconds as the engine would:
// its writes run on the main thread, where every inline command waits
// behind them.
#pragma once

#include <chrono>

namespace tobrek::app::store {

inline constexpr std::chrono::milliseconds shared_write_wait{5000};
inline constexpr std::chrono::milliseconds shared_write_retry{2};

// Whether a write that first found the file locked at `first_try` tries
// once more at `now`.
inline bool shared_write_waits(std::chrono::steady_clock::time_point first_try,
                               std::chrono::steady_clock::time_point now) {
  return now - first_try < shared_write_wait;
}

} // namespace tobrek::app::store
