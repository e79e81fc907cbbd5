#include "base/utf8.hpp"

#include <fmt/format.h>

namespace tobrek::core {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The accepted range of the second byte for each lead byte: this is where
// overlong forms, surrogates and values above U+10FFFF are excluded.
struct SecondRange {
  unsigned char low;
  unsigned char high;
};

SecondRange second_range(unsigned char lead) {
  switch (lead) {
  case 0xE0:
    return {0xA0, 0xBF};
  case 0xED:
    return {0x80, 0x9F};
  case 0xF0:
    return {0x90, 0xBF};
  case 0xF4:
    return {0x80, 0x8F};
  default:
    return {0x80, 0xBF};
  }
}

// Number of bytes a lead byte announces, or 0 for a byte that starts nothing.
std::size_t announced_length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

// Reads the sequence at `at`. Returns its length when well-formed; otherwise
// sets `good` to the count of bytes that were a well-formed start (>= 1), or
// 0 when the text ended while the sequence was still well-formed.
std::size_t scan(std::string_view text, std::size_t at, std::size_t &good) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t want = announced_length(lead);
  if (want == 0) {
    good = 1;
    return 0;
  }
  for (std::size_t i = 1; i < want; ++i) {
    if (at + i >= text.size()) {
      good = 0;
      return 0;
    }
    const auto b = static_cast<unsigned char>(text[at + i]);
    const bool ok =
        i == 1 ? (b >= second_range(lead).low && b <= second_range(lead).high) : is_continuation(b);
    if (!ok) {
      good = i;
      return 0;
    }
  }
  return want;
}

// Decodes the code point at `at` and advances; bytes that are not UTF-8 come
// out as themselves, one at a time.
char32_t next_code_point(std::string_view s, std::size_t &at) {
  std::size_t good = 0;
  const std::size_t n = scan(s, at, good);
  const auto lead = static_cast<unsigned char>(s[at]);
  if (n <= 1) {
    ++at;
    return lead;
  }
  char32_t cp = lead & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  }
  at += n;
  return cp;
}

// A key that orders code points as their UTF-16 units order them: BMP below
// the surrogates, then everything above U+FFFF (led by a high surrogate),
// then U+E000..U+FFFF.
std::uint32_t utf16_rank(char32_t cp) {
  if (cp < 0xD800) {
    return cp;
  }
  if (cp > 0xFFFF) {
    return 0xD800 + (cp - 0x10000);
  }
  return cp + 0x100000;
}

} // namespace

std::string Utf8Fault::message() const {
  if (length == 0) {
    return fmt::format("incomplete utf-8 byte sequence from index {}", index);
  }
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, index);
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  std::size_t good = 0;
  return scan(text, at, good);
}

std::optional<Utf8Fault> check_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t good = 0;
    const std::size_t n = scan(text, at, good);
    if (n == 0) {
      return Utf8Fault{at, good};
    }
    at += n;
  }
  return std::nullopt;
}

void append_utf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool compare_utf16(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Plain ASCII on both sides is the common case and orders by byte.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (ca != cb) {
        return ca < cb;
      }
      ++i;
      ++j;
      continue;
    }
    const std::uint32_t ra = utf16_rank(next_code_point(a, i));
    const std::uint32_t rb = utf16_rank(next_code_point(b, j));
    if (ra != rb) {
      return ra < rb;
    }
  }
  return i == a.size() && j < b.size();
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = utf8_sequence_length(text, at);
    if (n == 0) {
      append_utf8(out, U'\uFFFD');
      ++at;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

} // namespace tobrek::core
