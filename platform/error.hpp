// A failure of the desktop layer as a value: a kind the shell maps to the
// application's error codes, and a text for the log. Nothing is decided on
// the text.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "base/enum_names.hpp"

namespace tobrek::platform {

enum class ErrorKind {
  io,        // a system call on a file, folder, pipe or the kernel failed
  not_found, // no such program, window or folder
  timed_out, // the wait for a program, the browser or a window ran out
  ended,     // the browser or the program ended, or is ending
  refused,   // a request this layer does not carry out (a label in use,
             // malformed input)
  failed,    // the browser, a dialog or a program reported a failure
};
TOBREK_ENUM_NAMES(ErrorKind, "io", "not_found", "timed_out", "ended", "refused", "failed")

struct Error {
  ErrorKind kind = ErrorKind::failed;
  std::string text;
  int os_code = 0; // the errno of an io error, else 0
  bool operator==(const Error &) const = default;
};

std::string_view error_kind_name(ErrorKind kind);

// For test messages and logs: "<kind>: <text>".
inline std::ostream &operator<<(std::ostream &out, const Error &error) {
  return out << error_kind_name(error.kind) << ": " << error.text;
}

} // namespace tobrek::platform
