/*
 * Walks UTF-8 text one character (scalar value) at a time for the validation checks. decode_at
 * reads one character and always advances at least one byte, so every loop over text ends and each
 * malformed byte counts as one U+FFFD. Counting, prefix cutting and the blank test all step
 * through text with it, while ascii_lower works on bytes alone.
 */
#include "validate/text_rules.hpp"

#include <array>
#include <cstdint>

namespace tobrek::core::validate {
namespace {

struct Decoded {
  char32_t scalar;  // U+FFFD for a malformed sequence
  std::size_t size; // bytes consumed, at least 1
};

bool is_continuation(unsigned char b) { return (b & 0xC0U) == 0x80U; }

// Decodes one character at `pos`. Overlong forms, surrogates and values above
// U+10FFFF are malformed and consume a single byte.
Decoded decode_at(std::string_view text, std::size_t pos) {
  constexpr char32_t bad = 0xFFFD;
  // Precondition: pos < text.size(), which every caller's loop keeps.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80U) {
    return {b0, 1};
  }
  std::size_t len = 0;
  char32_t value = 0;
  char32_t min = 0;
  // The lead byte's high bits fix the length and its low bits start the value: C3 A9 gives len 2,
  // value 0x03, then (0x03 << 6) | 0x29 = 0xE9, which passes the 0x80 minimum.
  if ((b0 & 0xE0U) == 0xC0U) {
    len = 2, value = b0 & 0x1FU, min = 0x80;
  } else if ((b0 & 0xF0U) == 0xE0U) {
    len = 3, value = b0 & 0x0FU, min = 0x800;
  } else if ((b0 & 0xF8U) == 0xF0U) {
    len = 4, value = b0 & 0x07U, min = 0x10000;
  } else {
    return {bad, 1};
  }
  if (text.size() - pos < len) {
    return {bad, 1};
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if (!is_continuation(b)) {
      return {bad, 1};
    }
    value = (value << 6U) | (b & 0x3FU);
  }
  // E.g. C0 80 yields 0, below min 0x80, so only C0 is consumed; the lone 80 then fails every
  // lead-byte test, giving two U+FFFD.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {bad, 1};
  }
  return {value, len};
}

} // namespace

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).size) {
    ++count;
  }
  return count;
}

// Never splits a character that decodes well; an n beyond the character count returns all of text.
std::string_view first_scalars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) {
    pos += decode_at(text, pos).size;
  }
  return text.substr(0, pos);
}

bool is_white_space(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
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

// Empty text is blank; a malformed byte decodes to U+FFFD, which is in no range of the table, so
// it makes the text non-blank.
bool is_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!is_white_space(d.scalar)) {
      return false;
    }
    pos += d.size;
  }
  return true;
}

// Only bytes A to Z change; every byte of a multibyte UTF-8 sequence is 0x80 or above, so UTF-8
// input stays valid.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char &ch : out) {
    if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  return out;
}

} // namespace tobrek::core::validate
