// The strict JSON reader. Two ways in:
//  - `Reader`, a pull reader over one text: callers walk the value token by
//    token, so a typed record reader reports an undeclared member the moment
//    it meets it and a missing one at the closing brace, with the line and
//    column of the place;
//  - `parse_json`, which builds a `Value` tree by the same rules.
// Both refuse what a sloppy reader lets through: a raw control character in a
// string, a bad escape or a lone surrogate, bytes that are not UTF-8, numbers
// outside the JSON grammar, nesting deeper than the budget. Number kinds stay
// apart (see Number). Duplicate keys are refused by `read_strict_json` and
// `parse_json`, compared after unescaping; a bare `Reader` leaves that to its
// caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "json/value.hpp"

namespace tobrek::core::json {

namespace detail {
class StrictPass;
} // namespace detail

enum class JsonFault {
  syntax,              // a byte that does not fit the JSON grammar here
  end_of_text,         // the text ends inside a value (or holds none)
  control_character,   // a raw byte below 0x20 inside a string
  invalid_escape,      // an unknown escape or a bad \u escape
  lone_surrogate,      // a \u escape that leaves half of a surrogate pair alone
  invalid_utf8,        // a string holds bytes that are not UTF-8
  number_not_integer,  // a number that is not an integer in range (strict pass)
  duplicate_key,       // a key given twice in one object
  depth_limit,         // too many arrays and objects open at once
  trailing_characters, // something other than whitespace after the value
  shape,               // a typed reader refused the value (record rules)
};

// A reader fault: a description for people and where reading stopped.
// `line` counts from 1; `column` is the count of bytes from the start of that
// line up to and including the byte where reading stopped (0 when it stopped
// before the first byte of the line). A fault with no position has line 0.
struct JsonError {
  JsonFault fault = JsonFault::syntax;
  std::string description;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  // "{description} at line {line} column {column}", or the description
  // alone when the fault has no position.
  std::string message() const;
};

template <class T> using JsonResult = std::expected<T, JsonError>;

// How a refusal shows a number with a fraction or an exponent: as written
// ("1e2"), or as the shortest decimal that reads back to the same double,
// always with a point ("100.0"), the way command arguments are answered.
enum class FractionDisplay : std::uint8_t { as_written, shortest };

// Nesting budget: each opening bracket or brace lowers it by one and reading
// fails when it reaches 0, so the default allows 127 open at once.
inline constexpr int kDefaultDepthBudget = 128;

class Reader {
public:
  explicit Reader(std::string_view text, int depth_budget = kDefaultDepthBudget);
  // A reader over a text that check_text_utf8 has accepted: strings skip
  // their own UTF-8 check, which could find nothing more.
  static Reader over_checked_utf8(std::string_view text, int depth_budget = kDefaultDepthBudget);

  // How typed readers show a refused fraction; at() keeps it.
  FractionDisplay fraction_display() const { return fraction_display_; }
  void set_fraction_display(FractionDisplay display) { fraction_display_ = display; }

  // Skips whitespace (space, tab, line feed, carriage return) and names the
  // kind of the next value from its first byte without consuming it.
  JsonResult<Kind> peek();

  JsonResult<void> read_null();
  JsonResult<bool> read_bool();
  // Any number of the JSON grammar, with its kind (nothing is refused for
  // being a fraction here; the strict pass does that).
  JsonResult<Number> read_number();
  // The unescaped string. The view points into the text, or into a scratch
  // buffer that the next read overwrites.
  JsonResult<std::string_view> read_string();

  // Objects: begin_object() consumes "{"; then each next_key() gives the
  // next member name (the ":" consumed, the reader at the value), or nothing
  // once the closing "}" is consumed. The caller reads or skips each value.
  JsonResult<void> begin_object();
  JsonResult<std::optional<std::string_view>> next_key();
  // Arrays: begin_array() consumes "["; next_element() is true when a value
  // follows (the reader is at it), false once "]" is consumed.
  JsonResult<void> begin_array();
  JsonResult<bool> next_element();

  // Reads over one value of any kind (it must still be well-formed JSON).
  JsonResult<void> skip_value();
  // Reads one value into a tree. Duplicate keys are refused.
  JsonResult<Value> read_value();
  // After the value: only whitespace may follow.
  JsonResult<void> finish();

  // The whole text read.
  std::string_view text() const { return text_; }
  // Byte offset of the next byte to read.
  std::size_t offset() const { return pos_; }
  // Byte offset where the last value, key or closing bracket began (the
  // place a typed reader blames when it refuses what it just read).
  std::size_t token_start() const { return token_start_; }
  // A fresh reader over the same text at `offset`, at the same depth, for
  // values that were skipped and are read later (tagged records).
  Reader at(std::size_t offset) const;

  // A fault at a byte offset (the byte that was being examined), with its
  // line and column. An offset at or past the end means reading stopped
  // after the last byte: the line after the last line feed, and the count of
  // bytes on it (0 for an empty text or one ending in a line feed).
  JsonError error_at(std::size_t offset, JsonFault fault, std::string description) const;

private:
  friend class detail::StrictPass;

  JsonResult<Kind> peek_here();
  JsonResult<std::optional<std::string_view>> next_key_here();
  JsonResult<void> open(char bracket);
  JsonResult<bool> next_in_container(char closing);
  [[gnu::always_inline]] void skip_whitespace() {
    // Most values follow their separator directly.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') {
      return;
    }
    skip_whitespace_run();
  }
  void skip_whitespace_run();
  JsonResult<void> fill(Kind kind, Value &out);
  JsonError fault_here(JsonFault fault, std::string description) const;
  JsonResult<std::string_view> string_body();
  JsonResult<char32_t> hex_escape();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t token_start_ = 0;
  int depth_budget_;
  bool utf8_checked_ = false;
  FractionDisplay fraction_display_ = FractionDisplay::as_written;
  // One flag per open container: whether a member or element was read, so
  // that the next one must be preceded by a comma.
  std::vector<bool> has_items_;
  std::string scratch_;
};

// The strict pass: walks one value from the reader's offset without building
// anything, refuses duplicate keys ("duplicate key `{key}`", key unescaped)
// and every number that is not an integer from -2^63 to 2^64 - 1 ("invalid
// type: floating point `{number}`, expected a JSON value without floats or
// duplicate keys"). Leaves the reader just after the value.
JsonResult<void> read_strict_json(Reader &reader);

// The first place where the text stops being UTF-8: the same answer as
// check_utf8, found faster over plain ASCII.
std::optional<Utf8Fault> check_text_utf8(std::string_view text);

// A whole text as a value: UTF-8 checked, one value, only whitespace after
// it, duplicate keys refused; numbers of all three kinds are kept.
JsonResult<Value> parse_json(std::string_view text);

// Describes a value the way typed readers name what they met: "null",
// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\""
// (escaped as the compact writer does), "sequence", "map".
std::string describe_value(const Value &value,
                           FractionDisplay fractions = FractionDisplay::as_written);
// A number literal with a fraction or an exponent, shown the given way.
std::string fraction_text(std::string_view literal, FractionDisplay fractions);
// Lists names for messages: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string list_names(const std::vector<std::string_view> &names);

} // namespace tobrek::core::json
