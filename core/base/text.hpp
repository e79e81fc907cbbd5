// Character-level helpers over UTF-8 text: decoding one scalar value,
// counting them, the White_Space property, trimming it, and ASCII-only case
// folding. A byte that starts no well-formed sequence stands for itself as one
// non-space character, so malformed text still gets a length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrek::core {

struct DecodedScalar {
  char32_t scalar;  // U+FFFD for a malformed sequence
  std::size_t size; // bytes consumed, at least 1
};

// Decodes the character at `pos` (below text.size()) with the program's one
// UTF-8 rule set; a malformed sequence consumes a single byte.
DecodedScalar decode_scalar(std::string_view text, std::size_t pos);

// Number of Unicode scalar values in UTF-8 text.
std::size_t count_scalars(std::string_view text);

// The first `n` scalar values of the text (all of it when shorter), cut on a
// character boundary.
std::string_view first_scalars(std::string_view text, std::size_t n);

// The Unicode White_Space property (a fixed table: it has not changed since
// Unicode 6.3).
bool is_white_space(char32_t c);

// True for the empty text and for a text made only of White_Space characters.
bool is_blank(std::string_view text);

// The text without the White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Lowers A to Z only; every other byte, non-ASCII included, is kept.
std::string ascii_lower(std::string_view text);

} // namespace tobrek::core
