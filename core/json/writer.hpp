// JSON writers. All of them escape strings the same way: the quotation mark,
// the backslash, \b \t \n \f \r, every other byte below 0x20 as \u00xx with
// lowercase hex digits; everything else (the solidus, U+007F, all non-ASCII
// characters) is written as itself in UTF-8.
//  - TextWriter: compact text written member by member, so a record writes
//    its members in its own declared order;
//  - write_compact: a Value as compact text, members in the Value's byte
//    order; write_indented the same with two-space indentation;
//  - write_canonical_json: the one way a value becomes bytes for a digest
//    (members in UTF-16 order, no whitespace);
//  - CanonicalWriter: the same bytes written through TextWriter's calls by a
//    caller that gives members in canonical order, without building a Value.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace tobrek::core::json {

// Appends `text` as a JSON string (quotation marks included).
void append_json_string(std::string &out, std::string_view text);

// Compact JSON text built in call order; commas and colons are placed by the
// writer. Keys are written as given, so the caller decides member order.
class TextWriter {
public:
  TextWriter &begin_object();
  TextWriter &end_object();
  TextWriter &begin_array();
  TextWriter &end_array();
  // The name of the next member of the open object.
  TextWriter &key(std::string_view name);

  TextWriter &null();
  TextWriter &boolean(bool b);
  TextWriter &number(const Number &n);
  TextWriter &number(std::uint64_t n);
  TextWriter &string(std::string_view s);
  // A whole value, its object members in byte order.
  TextWriter &value(const Value &v);

  const std::string &text() const { return out_; }
  std::string take() { return std::move(out_); }

private:
  void before_value();

  std::string out_;
  // One flag per open container: whether it already holds an item.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

// Builds a Value through the same calls as TextWriter, so one description of
// a record gives both its text form and its value form. A member written
// twice keeps the last value.
class ValueBuilder {
public:
  ValueBuilder &begin_object();
  ValueBuilder &end_object();
  ValueBuilder &begin_array();
  ValueBuilder &end_array();
  ValueBuilder &key(std::string_view name);

  ValueBuilder &null() { return put(Value()); }
  ValueBuilder &boolean(bool b) { return put(Value(b)); }
  ValueBuilder &number(const Number &n) { return put(Value(n)); }
  ValueBuilder &number(std::uint64_t n) { return put(Value(n)); }
  ValueBuilder &string(std::string_view s) { return put(Value(s)); }
  ValueBuilder &value(const Value &v) { return put(v); }

  // The finished value (null when nothing was written).
  Value take() { return std::move(root_); }

private:
  ValueBuilder &put(Value v);

  Value root_;
  struct Open {
    Value container;
    std::string key; // the pending member name of an object
  };
  std::vector<Open> open_;
};

// Canonical text written through TextWriter's calls, without building the
// Value: the caller gives each object's members in canonical order (by
// compare_utf16 of their names, each name once), and the text is then
// canonical_json of the value ValueBuilder would build from the same calls.
class CanonicalWriter {
public:
  CanonicalWriter() = default;
  // Members of the outermost object with one of these names are left out,
  // values and all, as if erased from the built value.
  explicit CanonicalWriter(std::initializer_list<std::string_view> omitted_root_members);

  CanonicalWriter &begin_object() { return open('{'); }
  CanonicalWriter &end_object() { return close('}'); }
  CanonicalWriter &begin_array() { return open('['); }
  CanonicalWriter &end_array() { return close(']'); }
  CanonicalWriter &key(std::string_view name);
  // A name that needs no escaping: no quotation mark, backslash or byte
  // below 0x20.
  CanonicalWriter &plain_key(std::string_view name);

  CanonicalWriter &null() { return literal("null"); }
  CanonicalWriter &boolean(bool b) { return literal(b ? "true" : "false"); }
  CanonicalWriter &number(const Number &n);
  CanonicalWriter &number(std::uint64_t n);
  CanonicalWriter &string(std::string_view s) {
    if (begin_value()) {
      put_string(s);
    }
    return *this;
  }

  // From then on, hands the text to `drain` in pieces of about `piece`
  // bytes as it is written, keeping only what is not handed yet.
  void drain_into(std::function<void(std::string_view)> drain, std::size_t piece = 16 * 1024);
  // Hands what is left to the drain.
  void flush();

  // The text not handed to a drain.
  std::string_view text() const { return {buffer_.get(), size_}; }
  std::string take() { return std::string(text()); }

private:
  // Whether the next value is written (false inside an omitted member);
  // places the comma before it.
  bool begin_value() {
    if (skip_next_ || skipped_depth_ > 0 || size_ >= piece_) [[unlikely]] {
      if (!begin_value_slow()) {
        return false;
      }
    }
    if (comma_) {
      put(',');
    }
    comma_ = true;
    return true;
  }
  bool begin_value_slow();
  // Whether the member `name` is written; false inside an omitted member or
  // for an omitted member itself.
  bool begin_member(std::string_view name) {
    if (skipped_depth_ > 0 || depth_ == 1) [[unlikely]] {
      if (!begin_member_slow(name)) {
        return false;
      }
    }
    if (comma_) {
      put(',');
    }
    comma_ = false; // the member's value follows the colon
    return true;
  }
  bool begin_member_slow(std::string_view name);
  CanonicalWriter &open(char bracket) {
    if (begin_value()) {
      put(bracket);
      comma_ = false;
      ++depth_;
    } else {
      ++skipped_depth_;
    }
    return *this;
  }
  CanonicalWriter &close(char bracket) {
    if (skipped_depth_ > 0) {
      --skipped_depth_;
    } else {
      put(bracket);
      comma_ = true;
      --depth_;
    }
    return *this;
  }
  CanonicalWriter &literal(std::string_view text) {
    if (begin_value()) {
      put(text);
    }
    return *this;
  }

  // Room for `n` more bytes at the end of the text.
  char *room(std::size_t n) {
    if (capacity_ - size_ < n) [[unlikely]] {
      grow(n);
    }
    return buffer_.get() + size_;
  }
  void grow(std::size_t n);
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  void put(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void put_string(std::string_view text);

  // The text, held in a buffer of its own: written a few bytes at a time, it
  // has no use for std::string's checks on every byte.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::function<void(std::string_view)> drain_;
  std::size_t piece_ = SIZE_MAX;
  std::vector<std::string> omitted_;
  std::size_t depth_ = 0;
  // Open containers inside the omitted member being skipped.
  std::size_t skipped_depth_ = 0;
  bool skip_next_ = false;
  bool comma_ = false; // a value precedes in the open container
};

// A value as compact text, object members in ascending byte order.
std::string write_compact(const Value &value);

// A value as text with two-space indentation: one member or element per
// line, a space after each colon, object members in ascending byte order,
// and an empty object or array as {} or [].
std::string write_indented(const Value &value);

// Appends the canonical JSON text of `value`: object members sorted by
// compare_utf16 of their names, numbers in plain decimal, no whitespace.
void write_canonical_json(const Value &value, std::string &out);
std::string canonical_json(const Value &value);

} // namespace tobrek::core::json
