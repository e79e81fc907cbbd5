#include "validate/text_rules.hpp"

#include "json/utf8.hpp"

#include <array>

namespace tobrek::core::validate {
namespace {

struct Decoded {
  char32_t scalar;  // U+FFFD for a malformed sequence
  std::size_t size; // bytes consumed, at least 1
};

// Decodes one character at `pos` with the program's one UTF-8 rule set; a
// malformed sequence consumes a single byte.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const std::size_t len = json::utf8_sequence_length(text, pos);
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

} // namespace

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).size) {
    ++count;
  }
  return count;
}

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
