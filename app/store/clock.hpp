// The program's one clock: the current instant and the local calendar time of
// an instant. Everything that reads the time takes a Clock, so tests can fix it.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>

namespace tobrek::app::store {

class Clock {
public:
  using time_point = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // The local wall-clock time of `t`, with the zone's rules for that date.
  // The default asks the operating system (localtime_r).
  virtual std::tm to_local(std::time_t t) const;
};

// The real clock and the computer's time zone.
const Clock &system_clock();

// A clock that stands still, for tests. With an offset, local time is UTC plus
// that many seconds; without, the computer's zone is used.
class FixedClock : public Clock {
public:
  explicit FixedClock(time_point at, std::optional<long> utc_offset_seconds = std::nullopt)
      : at_(at), offset_(utc_offset_seconds) {}
  time_point now() const override { return at_; }
  std::tm to_local(std::time_t t) const override;
  void set(time_point at) { at_ = at; }
  void advance(std::chrono::nanoseconds by) {
    at_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  }

private:
  time_point at_;
  std::optional<long> offset_;
};

} // namespace tobrek::app::store
