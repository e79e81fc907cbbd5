/*
 * Turns clock instants into the stored UTC text stamps, reads such stamps back, and formats times
 * for local display. Every formatter first splits an instant into whole seconds and a non-negative
 * nanosecond remainder. It then prints the seconds through gmtime_r for stamps, or through the
 * clock's to_local for display. read_rfc3339 checks each field, the calendar (through
 * calendar_time) and the offset, and yields seconds plus nanoseconds. parse_rfc3339 range-checks
 * that result against the clock, while format_date_time uses the seconds directly, so stamps
 * beyond the nanosecond range still display.
 */
#include "store/time.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "store/clock.hpp"

namespace tobrek::app::store {

namespace {

using namespace std::chrono;

struct Split {
  std::time_t seconds;
  std::int64_t nanos; // 0 .. 999'999'999
};

// Integer division truncates toward zero, so instants before the epoch need a correction. For
// example, -1.5 s gives ns -1'500'000'000, secs -1 and rem -500'000'000, which is corrected to
// secs -2 and rem 500'000'000.
Split split(Clock::time_point t) {
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t rem = ns % 1'000'000'000;
  if (rem < 0) {
    rem += 1'000'000'000;
    --secs;
  }
  return {static_cast<std::time_t>(secs), rem};
}

std::string utc_date_time(std::time_t seconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // gmtime_r counts years from 1900 and months from 0, hence the +1900 and +1.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12 because it indexes the table directly; calendar_time checks the month
  // before it calls this.
  return month == 2 && is_leap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Reads exactly `n` ASCII digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int &out) {
  // Refuses rather than reading past the end when fewer than n characters remain, and leaves out
  // untouched on any failure.
  if (pos + n > s.size())
    return false;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

} // namespace

std::tm Clock::to_local(std::time_t t) const {
  std::tm tm{};
  // The default local time is the process's time zone, as localtime_r reads it.
  localtime_r(&t, &tm);
  return tm;
}

const Clock &system_clock() {
  struct SystemClock final : Clock {
    time_point now() const override { return std::chrono::system_clock::now(); }
  };
  static const SystemClock clock;
  return clock;
}

std::tm FixedClock::to_local(std::time_t t) const {
  if (!offset_)
    return Clock::to_local(t);
  // With an offset, local time is UTC shifted by that many seconds and read with gmtime_r, so the
  // process's zone plays no part. For example, an offset of 3600 shows 08:15 UTC as 09:15.
  std::time_t shifted = t + *offset_;
  std::tm tm{};
  gmtime_r(&shifted, &tm);
  return tm;
}

std::string rfc3339_micros_z(Clock::time_point t) {
  auto [seconds, nanos] = split(t);
  // Dividing by 1000 truncates to microseconds, so 250'000'999 ns prints as ".250000".
  return fmt::format("{}.{:06}Z", utc_date_time(seconds), nanos / 1000);
}

std::string now_rfc3339(const Clock &clock) { return rfc3339_micros_z(clock.now()); }

std::string rfc3339_minimal_offset(Clock::time_point t) {
  auto [seconds, nanos] = split(t);
  std::string fraction;
  // Picks the shortest form that loses nothing: 250'000'000 ns gives ".250", 250'001'000 gives
  // ".250001", 1 ns gives ".000000001", and 0 gives no fraction.
  if (nanos == 0) {
  } else if (nanos % 1'000'000 == 0) {
    fraction = fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1000 == 0) {
    fraction = fmt::format(".{:06}", nanos / 1000);
  } else {
    fraction = fmt::format(".{:09}", nanos);
  }
  return utc_date_time(seconds) + fraction + "+00:00";
}

namespace {

struct Instant {
  std::time_t seconds; // since the epoch, UTC
  std::int64_t nanos;  // 0 .. 999'999'999
};

// The instant a stamp names, in whole seconds: wide enough for any
// four-digit year, unlike a nanosecond clock value (about 1678 to 2262).
std::optional<Instant> read_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // Checks the fixed layout YYYY-MM-DDTHH:MM:SS, with "T" or "t". The size check comes before
  // s[4]..s[17] are read; the first digits call checks its own bounds.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 is allowed here, and timegm normalises it into second 0 of the next minute.
  auto fields = calendar_time(year, month, day, hour, minute, second, true);
  if (!fields)
    return std::nullopt;
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    // The first fraction digit is worth 100'000'000 ns and each later one a tenth of the one
    // before, so ".25" gives 250'000'000. After nine digits scale is 0, so further digits are
    // consumed but add nothing.
    std::int64_t scale = 100'000'000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A dot with no digit after it is refused.
    if (pos == start)
      return std::nullopt;
  }
  // A "Z" or an offset is required; text that ends after the seconds is refused.
  if (pos >= s.size())
    return std::nullopt;
  long offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // The offset must be ±HH:MM with hour at most 23 and minute at most 59; "+05:30" gives 19'800
    // seconds.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 60L + om) * 60L * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size())
    return std::nullopt;
  // timegm reads the fields as UTC, and subtracting the offset turns the local wall time into UTC:
  // 10:00+02:00 becomes 08:00Z.
  return Instant{timegm(&*fields) - offset, nanos};
}

std::string format_local_seconds(const Clock &clock, std::time_t t, const char *pattern) {
  std::tm tm = clock.to_local(t);
  std::array<char, 128> buffer{};
  // strftime returns 0 when the result does not fit in 128 bytes, which leaves the string empty.
  std::size_t n = std::strftime(buffer.data(), buffer.size(), pattern, &tm);
  return std::string(buffer.data(), n);
}

} // namespace

std::optional<Clock::time_point> parse_rfc3339(std::string_view s) {
  auto instant = read_rfc3339(s);
  if (!instant)
    return std::nullopt;
  // Outside the clock's range the conversion would overflow.
  constexpr auto limit = duration_cast<seconds>(Clock::time_point::duration::max()).count() - 1;
  // The limit is the largest whole-second count the duration holds, less one to leave room for the
  // added nanoseconds.
  if (instant->seconds > limit || instant->seconds < -limit)
    return std::nullopt;
  return Clock::time_point(duration_cast<std::chrono::system_clock::duration>(
      seconds(instant->seconds) + nanoseconds(instant->nanos)));
}

std::optional<std::tm> calendar_time(int year, int month, int day, int hour, int minute, int second,
                                     bool allow_leap_second) {
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > (allow_leap_second ? 60 : 59)) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With tm_isdst at -1, mktime works out daylight saving itself if these fields are read as local
  // time.
  tm.tm_isdst = -1;
  return tm;
}

std::string format_local(const Clock &clock, Clock::time_point t, const char *pattern) {
  return format_local_seconds(clock, split(t).seconds, pattern);
}

std::string format_date_time(std::optional<std::string_view> stored, const Clock &clock) {
  if (!stored)
    return {};
  // Skips parse_rfc3339's range check and passes whole seconds on, so a stamp with any four-digit
  // year still displays.
  auto t = read_rfc3339(*stored);
  if (!t)
    return {};
  return format_local_seconds(clock, t->seconds, "%Y-%m-%d %H:%M");
}

} // namespace tobrek::app::store
