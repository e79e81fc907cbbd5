/*
 * Appends client-sent log entries to app.log in the logs directory, each starting with a local
 * time stamp and the word "client". Line breaks in the text are indented so every entry begins on
 * a fresh line. ClientLog::write refuses text over max_text_bytes and more than max_recent_lines
 * entries within rate_window, checked under the mutex. Before appending it rotates app.log to
 * app.log.1 and app.log.1 to app.log.2 once the entry would reach max_log_bytes.
 */
#include "diag/client_log.hpp"

#include "store/time.hpp"

#include <cstdio>
#include <system_error>

namespace tobrek::app::diag {

namespace fs = std::filesystem;

namespace {

// The length of the line break that starts at `at`, or 0: a carriage return
// and line feed together count as one.
std::size_t line_break_at(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  // A lone "\r" is one break, but "\r\n" is taken as two bytes, so the pair gives one replacement,
  // not two.
  if (c == '\r')
    return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f')
    return 1;
  const std::string_view rest = s.substr(at);
  if (rest.starts_with("\xC2\x85")) // next line
    return 2;
  if (rest.starts_with("\xE2\x80\xA8") || // line separator
      rest.starts_with("\xE2\x80\xA9"))   // paragraph separator
    return 3;
  return 0;
}

std::string replace_line_breaks(std::string_view s, std::string_view with) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (const auto n = line_break_at(s, i)) {
      out += with;
      i += n;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The first `count` characters (Unicode scalars) of UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < s.size(); ++i) {
    // Counts lead bytes, skipping 10xxxxxx continuation bytes, and stops at the lead byte of
    // character count+1: count 2 on "abc" stops at index 2 and gives "ab".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == count)
      break;
  }
  return s.substr(0, i);
}

bool append_line(const fs::path &file, const std::string &entry) {
  std::FILE *f = std::fopen(file.c_str(), "ab");
  if (!f)
    return false;
  // True only when every byte and the newline were written; fclose always runs and its failure
  // also counts.
  bool ok =
      std::fwrite(entry.data(), 1, entry.size(), f) == entry.size() && std::fputc('\n', f) != EOF;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// Moves app.log to app.log.1 and app.log.1 to app.log.2 when the entry would
// take app.log to the size limit.
bool rotate_if_full(const fs::path &logs, std::size_t entry_bytes) {
  const fs::path current = logs / "app.log";
  const fs::path older = logs / "app.log.1";
  std::error_code ec;
  auto size = fs::file_size(current, ec);
  // A missing or unreadable app.log counts as empty, so no rotation is tried.
  if (ec)
    size = 0;
  if (size + entry_bytes < max_log_bytes)
    return true;
  if (fs::exists(older, ec)) {
    // This rename replaces any earlier app.log.2.
    fs::rename(older, logs / "app.log.2", ec);
    if (ec)
      return false;
  }
  if (fs::exists(current, ec)) {
    fs::rename(current, older, ec);
    if (ec)
      return false;
  }
  return true;
}

} // namespace

std::string client_log_entry(std::string_view local_time, std::string_view source,
                             std::string_view text) {
  std::string entry(local_time);
  entry += " client ";
  // The source is cut to max_source_chars with breaks turned into spaces; each break in the text
  // becomes a newline and two spaces, so continuation lines are indented.
  entry += replace_line_breaks(first_chars(source, max_source_chars), " ");
  entry += ' ';
  entry += replace_line_breaks(text, "\n  ");
  return entry;
}

ClientLog::ClientLog(fs::path logs, const store::Clock &clock, Monotonic monotonic)
    : logs_(std::move(logs)), clock_(&clock), monotonic_(std::move(monotonic)) {}

bool ClientLog::write(std::string_view source, std::string_view text) {
  // The time is taken before the size check and before the lock, so the rate window uses the time
  // the call arrived.
  const auto now = monotonic_();
  if (text.size() > max_text_bytes)
    return false;
  std::lock_guard lock(*mutex_);
  // Times are pushed in order, so the oldest is at the front; dropping those outside the window
  // leaves only the count within it.
  while (!recent_.empty() && now - recent_.front() >= rate_window)
    recent_.pop_front();
  if (recent_.size() >= max_recent_lines)
    return false;
  const std::string entry = client_log_entry(
      store::format_local(*clock_, clock_->now(), "%Y-%m-%d %H:%M:%S"), source, text);
  std::error_code ec;
  fs::create_directories(logs_, ec);
  if (ec || !rotate_if_full(logs_, entry.size()) || !append_line(logs_ / "app.log", entry))
    return false;
  // Only entries actually written count toward the rate; refused calls are not recorded.
  recent_.push_back(now);
  return true;
}

} // namespace tobrek::app::diag
