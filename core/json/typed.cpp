/*
 * Holds the non-template part of the typed readers. Each reader peeks at the next kind, refuses a
 * wrong kind through type_error, then reads the token and converts it, and any fault is placed at
 * the token's start. The wording follows one rule: "invalid type: {found}, expected {what}" when
 * the JSON type is wrong, and "invalid value" or "unknown variant" when the type is right but the
 * value is not. The integer readers share read_integer and differ only in their `fits` conversion.
 * read_tagged_object walks an object once, checking the tag when it is met and holding every other
 * member's key and places for later reads.
 */
#include "json/typed.hpp"

#include <fmt/format.h>

namespace tobrek::core::json::typed {

namespace {

// What stands at the reader's place (just peeked), for messages.
std::string found_here(const Reader &r, Kind kind) {
  // Containers are named by kind alone, without being read.
  if (kind == Kind::array) {
    return "sequence";
  }
  if (kind == Kind::object) {
    return "map";
  }
  // Reads from a copy placed at the token, so the caller's reader does not move; if even that read
  // fails, the message falls back to "value".
  Reader copy = r.at(r.token_start());
  const auto value = copy.read_value();
  return value ? describe_value(*value, r.fraction_display()) : "value";
}

// An integer that `fits` accepts; `type` names it in messages. A fraction is
// the wrong type, an integer out of range the wrong value.
template <class T, class Fits>
Status read_integer(Reader &r, std::string_view type, Fits fits, T &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::number, type));
  // Taken before the read, so faults blame the number's first byte rather than where the reader
  // stands afterwards.
  const std::size_t at = r.token_start();
  auto n = r.read_number();
  TOBREK_JSON_TRY(n);
  const std::optional<T> value = fits(*n);
  if (!value) {
    // For u32, `1.5` is the wrong type and is reported as floating point, while `4294967296` is an
    // integer of the wrong value.
    if (n->kind() == NumberKind::fraction) {
      return shape_error(r, at,
                         fmt::format("invalid type: floating point `{}`, expected {}",
                                     fraction_text(n->text(), r.fraction_display()), type));
    }
    return shape_error(r, at,
                       fmt::format("invalid value: integer `{}`, expected {}", n->text(), type));
  }
  out = *value;
  return {};
}

} // namespace

std::unexpected<JsonError> shape_error(const Reader &r, std::size_t at, std::string description) {
  return std::unexpected(r.error_at(at, JsonFault::shape, std::move(description)));
}

std::unexpected<JsonError> type_error(const Reader &r, Kind kind, std::string_view expected) {
  return shape_error(r, r.token_start(),
                     fmt::format("invalid type: {}, expected {}", found_here(r, kind), expected));
}

Status expect_kind(Reader &r, Kind want, std::string_view expected) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != want) {
    return type_error(r, *kind, expected);
  }
  return {};
}

JsonResult<bool> take_null(Reader &r) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != Kind::null) {
    // The value is only peeked, so it stays in place for the caller's own reader.
    return false;
  }
  TOBREK_JSON_TRY(r.read_null());
  return true;
}

Status read_text(Reader &r, std::string &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::string, "a string"));
  auto s = r.read_string();
  TOBREK_JSON_TRY(s);
  out.assign(*s);
  return {};
}

Status read_optional_text(Reader &r, std::optional<std::string> &out) {
  return read_optional(r, out, read_text);
}

Status read_bool(Reader &r, bool &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::boolean, "a boolean"));
  auto b = r.read_bool();
  TOBREK_JSON_TRY(b);
  out = *b;
  return {};
}

Status read_u32(Reader &r, std::uint32_t &out) {
  return read_integer(
      r, "u32",
      [](const Number &n) -> std::optional<std::uint32_t> {
        const auto u = n.as_u64();
        // as_u64 gives nothing for negatives and fractions, so both fall through to read_integer's
        // wording; for example, 4294967296 exceeds UINT32_MAX.
        if (!u || *u > UINT32_MAX) {
          return std::nullopt;
        }
        return static_cast<std::uint32_t>(*u);
      },
      out);
}

Status read_u64(Reader &r, std::uint64_t &out, std::string_view type) {
  return read_integer(
      r, type, [](const Number &n) { return n.as_u64(); }, out);
}

Status read_i64(Reader &r, std::int64_t &out) {
  return read_integer(
      r, "i64", [](const Number &n) { return n.as_i64(); }, out);
}

Status read_name(Reader &r, std::span<const std::string_view> names, std::string_view type_name,
                 std::size_t &index) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::string, type_name));
  // Taken before read_string, so an unknown variant is blamed on the string's opening quote.
  const std::size_t at = r.token_start();
  auto s = r.read_string();
  TOBREK_JSON_TRY(s);
  auto found = name_index(r, at, names, *s);
  TOBREK_JSON_TRY(found);
  index = *found;
  return {};
}

JsonResult<std::size_t> name_index(const Reader &r, std::size_t at,
                                   std::span<const std::string_view> names, std::string_view name) {
  // Exact byte comparison, and the first match wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_name(names[i], name)) {
      return i;
    }
  }
  return shape_error(r, at,
                     fmt::format("unknown variant `{}`, expected {}", name,
                                 list_names({names.begin(), names.end()})));
}

std::unexpected<JsonError> not_single_key(const Reader &r, std::size_t at) {
  return shape_error(r, at, "invalid value: map, expected map with a single key");
}

namespace detail {

JsonResult<std::pair<std::size_t, HeldMembers>>
read_tagged_object(Reader &r, std::string_view record, std::string_view tag_key,
                   std::span<const std::string_view> variants) {
  // The expected type is only spelt out when it is missed.
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != Kind::object) {
    return type_error(r, *kind, fmt::format("internally tagged enum {}", record));
  }
  TOBREK_JSON_TRY(r.begin_object());
  std::optional<std::size_t> variant;
  std::vector<HeldMembers::Held> held;
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      break;
    }
    if (!same_name(**key, tag_key)) {
      // Keeps the key, the key's place and the value's start, then skips the value so the walk can
      // go on to the next member.
      held.push_back({std::string(**key), r.token_start(), r.offset()});
      TOBREK_JSON_TRY(r.skip_value());
      continue;
    }
    // A second tag is refused at its own place, even when it names the same variant.
    if (variant) {
      return shape_error(r, r.token_start(), fmt::format("duplicate field `{}`", tag_key));
    }
    std::size_t index = 0;
    // The tag is checked as soon as it is met, so an unknown variant fails before any later member
    // is looked at.
    TOBREK_JSON_TRY(read_name(r, variants, "variant identifier", index));
    variant = index;
  }
  // Once next_key reports the end, token_start marks the closing brace, which is where a missing
  // tag, and later any missing variant member, is blamed.
  const std::size_t close_at = r.token_start();
  if (!variant) {
    return shape_error(r, close_at, fmt::format("missing field `{}`", tag_key));
  }
  // HeldMembers keeps a pointer to `r` for later sub-readers, so `r` must outlive the returned
  // pair.
  return std::pair<std::size_t, HeldMembers>{*variant, HeldMembers(r, std::move(held), close_at)};
}

} // namespace detail

} // namespace tobrek::core::json::typed
