// Reading a command's arguments: the call's JSON object, one argument at a
// time in the command's own order, each by its camelCase key and its type.
// A failure is the text the page shows unchanged:
//   "invalid args `{key}` for command `{command}`: {message}"
// with the messages of core/json's typed readers ("invalid type: …, expected
// …", "missing field `x`", "unknown variant `x`, expected …", …), a refused
// fraction shown as its shortest decimal. Records are read with the typed
// readers' member tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/lang.hpp"
#include "store/try.hpp"
#include "json/typed.hpp"

namespace tobrek::app::records {

using core::json::Reader;
using Status = core::json::typed::Status;

// Value readers. Each reads one value at the reader's place or refuses it
// with the message of its rule; the message is the error's description.
using core::json::typed::expect_kind;
using core::json::typed::read_bool;
using core::json::typed::read_i64;
using core::json::typed::read_list;
using core::json::typed::read_text;
// Unsigned 64-bit integers, named "usize" in messages.
Status read_usize(Reader &r, std::uint64_t &out);
Status read_texts(Reader &r, std::vector<std::string> &out);
// Any JSON value, kept as it is (null included).
Status read_any(Reader &r, core::json::Value &out);
// An enumeration: a string equal to one of `names`, or an object with exactly
// one member whose key is the name and whose value is null. Gives the index.
Status read_enum_index(Reader &r, std::span<const std::string_view> names, std::size_t &index);
template <class E> Status read_enum(Reader &r, std::span<const std::string_view> names, E &out) {
  std::size_t index = 0;
  TOBREK_JSON_TRY(read_enum_index(r, names, index));
  out = static_cast<E>(index);
  return {};
}
// An enumeration by its declared names.
template <core::NamedEnum E> Status read_enum(Reader &r, E &out) {
  return read_enum(r, core::enum_names<E>(), out);
}
// "fr", "ar" or "en", by the enumeration rule.
Status read_lang(Reader &r, store::Lang &out);

// Member readers for member tables, beside core/json's typed ones.
template <auto P, class R> Status enumeration(Reader &r, R &out) { return read_enum(r, out.*P); }
template <auto P, class R> Status usize(Reader &r, R &out) { return read_usize(r, out.*P); }
template <auto P, class R> Status opt_i64(Reader &r, R &out) {
  return core::json::typed::read_optional(r, out.*P, read_i64);
}

// The elements of the array at the reader's place, from `least` to `most`
// of them, each read by read_at(reader, position); `expected` says what a
// shorter array should have been.
template <class F>
Status read_elements(Reader &r, std::size_t least, std::size_t most, std::string_view expected,
                     F &&read_at) {
  const std::size_t at = r.token_start();
  TOBREK_JSON_TRY(r.begin_array());
  std::size_t count = 0;
  while (true) {
    auto more = r.next_element();
    TOBREK_JSON_TRY(more);
    if (!*more) {
      break;
    }
    if (count < most) {
      TOBREK_JSON_TRY(read_at(r, count));
    } else {
      TOBREK_JSON_TRY(r.skip_value());
    }
    ++count;
  }
  if (count < least) {
    return core::json::typed::shape_error(
        r, at, "invalid length " + std::to_string(count) + ", expected " + std::string(expected));
  }
  if (count > most) {
    return core::json::typed::shape_error(
        r, at, "invalid length " + std::to_string(count) + ", expected fewer elements in array");
  }
  return {};
}

// A record that may also be written as the array of its member values in
// declared order, of which the first `least` must be there. Written as an
// object, a member of another name is refused or skipped as `unknown` says.
template <class R>
Status
read_record_or_values(Reader &r, std::string_view record, core::json::typed::Members<R> members,
                      std::size_t least, R &out,
                      core::json::typed::Unknown unknown = core::json::typed::Unknown::refuse) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != core::json::Kind::array) {
    return core::json::typed::read_record<R>(r, record, members, out, unknown);
  }
  return read_elements(r, least, members.size(),
                       "struct " + std::string(record) + " with " + std::to_string(members.size()) +
                           " elements",
                       [&](Reader &rr, std::size_t i) { return members[i].read(rr, out); });
}

// The arguments of one call.
class Args {
public:
  // `body` is the call's JSON text as received; an empty body is {}.
  Args(std::string_view command, std::string_view body);

  const std::string &command() const { return command_; }

  // A required argument: missing gives "command {command} missing required
  // key {key}"; null is read like any value (and refused by most types).
  template <class T, class F>
  std::expected<T, std::string> required(std::string_view key, F &&read) const {
    auto at = locate(key, true);
    TOBREK_TRY(at);
    T out{};
    TOBREK_TRY(read_at(key, **at, read, out));
    return out;
  }

  // An optional argument: missing or null is absent.
  template <class T, class F>
  std::expected<std::optional<T>, std::string> optional(std::string_view key, F &&read) const {
    auto at = locate(key, false);
    TOBREK_TRY(at);
    if (!*at) {
      return std::optional<T>{};
    }
    T out{};
    TOBREK_TRY(read_at(key, **at, read, out));
    return std::optional<T>{std::move(out)};
  }

  // The common types.
  std::expected<std::string, std::string> text(std::string_view key) const {
    return required<std::string>(key, read_text);
  }
  std::expected<std::int64_t, std::string> i64(std::string_view key) const {
    return required<std::int64_t>(key, read_i64);
  }
  std::expected<std::uint64_t, std::string> usize(std::string_view key) const {
    return required<std::uint64_t>(key, read_usize);
  }
  std::expected<bool, std::string> boolean(std::string_view key) const {
    return required<bool>(key, read_bool);
  }
  std::expected<store::Lang, std::string> lang(std::string_view key) const {
    return required<store::Lang>(key, read_lang);
  }
  std::expected<std::vector<std::string>, std::string> texts(std::string_view key) const {
    return required<std::vector<std::string>>(key, read_texts);
  }

  // "invalid args `{key}` for command `{command}`: {message}".
  std::string failure(std::string_view key, std::string_view message) const;

private:
  struct Member {
    std::string key;
    std::size_t value_at = 0;
    bool twice = false;
  };

  // Where the value of `key` starts, nothing when it is absent (missing, or
  // null for an optional argument), or the failure text.
  std::expected<std::optional<std::size_t>, std::string> locate(std::string_view key,
                                                                bool required) const;
  // A reader of the body at `at`, showing refused fractions as arguments do.
  Reader reader(std::size_t at) const;
  // Refuses a key given twice anywhere inside the value.
  std::optional<std::string> duplicate_inside(std::size_t at) const;

  template <class T, class F>
  std::expected<void, std::string> read_at(std::string_view key, std::size_t at, F &read,
                                           T &out) const {
    if (auto twice = duplicate_inside(at)) {
      return std::unexpected(failure(key, *twice));
    }
    Reader r = reader(at);
    if (auto s = read(r, out); !s) {
      return std::unexpected(failure(key, s.error().description));
    }
    return {};
  }

  std::string command_;
  std::string body_;
  std::vector<Member> members_;
  // Set when the body is not a JSON object: every argument fails with it.
  std::optional<std::string> body_fault_;
};

} // namespace tobrek::app::records
