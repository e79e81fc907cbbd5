// Typed readers on top of the pull reader: read a JSON text straight into
// records, with one wording for every shape fault ("invalid type: {found},
// expected {what}", "missing field `x`", "unknown field `x`, expected …",
// "unknown variant `x`, expected …", "duplicate field `x`") and the place of
// the fault. A record is described once as a table of members (name, whether
// required, how to read it); records are read straight from the text, so an
// undeclared member is refused when its name is read and a missing one at the
// closing brace, in declared order. Tagged records ("kind" anywhere among
// the members) hold their other members until the object ends. Records given
// as arrays and names given as objects are refused (wrong type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace tobrek::core::json::typed {

using Status = JsonResult<void>;

// Ends the enclosing reader function with the fault of `expr`, if any.
#define TOBREK_JSON_TRY(...)                                                                       \
  do {                                                                                             \
    if (auto status_ = (__VA_ARGS__); !status_) {                                                  \
      return std::unexpected(std::move(status_.error()));                                          \
    }                                                                                              \
  } while (0)

std::unexpected<JsonError> shape_error(const Reader &r, std::size_t at, std::string description);
// "invalid type: {what stands at the reader's place}, expected {expected}",
// blamed on the value just peeked.
std::unexpected<JsonError> type_error(const Reader &r, Kind kind, std::string_view expected);
// Peeks and refuses any kind but `want`.
Status expect_kind(Reader &r, Kind want, std::string_view expected);
// True (and the null consumed) when the next value is null.
JsonResult<bool> take_null(Reader &r);

Status read_text(Reader &r, std::string &out);
Status read_optional_text(Reader &r, std::optional<std::string> &out);
Status read_bool(Reader &r, bool &out);
// Integers of the type's range, named in messages "u32", "u64" (or the
// caller's own name for that range) and "i64". A fraction is the wrong type,
// an integer out of range the wrong value.
Status read_u32(Reader &r, std::uint32_t &out);
Status read_u64(Reader &r, std::uint64_t &out, std::string_view type = "u64");
Status read_i64(Reader &r, std::int64_t &out);
// A string equal to one of `names` (exact case); gives its index. Another
// JSON type is refused as "expected {type_name}".
Status read_name(Reader &r, std::span<const std::string_view> names, std::string_view type_name,
                 std::size_t &index);
// The index of `name` among `names`, or "unknown variant `{name}`, expected
// …" blamed on the byte at `at`.
JsonResult<std::size_t> name_index(const Reader &r, std::size_t at,
                                   std::span<const std::string_view> names, std::string_view name);
std::unexpected<JsonError> not_single_key(const Reader &r, std::size_t at);

// An externally tagged value: an object with exactly one member, whose key
// names one of `variants` and whose value read_value(reader, index) reads.
// An object with fewer or more members is "invalid value: map, expected map
// with a single key". The reader stands at an object.
template <class F>
Status read_single_key(Reader &r, std::span<const std::string_view> variants, F &&read_value) {
  const std::size_t object_at = r.token_start();
  TOBREK_JSON_TRY(r.begin_object());
  auto key = r.next_key();
  TOBREK_JSON_TRY(key);
  if (!key->has_value()) {
    return not_single_key(r, object_at);
  }
  auto index = name_index(r, r.token_start(), variants, **key);
  TOBREK_JSON_TRY(index);
  TOBREK_JSON_TRY(read_value(r, *index));
  auto more = r.next_key();
  TOBREK_JSON_TRY(more);
  if (more->has_value()) {
    return not_single_key(r, object_at);
  }
  return {};
}

// Null is none; anything else is read by `read_item`.
template <class T, class F> Status read_optional(Reader &r, std::optional<T> &out, F &&read_item) {
  auto null = take_null(r);
  TOBREK_JSON_TRY(null);
  if (*null) {
    out.reset();
    return {};
  }
  return read_item(r, out.emplace());
}

template <class T, class F> Status read_list(Reader &r, std::vector<T> &out, F &&read_item) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::array, "a sequence"));
  TOBREK_JSON_TRY(r.begin_array());
  out.clear();
  while (true) {
    auto more = r.next_element();
    TOBREK_JSON_TRY(more);
    if (!*more) {
      return {};
    }
    TOBREK_JSON_TRY(read_item(r, out.emplace_back()));
  }
}

// Name equality for member lookups: most declared names differ from the key
// in length or first byte, which settles it without a call to memcmp.
inline bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

// One declared member of a record R.
template <class R> struct Member {
  std::string_view name;
  bool required = true;
  Status (*read)(Reader &, R &) = nullptr;
};
template <class R> using Members = std::span<const Member<R>>;

