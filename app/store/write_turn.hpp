// How a write of the shared connection waits for its turn. The workspace
// thread runs its transactions one after the other; the engine's own
// timeout tries again less and less often (every 100 ms after the first
// few), can miss every gap between two of them and then fails with
// "database is locked". The shared connection tries every few milliseconds
// instead, for as long as the longest transaction may hold the lock.
#pragma once

namespace tobrek::app::store {

inline constexpr int shared_write_wait_ms = 60000;
inline constexpr int shared_write_retry_ms = 2;

// Whether a write that found the file locked `attempt` times already
// (counted from 0) tries once more.
inline bool shared_write_waits(int attempt) {
  return attempt < shared_write_wait_ms / shared_write_retry_ms;
}

} // namespace tobrek::app::store
