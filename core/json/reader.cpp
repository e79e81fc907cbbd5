/*
 * Reads JSON text strictly, either token by token or into a Value tree. A Reader borrows the text
 * and keeps a byte position, the start of the last token, a nesting budget and a has-items flag
 * for each open container. peek_here names the next value from its first byte, and the read, begin
 * and next methods consume tokens, so callers drive containers through next_key or next_element
 * until those report the closing bracket. Strings are scanned eight bytes at a time and are copied
 * into one scratch buffer only once an escape appears. read_value and fill build a tree in place,
 * StrictPass walks one value without building it, and parse_json checks UTF-8 over the whole text
 * first so that strings can skip that check.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "json/writer.hpp"

namespace tobrek::core::json {

namespace {

// Eight bytes at a time: plain runs of strings and ASCII text are skipped a
// word at a time, and only a word holding a byte of interest is looked at
// byte by byte.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Copies eight bytes into a word, so the read needs no alignment; callers make sure eight bytes
// remain from p.
[[gnu::always_inline]] inline std::uint64_t load_word(const char *p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Nonzero when some byte of `w` is zero (exact as a yes or no).
[[gnu::always_inline]] inline std::uint64_t has_zero_byte(std::uint64_t w) {
  // A zero byte borrows in the subtraction and keeps its high bit after the mask: 0x00 - 0x01
  // gives 0xFF and ~0x00 is 0xFF, so 0x80 survives, while a byte 0x80 gives 0x7F & 0x7F and loses
  // it.
  return (w - kOnes) & ~w & kHighBits;
}

// The bytes of `w` that end a plain run of a string (a quotation mark, a
// backslash, a control character or a byte of a multi-byte sequence), each
// marked by its high bit. Borrows can mark bytes after the first marked one,
// never before it, so the lowest mark is exact.
[[gnu::always_inline]] inline std::uint64_t string_stops(std::uint64_t w) {
  // A byte below 0x20 borrows when 0x20 is subtracted and had its high bit clear: 0x1F gives 0xFF
  // & 0xE0, marked, while 'A' (0x41) gives 0x21 & 0xBE = 0x20, unmarked. Bytes from 0x80 up lose
  // their mark here through ~w, which is why w & kHighBits is added next.
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighBits;
  // XOR with a byte repeated eight times turns each quotation mark, then each backslash, into a
  // zero byte for has_zero_byte to mark.
  return below_space | (w & kHighBits) | has_zero_byte(w ^ (kOnes * '"')) |
         has_zero_byte(w ^ (kOnes * '\\'));
}

// The number of bytes of `w` in text order before its lowest mark.
[[gnu::always_inline]] inline std::size_t bytes_before_mark(std::uint64_t marks) {
  static_assert(std::endian::native == std::endian::little);
  // Byte 0 of the word is its lowest byte on a little-endian machine, so a mark on byte 2 (bit 23)
  // gives 23 trailing zeros and 23 / 8 = 2 bytes before it.
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

[[gnu::always_inline]] inline bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
[[gnu::always_inline]] inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of one hex digit in either case, or -1 for any other byte, which hex_escape turns into
// an invalid escape.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Classifies the digits of a well-formed integer literal; nothing when the
// value is out of range (or is -0), which makes it a fraction-kind number.
std::optional<Number> integer_number(std::string_view literal) {
  // The literal is nonempty: read_number calls this only after matching at least one digit after
  // an optional minus.
  const bool negative = literal.front() == '-';
  const std::string_view digits = negative ? literal.substr(1) : literal;
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Refuses the step that would pass UINT64_MAX before taking it: with 1844674407370955161 read,
    // digit 5 passes (limit (UINT64_MAX - 5) / 10 = 1844674407370955161, giving
    // 18446744073709551615) while digit 6 is refused (limit 1844674407370955160).
    if (magnitude > (UINT64_MAX - d) / 10) {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + d;
  }
  if (!negative) {
    return Number::from_unsigned(magnitude);
  }
  constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
  // -0 has no signed integer distinct from 0, and magnitudes above 2^63 do not fit int64, so both
  // fall back to the fraction kind.
  if (magnitude == 0 || magnitude > kMinMagnitude) {
    return std::nullopt;
  }
  // 2^63 cannot be cast to int64 and then negated, so INT64_MIN is named directly; smaller
  // magnitudes fit and are negated after the cast.
  if (magnitude == kMinMagnitude) {
    return Number::from_signed(INT64_MIN);
  }
  return Number::from_signed(-static_cast<std::int64_t>(magnitude));
}

} // namespace

std::string JsonError::message() const {
  // A line of 0 marks a fault with no position, such as the UTF-8 fault built by parse_json.
  if (line == 0) {
    return description;
  }
  return fmt::format("{} at line {} column {}", description, line, column);
}

Reader::Reader(std::string_view text, int depth_budget)
    : text_(text), depth_budget_(depth_budget) {}

// Only string_body reads the flag: with it set, each byte from 0x80 up is stepped over alone
// instead of having its UTF-8 sequence measured.
Reader Reader::over_checked_utf8(std::string_view text, int depth_budget) {
  Reader r(text, depth_budget);
  r.utf8_checked_ = true;
  return r;
}

// Position, token start, flags and the current budget carry over, but has_items_ and scratch_
// start empty, so the new reader has no open container of its own.
Reader Reader::at(std::size_t offset) const {
  Reader r(text_, depth_budget_);
  r.utf8_checked_ = utf8_checked_;
  r.fraction_display_ = fraction_display_;
  r.pos_ = offset;
  r.token_start_ = offset;
  return r;
}

JsonError Reader::error_at(std::size_t offset, JsonFault fault, std::string description) const {
  JsonError e{fault, std::move(description), 1, 0};
  if (offset >= text_.size()) {
    // Reading stopped after the last byte: on the line that follows the last
    // line feed, after as many bytes as that line holds.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n'));
    const std::size_t last_lf = text_.rfind('\n');
    e.line = lines + 1;
    e.column = last_lf == std::string_view::npos ? text_.size() : text_.size() - last_lf - 1;
    return e;
  }
  const std::string_view before = text_.substr(0, offset);
  e.line = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  e.column = offset - line_start + 1;
  return e;
}

JsonError Reader::fault_here(JsonFault fault, std::string description) const {
  return error_at(pos_, fault, std::move(description));
}

void Reader::skip_whitespace_run() {
  while (pos_ < text_.size() && is_whitespace(text_[pos_])) {
    ++pos_;
  }
}

// The hot steps are inlined where this file uses them; the public ones wrap
// them.
[[gnu::always_inline]] inline JsonResult<Kind> Reader::peek_here() {
  // Consumes only whitespace; the value's first byte stays unread, and token_start_ records it for
  // error_at and typed readers.
  skip_whitespace();
  token_start_ = pos_;
  if (pos_ >= text_.size()) {
    return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a value"));
  }
  const char c = text_[pos_];
  // Only the first byte is looked at, so "nul" or "tx" pass here and are refused by the matching
  // read.
  switch (c) {
  case 'n':
    return Kind::null;
  case 't':
  case 'f':
    return Kind::boolean;
  case '"':
    return Kind::string;
  case '[':
    return Kind::array;
  case '{':
    return Kind::object;
  default:
    if (c == '-' || is_digit(c)) {
      return Kind::number;
    }
    return std::unexpected(fault_here(JsonFault::syntax, "expected value"));
  }
}

JsonResult<Kind> Reader::peek() { return peek_here(); }

JsonResult<void> Reader::read_null() {
  if (auto k = peek_here(); !k) {
    return std::unexpected(k.error());
  }
  // Matches the four bytes one by one, reporting end of text or a mismatch at the byte that
  // failed; what follows "null" is judged by the caller's next step, next_in_container or finish.
  for (char c : std::string_view("null")) {
    if (pos_ >= text_.size()) {
      return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a value"));
    }
    if (text_[pos_] != c) {
      return std::unexpected(fault_here(JsonFault::syntax, "expected ident"));
    }
    ++pos_;
  }
  return {};
}

JsonResult<bool> Reader::read_bool() {
  if (auto k = peek_here(); !k) {
    return std::unexpected(k.error());
  }
  // peek_here guarantees a byte at pos_. Any first byte other than 't' selects "false", so a call
  // at a value of another kind fails on the first comparison with "expected ident".
  const bool value = text_[pos_] == 't';
  for (char c : std::string_view(value ? "true" : "false")) {
    if (pos_ >= text_.size()) {
      return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a value"));
    }
    if (text_[pos_] != c) {
      return std::unexpected(fault_here(JsonFault::syntax, "expected ident"));
    }
    ++pos_;
  }
  return value;
}

// Matches -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? directly on the text: "-12.5e+3" is
// consumed whole and kept as fraction text, and "01" fails at the 1.
JsonResult<Number> Reader::read_number() {
  if (auto k = peek_here(); !k) {
    return std::unexpected(k.error());
  }
  // Kept so the whole literal, sign included, can be sliced out once the grammar has matched.
  const std::size_t start = pos_;
  const auto eof = [&] {
    return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a value"));
  };
  const auto invalid = [&] {
    return std::unexpected(fault_here(JsonFault::syntax, "invalid number"));
  };
  // One or more digits, as after "." and after the exponent mark.
  const auto digit_run = [&]() -> JsonResult<void> {
    if (pos_ >= text_.size()) {
      return eof();
    }
    if (!is_digit(text_[pos_])) {
      return invalid();
    }
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      ++pos_;
    }
    return {};
  };
  if (text_[pos_] == '-') {
    ++pos_;
  }
  if (pos_ >= text_.size()) {
    return eof();
  }
  // A leading 0 must stand alone in the integer part; a call at a non-number byte, such as a
  // quotation mark, lands in the final else.
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < text_.size() && is_digit(text_[pos_])) {
      return invalid(); // leading zero
    }
  } else if (is_digit(text_[pos_])) {
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      ++pos_;
    }
  } else {
    return invalid(); // a lone minus
  }
  bool integer = true;
  // Either a fraction or an exponent makes the literal a fraction kind, even when its value is
  // whole, as in "1.0" or "1e2".
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integer = false;
    ++pos_;
    if (auto r = digit_run(); !r) {
      return std::unexpected(r.error());
    }
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integer = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      ++pos_;
    }
    if (auto r = digit_run(); !r) {
      return std::unexpected(r.error());
    }
  }
  const std::string_view literal = text_.substr(start, pos_ - start);
  // An integer literal outside the int64 and uint64 ranges, or -0, falls through to the fraction
  // kind with its text unchanged.
  if (integer) {
    if (auto n = integer_number(literal)) {
      return *n;
    }
  }
  return Number::from_fraction_text(std::string(literal));
}

JsonResult<char32_t> Reader::hex_escape() {
  // At the first of four hex digits after "\u".
  char32_t unit = 0;
  // Exactly four digits, most significant first: "00e9" builds 0, 0, 14, 233, so 0xE9. A bad digit
  // is reported at its own byte.
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= text_.size()) {
      return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a string"));
    }
    const int d = hex_digit(text_[pos_]);
    if (d < 0) {
      return std::unexpected(fault_here(JsonFault::invalid_escape, "invalid escape"));
    }
    unit = unit * 16 + static_cast<char32_t>(d);
    ++pos_;
  }
  return unit;
}

// Inlined into its few callers: results of every string then stay in
// registers.
[[gnu::always_inline]] inline JsonResult<std::string_view> Reader::string_body() {
  // At the opening quotation mark.
  ++pos_;
  // While no escape has been met, the result is the text from start up to the closing quotation
  // mark, with nothing copied.
  const std::size_t start = pos_;
  const char *const data = text_.data();
  const std::size_t size = text_.size();
  bool escaped = false;
  // Once escaped: where the bytes not yet copied to the scratch buffer begin.
  std::size_t run = start;
  while (true) {
    // While eight bytes remain, words without a stop byte are stepped over; at a stop, pos_ jumps
    // to it for the byte checks below. With fewer than eight left, this loop's condition fails and
    // each byte goes through those checks.
    while (pos_ + sizeof(std::uint64_t) <= size) {
      const std::uint64_t stops = string_stops(load_word(data + pos_));
      if (stops != 0) {
        pos_ += bytes_before_mark(stops);
        break;
      }
      pos_ += sizeof(std::uint64_t);
    }
    if (pos_ >= size) {
      return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a string"));
    }
    const auto c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') {
      break;
    }
    if (c < 0x20) {
      return std::unexpected(fault_here(JsonFault::control_character,
                                        "control character (\\u0000-\\u001F) found while "
                                        "parsing a string"));
    }
    // Bytes from 0x80 up stop the word scan; over checked text each is stepped over alone,
    // otherwise the whole sequence is measured and a length of 0 is refused at its first byte.
    if (c >= 0x80) {
      if (utf8_checked_) {
        ++pos_;
        continue;
      }
      const std::size_t n = utf8_sequence_length(text_, pos_);
      if (n == 0) {
        return std::unexpected(fault_here(JsonFault::invalid_utf8, "invalid utf-8 in string"));
      }
      pos_ += n;
      continue;
    }
    if (c != '\\') {
      ++pos_;
      continue;
    }
    // scratch_ is filled only from the first escape on: then it takes everything before this
    // backslash, and at later escapes the run since the previous one. For contents a, backslash,
    // n, b, scratch_ gets "a", then a line feed, and at the closing quotation mark the run "b".
    if (!escaped) {
      escaped = true;
      scratch_.assign(text_.substr(start, pos_ - start));
    } else {
      scratch_.append(text_.substr(run, pos_ - run));
    }
    ++pos_;
    if (pos_ >= text_.size()) {
      return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing a string"));
    }
    const char e = text_[pos_];
    const char *simple = nullptr;
    switch (e) {
    case '"':
      simple = "\"";
      break;
    case '\\':
      simple = "\\";
      break;
    case '/':
      simple = "/";
      break;
    case 'b':
      simple = "\b";
      break;
    case 'f':
      simple = "\f";
      break;
    case 'n':
      simple = "\n";
      break;
    case 'r':
      simple = "\r";
      break;
    case 't':
      simple = "\t";
      break;
    case 'u':
      break;
    default:
      return std::unexpected(fault_here(JsonFault::invalid_escape, "invalid escape"));
    }
    if (simple != nullptr) {
      scratch_.push_back(*simple);
      ++pos_;
      run = pos_;
      continue;
    }
    // Points at the backslash so surrogate faults blame the start of the escape, not the hex digit
    // where reading stopped.
    const std::size_t escape_start = pos_ - 1;
    ++pos_;
    auto unit = hex_escape();
    if (!unit) {
      return std::unexpected(unit.error());
    }
    char32_t cp = *unit;
    // A trailing surrogate is accepted only right after a leading one, in the branch below; met
    // first, it is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::unexpected(error_at(escape_start, JsonFault::lone_surrogate,
                                      "lone trailing surrogate in hex escape"));
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
        return std::unexpected(error_at(escape_start, JsonFault::lone_surrogate,
                                        "lone leading surrogate in hex escape"));
      }
      pos_ += 2;
      auto low = hex_escape();
      if (!low) {
        return std::unexpected(low.error());
      }
      if (*low < 0xDC00 || *low > 0xDFFF) {
        return std::unexpected(error_at(escape_start, JsonFault::lone_surrogate,
                                        "lone leading surrogate in hex escape"));
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(scratch_, cp);
    run = pos_;
  }
  // The run after the last escape is still only in the text and must be appended before the view
  // is taken.
  if (escaped) {
    scratch_.append(text_.substr(run, pos_ - run));
  }
  // scratch_ is reassigned at the first escape of a later string, so a view into it may not
  // outlive that read.
  const std::string_view body =
      escaped ? std::string_view(scratch_) : text_.substr(start, pos_ - start);
  ++pos_; // the closing quotation mark
  return body;
}

JsonResult<std::string_view> Reader::read_string() {
  auto k = peek_here();
  if (!k) {
    return std::unexpected(k.error());
  }
  if (*k != Kind::string) {
    return std::unexpected(fault_here(JsonFault::syntax, "expected a string"));
  }
  return string_body();
}

JsonResult<void> Reader::open(char bracket) {
  auto k = peek_here();
  if (!k) {
    return std::unexpected(k.error());
  }
  // peek_here has ensured a byte at pos_; anything but the expected bracket is refused there.
  if (text_[pos_] != bracket) {
    return std::unexpected(
        fault_here(JsonFault::syntax, bracket == '{' ? "expected `{`" : "expected `[`"));
  }
  // The budget is lowered first and restored on refusal, so a failed open leaves it unchanged;
  // with the default 128, the 128th bracket open at once brings it to 0 and is refused.
  if (--depth_budget_ <= 0) {
    ++depth_budget_;
    return std::unexpected(fault_here(JsonFault::depth_limit, "recursion limit exceeded"));
  }
  ++pos_;
  // A new container has no items yet, so its first item needs no comma; next_in_container pops
  // this flag at the closing bracket.
  has_items_.push_back(false);
  return {};
}

JsonResult<void> Reader::begin_object() { return open('{'); }
JsonResult<void> Reader::begin_array() { return open('['); }

// After "{" or "[" or a member/element: true when another item follows
// (separator consumed), false when the closing bracket was consumed.
[[gnu::always_inline]] inline JsonResult<bool> Reader::next_in_container(char closing) {
  const bool object = closing == '}';
  const auto eof = [&] {
    return std::unexpected(fault_here(JsonFault::end_of_text, object ? "EOF while parsing an object"
                                                                     : "EOF while parsing a list"));
  };
  skip_whitespace();
  if (pos_ >= text_.size()) {
    return eof();
  }
  // Records the bracket as the token, consumes it, and undoes what open did: the flag is popped
  // and the budget raised by one.
  const auto close = [&] {
    token_start_ = pos_;
    ++pos_;
    has_items_.pop_back();
    ++depth_budget_;
    return false;
  };
  // First call after the opening bracket: either the container is empty or an item starts here,
  // needing no comma. A stray comma as in "[,1]" gets through this step and is refused when the
  // caller peeks at it as a value.
  if (!has_items_.back()) {
    if (text_[pos_] == closing) {
      return close();
    }
    has_items_.back() = true;
    return true;
  }
  if (text_[pos_] == closing) {
    return close();
  }
  if (text_[pos_] != ',') {
    return std::unexpected(
        fault_here(JsonFault::syntax, object ? "expected `,` or `}`" : "expected `,` or `]`"));
  }
  ++pos_;
  skip_whitespace();
  if (pos_ >= text_.size()) {
    return eof();
  }
  // A comma must be followed by an item; "[1,]" is refused here at the bracket.
  if (text_[pos_] == closing) {
    return std::unexpected(fault_here(JsonFault::syntax, "trailing comma"));
  }
  return true;
}

[[gnu::always_inline]] inline JsonResult<std::optional<std::string_view>> Reader::next_key_here() {
  auto more = next_in_container('}');
  if (!more) {
    return std::unexpected(more.error());
  }
  if (!*more) {
    return std::optional<std::string_view>{};
  }
  // Keys are checked on the byte itself because peek_here is not called for them.
  token_start_ = pos_;
  if (text_[pos_] != '"') {
    return std::unexpected(fault_here(JsonFault::syntax, "key must be a string"));
  }
  const std::size_t key_start = pos_;
  auto key = string_body();
  if (!key) {
    return std::unexpected(key.error());
  }
  skip_whitespace();
  if (pos_ >= text_.size()) {
    return std::unexpected(fault_here(JsonFault::end_of_text, "EOF while parsing an object"));
  }
  if (text_[pos_] != ':') {
    return std::unexpected(fault_here(JsonFault::syntax, "expected `:`"));
  }
  ++pos_;
  // Moved back to the key's quotation mark after string_body and the colon advanced pos_, so a
  // typed reader refusing the member blames its name. The returned view may point into scratch_,
  // which the value's own strings can overwrite.
  token_start_ = key_start;
  return std::optional<std::string_view>{*key};
}

JsonResult<std::optional<std::string_view>> Reader::next_key() { return next_key_here(); }

JsonResult<bool> Reader::next_element() { return next_in_container(']'); }

JsonResult<void> Reader::skip_value() {
  auto k = peek_here();
  if (!k) {
    return std::unexpected(k.error());
  }
  // Each case consumes the whole value; containers recurse once per nesting level, bounded by the
  // budget that begin_array and begin_object take.
  switch (*k) {
  case Kind::null:
    return read_null();
  case Kind::boolean:
    if (auto b = read_bool(); !b) {
      return std::unexpected(b.error());
    }
    return {};
  case Kind::number:
    if (auto n = read_number(); !n) {
      return std::unexpected(n.error());
    }
    return {};
  case Kind::string:
    if (auto s = read_string(); !s) {
      return std::unexpected(s.error());
    }
    return {};
  case Kind::array: {
    if (auto r = begin_array(); !r) {
      return r;
    }
    while (true) {
      auto more = next_element();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (!*more) {
        return {};
      }
      if (auto r = skip_value(); !r) {
        return r;
      }
    }
  }
  case Kind::object: {
    if (auto r = begin_object(); !r) {
      return r;
    }
    while (true) {
      auto key = next_key_here();
      if (!key) {
        return std::unexpected(key.error());
      }
      if (!key->has_value()) {
        return {};
      }
      if (auto r = skip_value(); !r) {
        return r;
      }
    }
  }
  }
  return {};
}

namespace {

// Calls `place` with an empty value of the kind that starts with the peeked
// byte, so that a container builds each item where it stays, already of its
// kind, and the reader then only fills it in.
template <class F> decltype(auto) with_empty(Kind kind, F &&place) {
  // place receives an empty string, Array or Object for those kinds and nullptr for null, boolean
  // and number, whose value fill assigns after reading it.
  switch (kind) {
  case Kind::string:
    return place(std::string());
  case Kind::array:
    return place(Array());
  case Kind::object:
    return place(Object());
  default:
    return place(nullptr);
  }
}

} // namespace

JsonResult<Value> Reader::read_value() {
  auto k = peek_here();
  if (!k) {
    return std::unexpected(k.error());
  }
  // The root is made with the peeked kind first, so fill can reach its string, array or object and
  // write into it.
  Value out = with_empty(*k, [](auto &&empty) { return Value(std::move(empty)); });
  if (auto r = fill(*k, out); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return out;
}

// Reads the value just peeked (of kind `kind`) into `out`, which with_empty
// made.
JsonResult<void> Reader::fill(Kind kind, Value &out) {
  switch (kind) {
  case Kind::null:
    return read_null();
  case Kind::boolean: {
    auto b = read_bool();
    if (!b) {
      return std::unexpected(b.error());
    }
    out = *b;
    return {};
  }
  case Kind::number: {
    auto n = read_number();
    if (!n) {
      return std::unexpected(n.error());
    }
    out = std::move(*n);
    return {};
  }
  case Kind::string: {
    auto s = string_body();
    if (!s) {
      return std::unexpected(s.error());
    }
    // `out` is ours and not const; Value only hands out a const view of its
    // string.
    const_cast<std::string *>(out.as_string())->assign(*s);
    return {};
  }
  case Kind::array: {
    if (auto r = begin_array(); !r) {
      return r;
    }
    // out was made by with_empty with this kind, so as_array gives its array.
    Array &items = *out.as_array();
    while (true) {
      auto more = next_element();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (!*more) {
        return {};
      }
      auto k = peek_here();
      if (!k) {
        return std::unexpected(k.error());
      }
      // Each element is placed empty in the array first and then filled through the returned
      // reference, so the value read goes straight into the array.
      Value &item = with_empty(
          *k, [&](auto &&empty) -> Value & { return items.emplace_back(std::move(empty)); });
      if (auto r = fill(*k, item); !r) {
        return r;
      }
    }
  }
  case Kind::object: {
    if (auto r = begin_object(); !r) {
      return r;
    }
    Object &members = *out.as_object();
    while (true) {
      auto key = next_key_here();
      if (!key) {
        return std::unexpected(key.error());
      }
      if (!key->has_value()) {
        return {};
      }
      const std::string_view name = **key;
      // peek_here below moves token_start_ and pos_, so both are saved to put the reader back
      // where the key left it if the name is refused.
      const std::size_t key_at = token_start_;
      const std::size_t value_at = pos_;
      // The reader is left where the name was refused, before the peek.
      const auto repeated = [&] {
        pos_ = value_at;
        token_start_ = key_at;
        return std::unexpected(
            error_at(key_at, JsonFault::duplicate_key, fmt::format("duplicate key `{}`", name)));
      };
      // A repeated name is refused before anything of its value is read.
      auto k = peek_here();
      if (!k) {
        // When the value cannot even be peeked, a repeated name is still reported first, so the
        // fault for a duplicate does not depend on what follows it.
        if (members.contains(name)) {
          return repeated();
        }
        return std::unexpected(k.error());
      }
      // One search both refuses a repeated name and places a new one. The
      // name is copied before the value's own strings reuse the scratch.
      const auto [member, added] = with_empty(*k, [&](auto &&empty) {
        return members.emplace(std::piecewise_construct, std::forward_as_tuple(name),
                               std::forward_as_tuple(std::move(empty)));
      });
      // emplace leaves an existing member untouched and reports added as false; the new empty
      // value is discarded.
      if (!added) {
        return repeated();
      }
      if (auto r = fill(*k, member->second); !r) {
        return r;
      }
    }
  }
  }
  return {};
}

// Called after the value; whitespace is skipped, and any other byte left is refused at its offset.
JsonResult<void> Reader::finish() {
  skip_whitespace();
  if (pos_ < text_.size()) {
    return std::unexpected(fault_here(JsonFault::trailing_characters, "trailing characters"));
  }
  return {};
}

namespace detail {

// Objects with more members than this look for a repeated name in an ordered
// set instead of comparing with each earlier name.
constexpr std::size_t kLinearKeyScan = 24;

// The strict pass over one text. Names of the open objects are kept as views
// on one stack: into the text, or into `unescaped` for names that held an
// escape (the reader's scratch is overwritten by the next string).
class StrictPass {
public:
  explicit StrictPass(Reader &r) : r_(r) {}

  // Numbers, arrays and objects need the strict rules; null, booleans and strings are checked by
  // skip_value, which peeks again at the same byte.
  JsonResult<void> value() {
    auto k = r_.peek_here();
    if (!k) {
      return std::unexpected(k.error());
    }
    switch (*k) {
    case Kind::number:
      return number();
    case Kind::array:
      return array();
    case Kind::object:
      return object();
    default:
      return r_.skip_value();
    }
  }

private:
  JsonResult<void> number() {
    auto n = r_.read_number();
    if (!n) {
      return std::unexpected(n.error());
    }
    // read_number gives the fraction kind for a fraction or exponent and for integers it could not
    // classify, so "1.0", "-0" and 18446744073709551616 are all refused here, blamed on the
    // number's first byte.
    if (n->kind() == NumberKind::fraction) {
      return std::unexpected(
          r_.error_at(r_.token_start(), JsonFault::number_not_integer,
                      fmt::format("invalid type: floating point `{}`, expected a JSON value "
                                  "without floats or duplicate keys",
                                  n->text())));
    }
    return {};
  }

  JsonResult<void> array() {
    if (auto b = r_.begin_array(); !b) {
      return b;
    }
    while (true) {
      auto more = r_.next_element();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (!*more) {
        return {};
      }
      if (auto v = value(); !v) {
        return v;
      }
    }
  }

  JsonResult<void> object() {
    if (auto b = r_.begin_object(); !b) {
      return b;
    }
    // This object's names occupy keys_ from first to the end; nested objects push theirs after
    // them and truncate back on closing, so each scan sees only its own object's names.
    const std::size_t first = keys_.size();
    std::unique_ptr<std::set<std::string_view>> many;
    const auto close = [&] {
      keys_.resize(first);
      return JsonResult<void>{};
    };
    while (true) {
      auto key = r_.next_key_here();
      if (!key) {
        return std::unexpected(key.error());
      }
      if (!key->has_value()) {
        return close();
      }
      const std::string_view name = stable(**key);
      bool repeated = false;
      if (many) {
        repeated = !many->insert(name).second;
      } else {
        // Most names differ in length or first byte: no call to memcmp.
        repeated = std::find_if(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end(),
                                [&](std::string_view k) {
                                  // Equal sizes make both views empty when k is, so an empty k
                                  // equals name.
                                  return k.size() == name.size() &&
                                         (k.empty() || (k.front() == name.front() && k == name));
                                }) != keys_.end();
        // The switch happens when a distinct name arrives with 24 names already stored: the set
        // takes those 24 plus this one, so the 26th name is the first checked by the set alone.
        if (!repeated && keys_.size() - first >= kLinearKeyScan) {
          many = std::make_unique<std::set<std::string_view>>(
              keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end());
          many->insert(name);
        }
      }
      if (repeated) {
        return std::unexpected(r_.error_at(r_.token_start(), JsonFault::duplicate_key,
                                           fmt::format("duplicate key `{}`", name)));
      }
      // keys_ keeps growing after the set exists too, since close truncates it by position either
      // way.
      keys_.push_back(name);
      if (auto v = value(); !v) {
        return v;
      }
    }
  }

  // The name as a view that outlives the reader's next string.
  std::string_view stable(std::string_view name) {
    // std::less gives a total order over pointers, so the range test is well defined even for a
    // pointer into the scratch buffer, a different object.
    const std::string_view text = r_.text();
    const std::less<const char *> before;
    // A name inside the text lives as long as the text; an empty name from the text also points
    // inside it.
    if (!before(name.data(), text.data()) && !before(text.data() + text.size(), name.data())) {
      return name;
    }
    // Other names are copied; deque::emplace_back does not move existing elements, so views into
    // earlier copies stay valid for the rest of the pass.
    return unescaped_.emplace_back(name);
  }

  Reader &r_;
  std::vector<std::string_view> keys_;
  std::deque<std::string> unescaped_;
};

} // namespace detail

// A fresh pass per call, so keys_ starts empty and copies made for escaped names last only for
// this value.
JsonResult<void> read_strict_json(Reader &reader) { return detail::StrictPass(reader).value(); }

std::optional<Utf8Fault> check_text_utf8(std::string_view text) {
  const char *const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (true) {
    // Four words at a time while 32 bytes remain and none has a high bit set, then one word at a
    // time, then byte by byte; after each multi-byte sequence the loop returns to the fast skip.
    while (at + 4 * sizeof(std::uint64_t) <= size &&
           ((load_word(data + at) | load_word(data + at + 8) | load_word(data + at + 16) |
             load_word(data + at + 24)) &
            kHighBits) == 0) {
      at += 4 * sizeof(std::uint64_t);
    }
    while (at + sizeof(std::uint64_t) <= size && (load_word(data + at) & kHighBits) == 0) {
      at += sizeof(std::uint64_t);
    }
    if (at >= size) {
      return std::nullopt;
    }
    // Reached when a word held a high byte or fewer than eight bytes remain; ASCII bytes before
    // the high one are stepped over one by one.
    if (static_cast<unsigned char>(data[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t n = utf8_sequence_length(text, at);
    if (n == 0) {
      // A sequence is judged by its own bytes alone, so the check from here
      // finds the same fault, counted from here.
      auto fault = check_utf8(text.substr(at));
      // check_utf8 counts from the start of its substring, so its index is shifted back to an
      // offset in the whole text.
      fault->index += at;
      return fault;
    }
    at += n;
  }
}

JsonResult<Value> parse_json(std::string_view text) {
  if (auto fault = check_text_utf8(text)) {
    // A line of 0 makes message() print the description alone, here the UTF-8 fault's own message.
    return std::unexpected(JsonError{JsonFault::invalid_utf8, fault->message(), 0, 0});
  }
  // The whole text is known to be UTF-8 now, so strings skip their own check.
  Reader r = Reader::over_checked_utf8(text);
  auto v = r.read_value();
  if (!v) {
    return v;
  }
  if (auto end = r.finish(); !end) {
    return std::unexpected(end.error());
  }
  return v;
}

std::string describe_value(const Value &value, FractionDisplay fractions) {
  switch (value.kind()) {
  case Kind::null:
    return "null";
  case Kind::boolean:
    return fmt::format("boolean `{}`", *value.as_bool() ? "true" : "false");
  case Kind::number: {
    const Number &n = *value.as_number();
    if (n.kind() == NumberKind::fraction) {
      return fmt::format("floating point `{}`", fraction_text(n.text(), fractions));
    }
    return fmt::format("integer `{}`", n.text());
  }
  case Kind::string: {
    std::string out = "string ";
    // The string is added quoted and escaped, so a"b shows as string "a\"b".
    append_json_string(out, *value.as_string());
    return out;
  }
  case Kind::array:
    return "sequence";
  case Kind::object:
    return "map";
  }
  return "null";
}

std::string fraction_text(std::string_view literal, FractionDisplay fractions) {
  if (fractions == FractionDisplay::as_written) {
    return std::string(literal);
  }
  // Floating point only to show a refused number; no value read here is ever
  // used as a number.
  double value = 0;
  const char *end = literal.data() + literal.size();
  // The whole literal must parse; a literal outside the double range, such as 1e400, makes
  // from_chars fail and is shown as written.
  const auto parsed = std::from_chars(literal.data(), end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end) {
    return std::string(literal);
  }
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::scientific);
  if (written.ec != std::errc()) {
    return std::string(literal);
  }
  // "-d.ddde±xx": the shortest digits and the power of ten of the first one.
  std::string_view sci(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  // Worked cases: "1e2" gives "1e+02", digits "1" and exponent 2, so "100.0"; "0.0015" gives
  // "1.5e-03", so "0." plus two zeros plus "15"; "-2.5" gives "-2.5e+00", the sign set aside, then
  // "2.5".
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars for integers accepts a minus but not a plus, so the '+' that to_chars writes is
  // removed first.
  if (exp_text.front() == '+') {
    exp_text.remove_prefix(1);
  }
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const auto count = static_cast<int>(digits.size());
  // A negative exponent needs -exponent - 1 zeros after the point: exponent -3 gives "0.00" before
  // the digits.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent >= count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(exponent) + 1);
  }
  return out;
}

std::string list_names(const std::vector<std::string_view> &names) {
  // An empty list reads as "nothing" in the message.
  if (names.empty()) {
    return "nothing";
  }
  if (names.size() == 1) {
    return fmt::format("`{}`", names[0]);
  }
  if (names.size() == 2) {
    return fmt::format("`{}` or `{}`", names[0], names[1]);
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

} // namespace tobrek::core::json