// The members met so far in one object, judged against the declared ones
// (at most 32).
template <class R> class Fields {
public:
  explicit Fields(Members<R> members) : members_(members) {}

  // The declared member of that name, or null. A member met twice is
  // refused (texts that passed the strict pass never have one).
  JsonResult<const Member<R> *> find(const Reader &r, std::size_t at, std::string_view key) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (same_name(members_[i].name, key)) {
        const std::uint32_t bit = std::uint32_t{1} << i;
        if ((seen_ & bit) != 0) {
          return shape_error(r, at, "duplicate field `" + std::string(key) + "`");
        }
        seen_ |= bit;
        return &members_[i];
      }
    }
    return nullptr;
  }

  std::unexpected<JsonError> unknown(const Reader &r, std::size_t at, std::string_view key) const {
    if (members_.empty()) {
      return shape_error(r, at, "unknown field `" + std::string(key) + "`, there are no fields");
    }
    std::vector<std::string_view> names;
    for (const Member<R> &m : members_) {
      names.push_back(m.name);
    }
    return shape_error(r, at,
                       "unknown field `" + std::string(key) + "`, expected " + list_names(names));
  }

  // At the closing brace: the first required member not given.
  Status check_missing(const Reader &r, std::size_t close_at) const {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].required && (seen_ & (std::uint32_t{1} << i)) == 0) {
        return shape_error(r, close_at, "missing field `" + std::string(members_[i].name) + "`");
      }
    }
    return {};
  }

private:
  Members<R> members_;
  std::uint32_t seen_ = 0;
};

enum class Unknown { refuse, skip };

// A record written as an object ("expected struct {record}" otherwise).
// Each declared member is read the moment it is met, so faults come in text
// order; an undeclared member is refused (or read over, with Unknown::skip)
// when its name is read; a missing one at the closing brace.
template <class R>
Status read_record(Reader &r, std::string_view record, Members<R> members, R &out,
                   Unknown unknown = Unknown::refuse) {
  // The expected type is only spelt out when it is missed.
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != Kind::object) {
    return type_error(r, *kind, "struct " + std::string(record));
  }
  TOBREK_JSON_TRY(r.begin_object());
  Fields<R> fields(members);
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      break;
    }
    auto member = fields.find(r, r.token_start(), **key);
    TOBREK_JSON_TRY(member);
    if (*member == nullptr) {
      if (unknown == Unknown::skip) {
        TOBREK_JSON_TRY(r.skip_value());
        continue;
      }
      return fields.unknown(r, r.token_start(), **key);
    }
    TOBREK_JSON_TRY((*member)->read(r, out));
  }
  return fields.check_missing(r, r.token_start());
}

// The members of a tagged record other than its tag, held (name and place)
// until the tag has named the variant.
class HeldMembers {
public:
  struct Held {
    std::string key;
    std::size_t key_at = 0;
    std::size_t value_at = 0;
  };

  HeldMembers(const Reader &reader, std::vector<Held> members, std::size_t close_at)
      : reader_(&reader), members_(std::move(members)), close_at_(close_at) {}

  // Reads the held members as the members of one variant, by the rules of
  // read_record, each from its own place in the text.
  template <class R>
  Status read(Members<R> declared, R &out, Unknown unknown = Unknown::refuse) const {
    Fields<R> fields(declared);
    for (const Held &m : members_) {
      auto member = fields.find(*reader_, m.key_at, m.key);
      TOBREK_JSON_TRY(member);
      if (*member == nullptr) {
        if (unknown == Unknown::skip) {
          continue;
        }
        return fields.unknown(*reader_, m.key_at, m.key);
      }
      Reader sub = reader_->at(m.value_at);
      TOBREK_JSON_TRY((*member)->read(sub, out));
    }
    return fields.check_missing(*reader_, close_at_);
  }

private:
  const Reader *reader_;
  std::vector<Held> members_;
  std::size_t close_at_;
};

namespace detail {
// Reads the object up to its end: the tag's index (checked when met) and the
// other members, held. Fails on a missing tag at the closing brace.
JsonResult<std::pair<std::size_t, HeldMembers>>
read_tagged_object(Reader &r, std::string_view record, std::string_view tag_key,
                   std::span<const std::string_view> variants);
} // namespace detail

// A tagged record ("expected internally tagged enum {record}" otherwise):
// the member `tag_key` may stand anywhere and must name one of `variants`
// when it is met; the other members are then read by
// on_variant(variant index, const HeldMembers &).
template <class F>
Status read_tagged(Reader &r, std::string_view record, std::span<const std::string_view> variants,
                   F &&on_variant, std::string_view tag_key = "kind") {
  auto object = detail::read_tagged_object(r, record, tag_key, variants);
  TOBREK_JSON_TRY(object);
  return on_variant(object->first, object->second);
}

// Member readers by member pointer, for member tables:
//   {"id", true, text<&Profile::id>}, {"bars", true, list<&Profile::bars, read_text>}
template <auto P, class R> Status text(Reader &r, R &out) { return read_text(r, out.*P); }
template <auto P, class R> Status opt_text(Reader &r, R &out) {
  return read_optional_text(r, out.*P);
}
template <auto P, class R> Status boolean(Reader &r, R &out) { return read_bool(r, out.*P); }
template <auto P, class R> Status u32(Reader &r, R &out) { return read_u32(r, out.*P); }
template <auto P, class R> Status u64(Reader &r, R &out) { return read_u64(r, out.*P); }
template <auto P, class R> Status i64(Reader &r, R &out) { return read_i64(r, out.*P); }
// A nested value read by `Fn(reader, member)`; a list or an optional one.
template <auto P, auto Fn, class R> Status nested(Reader &r, R &out) { return Fn(r, out.*P); }
template <auto P, auto Fn, class R> Status list(Reader &r, R &out) {
  return read_list(r, out.*P, Fn);
}
template <auto P, auto Fn, class R> Status optional(Reader &r, R &out) {
  return read_optional(r, out.*P, Fn);
}

} // namespace tobrek::core::json::typed
