// Character-level rules that the catalogue's name checks share: counting
// Unicode scalar values, the White_Space property and ASCII-only case folding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrek::core::validate {

// Number of Unicode scalar values in UTF-8 text. A byte that does not start a
// well-formed sequence counts as one, so malformed text still gets a length.
std::size_t count_scalars(std::string_view text);

// The first `n` scalar values of the text (all of it when shorter), cut on a
// character boundary.
std::string_view first_scalars(std::string_view text, std::size_t n);

// The Unicode White_Space property (a fixed table: it has not changed since
// Unicode 6.3).
bool is_white_space(char32_t c);

// True for the empty text and for a text made only of White_Space characters.
bool is_blank(std::string_view text);

// Lowers A to Z only; every other byte, non-ASCII included, is kept.
std::string ascii_lower(std::string_view text);

} // namespace tobrek::core::validate
