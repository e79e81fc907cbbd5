// UTF-8 checking and the UTF-16 order of texts. Every JSON text the program
// reads is checked here first, and member names of canonical JSON sort by the
// UTF-16 order below.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tobrek::core {

// Where a byte string stops being UTF-8. `length` is the number of bytes of
// the malformed sequence (1 to 3: the longest start of a well-formed sequence,
// at least the lead byte); 0 means the text ends inside a sequence that was
// well-formed so far. Everything below `index` is valid UTF-8.
struct Utf8Fault {
  std::size_t index = 0;
  std::size_t length = 0;

  // "invalid utf-8 sequence of {length} bytes from index {index}", or
  // "incomplete utf-8 byte sequence from index {index}" when length is 0.
  std::string message() const;
};

// Checks the whole text (no overlong forms, no surrogates, nothing above
// U+10FFFF). Returns the first fault, or nothing when the text is UTF-8.
std::optional<Utf8Fault> check_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at text[at], or
// 0 when none does (the same rules as check_utf8).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text with each byte that starts no well-formed sequence replaced by
// U+FFFD, for texts from outside (system messages, names as sent) that
// must still make readable JSON.
std::string to_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (not a surrogate, at most U+10FFFF).
void append_utf8(std::string &out, char32_t code_point);

// True when `a` sorts before `b` as sequences of UTF-16 code units, a code
// point above U+FFFF counting as its two surrogates; a proper prefix sorts
// first. This equals byte order except where a code point above U+FFFF meets
// one from U+E000 to U+FFFF. Bytes that are not UTF-8 compare as themselves.
bool compare_utf16(std::string_view a, std::string_view b);

} // namespace tobrek::core
