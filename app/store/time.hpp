// Stored time stamps and their display. Rows store UTC text; screens show
// local time. The two UTC forms below must never be mixed within one column,
// because lists sort by the text.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "store/clock.hpp"

namespace tobrek::app::store {

// The stamp of rows written by handlers: UTC, six fraction digits, "Z"
// (2025-03-01T08:15:30.250000Z).
std::string now_rfc3339(const Clock &clock = system_clock());
std::string rfc3339_micros_z(Clock::time_point t);

// The stamp of key-value rows: UTC with the offset "+00:00" and the fraction
// only as long as needed: none, 3, 6 or 9 digits
// (2025-03-01T08:15:30.250+00:00, 2025-03-01T08:15:30+00:00).
std::string rfc3339_minimal_offset(Clock::time_point t);

// Reads an RFC 3339 date-time with any offset; nothing for text that does not
// read or names an instant outside the clock's range.
std::optional<Clock::time_point> parse_rfc3339(std::string_view text);

// Local "%Y-%m-%d %H:%M" of a stored time; empty for absent or unreadable text.
std::string format_date_time(std::optional<std::string_view> stored,
                             const Clock &clock = system_clock());

// Calendar fields as a std::tm (tm_isdst -1), when they name a real date and
// time of day; second 60 only where a leap second is allowed.
std::optional<std::tm> calendar_time(int year, int month, int day, int hour, int minute, int second,
                                     bool allow_leap_second = false);

// strftime of the local time of `t`.
std::string format_local(const Clock &clock, Clock::time_point t, const char *pattern);

} // namespace tobrek::app::store
