/*
 * Decodes UTF-8 one scalar value at a time on top of utf8_sequence_length, and the counting,
 * prefix, blank and trim helpers all step through text with decode_scalar. A byte that starts no
 * well-formed sequence counts as one character decoded as U+FFFD. U+FFFD lies outside the
 * White_Space table, so such a byte is never trimmed and makes a text non-blank.
 */
#include "base/text.hpp"

#include <array>

#include "base/utf8.hpp"

namespace tobrek::core {

// Needs pos < text.size(). Example: C3 A9 has length 2, so 0xC3 & 0x1F = 0x03, then (0x03 << 6) |
// 0x29 = 0xE9.
DecodedScalar decode_scalar(std::string_view text, std::size_t pos) {
  const std::size_t len = utf8_sequence_length(text, pos);
  // This covers both a bad lead byte and a cut sequence, and each consumes one byte, so every call
  // advances callers by at least one byte.
  if (len == 0) {
    return {0xFFFD, 1};
  }
  const auto lead = static_cast<unsigned char>(text[pos]);
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = lead & lead_mask[len];
  for (std::size_t k = 1; k < len; ++k) {
    value = (value << 6U) | (static_cast<unsigned char>(text[pos + k]) & 0x3FU);
  }
  return {value, len};
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_scalar(text, pos).size) {
    ++count;
  }
  return count;
}

std::string_view first_scalars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) {
    pos += decode_scalar(text, pos).size;
  }
  return text.substr(0, pos);
}

bool is_white_space(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  // Each range is inclusive at both ends and is checked by a linear scan.
  static constexpr std::array<Range, 10> table{{{0x0009, 0x000D},
                                                {0x0020, 0x0020},
                                                {0x0085, 0x0085},
                                                {0x00A0, 0x00A0},
                                                {0x1680, 0x1680},
                                                {0x2000, 0x200A},
                                                {0x2028, 0x2029},
                                                {0x202F, 0x202F},
                                                {0x205F, 0x205F},
                                                {0x3000, 0x3000}}};
  for (const Range &r : table) {
    if (c >= r.lo && c <= r.hi) {
      return true;
    }
  }
  return false;
}

bool is_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar d = decode_scalar(text, pos);
    if (!is_white_space(d.scalar)) {
      return false;
    }
    pos += d.size;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedScalar d = decode_scalar(text, begin);
    if (!is_white_space(d.scalar))
      break;
    begin += d.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last scalar.
    std::size_t start = end - 1;
    // Walks back over at most three continuation bytes, never past begin, to where a sequence of
    // up to four bytes could start.
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    // Example: a text ending in E2 80 AF steps back two bytes and decodes U+202F, whose size of 3
    // ends exactly at end, so it is trimmed. A stray 80 after 'a' steps back to 'a', whose size of
    // 1 falls short of end, so trimming stops.
    const DecodedScalar d = decode_scalar(text, start);
    // Not a well-formed scalar ending here: a non-space byte.
    if (start + d.size != end || !is_white_space(d.scalar))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char &ch : out) {
    if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  return out;
}

} // namespace tobrek::core
