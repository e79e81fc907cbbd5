// JSON writers. All of them escape strings the same way: the quotation mark,
// the backslash, \b \t \n \f \r, every other byte below 0x20 as \u00xx with
// lowercase hex digits; everything else (the solidus, U+007F, all non-ASCII
// characters) is written as itself in UTF-8.
//  - TextWriter: compact text written member by member, so a record writes
//    its members in its own declared order;
//  - write_compact: a Value as compact text, members in the Value's byte
//    order;
//  - write_canonical_json: the one way a value becomes bytes for a digest
//    (members in UTF-16 order, no whitespace);
//  - CanonicalWriter: the same bytes written through TextWriter's calls,
//    without building the Value first.
#pragma once

#include <cstdint>
#include <initializer_list>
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

// The canonical text of the value that ValueBuilder would build from the same
// calls, written as the calls come: each object's members are written into
// the buffer as they arrive and put in canonical order when the object ends
// (only objects whose members came out of order are rearranged). A member
// written twice keeps the last value, as in ValueBuilder.
class CanonicalWriter {
public:
  CanonicalWriter() = default;
  // Members of the outermost object with one of these names are left out,
  // as if erased from the built value.
  explicit CanonicalWriter(std::initializer_list<std::string_view> omitted_root_members);

  CanonicalWriter &begin_object();
  CanonicalWriter &end_object();
  CanonicalWriter &begin_array();
  CanonicalWriter &end_array();
  CanonicalWriter &key(std::string_view name);

  CanonicalWriter &null();
  CanonicalWriter &boolean(bool b);
  CanonicalWriter &number(const Number &n);
  CanonicalWriter &number(std::uint64_t n);
  CanonicalWriter &string(std::string_view s);
  CanonicalWriter &value(const Value &v);

  // The text so far; canonical once every container is closed.
  std::string_view text() const { return out_; }
  std::string take() { return std::move(out_); }

private:
  struct Member {
    std::size_t name_at; // in names_
    std::size_t name_size;
    std::size_t start; // in out_: the member's name
    std::size_t end;   // in out_: just past its value
  };
  struct Open {
    bool object;
    bool has_items;
    bool in_order;       // members so far in canonical order, none to leave out
    std::size_t body;    // in out_: just past the opening bracket
    std::size_t members; // first of its members in members_
    std::size_t names;   // first of its names in names_
  };

  void before_value();
  void close_member();
  std::string_view member_name(const Member &m) const;
  void reorder(const Open &open);

  std::string out_;
  std::vector<Open> open_;
  // The members of every open object, innermost last, and their names.
  std::vector<Member> members_;
  std::string names_;
  std::vector<std::string> omitted_;
  bool after_key_ = false;
  // Reused while reordering.
  std::vector<Member> order_;
  std::string moved_;
};

// A value as compact text, object members in ascending byte order.
std::string write_compact(const Value &value);

// Appends the canonical JSON text of `value`: object members sorted by
// compare_utf16 of their names, numbers in plain decimal, no whitespace.
void write_canonical_json(const Value &value, std::string &out);
std::string canonical_json(const Value &value);

} // namespace tobrek::core::json
