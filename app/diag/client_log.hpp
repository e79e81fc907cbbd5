// The page's own failures, appended to "app.log" in the logs folder: each
// entry one line (continuation lines indented under it), rate limited and
// size limited, the file rotated through two older generations, so that a
// page stuck in an error loop can neither fill the disk nor write lines that
// pass for entries of their own.
#pragma once

#include "store/clock.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tobrek::app::diag {

inline constexpr std::size_t max_text_bytes = 4096;
inline constexpr std::size_t max_source_chars = 32;
inline constexpr std::size_t max_recent_lines = 20;
inline constexpr std::chrono::seconds rate_window{60};
inline constexpr std::uintmax_t max_log_bytes = 1'048'576;

// One entry without its final line feed: the local time, "client", the
// source cut to its first 32 characters and the text. A line break of the
// text (line feed, carriage return or any other) becomes a line feed and two
// spaces; one in the source becomes a space, so nothing a caller sends can
// begin a line of its own.
std::string client_log_entry(std::string_view local_time, std::string_view source,
                             std::string_view text);

// The log of one data folder. Calls are serialised from the rate check to
// the end of the write.
class ClientLog {
public:
  using Monotonic = std::function<std::chrono::steady_clock::time_point()>;

  // `clock` gives the local time of the entries; `monotonic` the times the
  // rate limit counts (tests pass their own).
  ClientLog(std::filesystem::path logs, const store::Clock &clock,
            Monotonic monotonic = std::chrono::steady_clock::now);

  // True when the entry was written; false when a limit dropped it or a file
  // operation failed (a failed write does not count towards the limit).
  bool write(std::string_view source, std::string_view text);

  const std::filesystem::path &folder() const { return logs_; }
  const store::Clock &clock() const { return *clock_; }

private:
  std::filesystem::path logs_;
  const store::Clock *clock_;
  Monotonic monotonic_;
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  std::deque<std::chrono::steady_clock::time_point> recent_;
};

} // namespace tobrek::app::diag
