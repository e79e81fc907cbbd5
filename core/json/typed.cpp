#include "json/typed.hpp"

#include <fmt/format.h>

namespace tobrek::core::json::typed {

namespace {

// What stands at the reader's place (just peeked), for messages.
std::string found_here(const Reader &r, Kind kind) {
  if (kind == Kind::array) {
    return "sequence";
  }
  if (kind == Kind::object) {
    return "map";
  }
  Reader copy = r.at(r.token_start());
  const auto value = copy.read_value();
  return value ? describe_value(*value) : "value";
}

Status read_integer(Reader &r, std::uint64_t max, std::string_view type, std::uint64_t &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::number, type));
  const std::size_t at = r.token_start();
  auto n = r.read_number();
  TOBREK_JSON_TRY(n);
  const auto u = n->as_u64();
  if (!u || *u > max) {
    const bool fraction = n->kind() == NumberKind::fraction;
    return shape_error(r, at,
                       fmt::format("invalid {}: {} `{}`, expected {}", fraction ? "type" : "value",
                                   fraction ? "floating point" : "integer", n->text(), type));
  }
  out = *u;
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
  std::uint64_t wide = 0;
  TOBREK_JSON_TRY(read_integer(r, UINT32_MAX, "u32", wide));
  out = static_cast<std::uint32_t>(wide);
  return {};
}

Status read_u64(Reader &r, std::uint64_t &out) { return read_integer(r, UINT64_MAX, "u64", out); }

Status read_name(Reader &r, std::span<const std::string_view> names, std::string_view type_name,
                 std::size_t &index) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::string, type_name));
  const std::size_t at = r.token_start();
  auto s = r.read_string();
  TOBREK_JSON_TRY(s);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_name(names[i], *s)) {
      index = i;
      return {};
    }
  }
  return shape_error(r, at,
                     fmt::format("unknown variant `{}`, expected {}", *s,
                                 list_names({names.begin(), names.end()})));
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
      held.push_back({std::string(**key), r.token_start(), r.offset()});
      TOBREK_JSON_TRY(r.skip_value());
      continue;
    }
    if (variant) {
      return shape_error(r, r.token_start(), fmt::format("duplicate field `{}`", tag_key));
    }
    std::size_t index = 0;
    TOBREK_JSON_TRY(read_name(r, variants, "variant identifier", index));
    variant = index;
  }
  const std::size_t close_at = r.token_start();
  if (!variant) {
    return shape_error(r, close_at, fmt::format("missing field `{}`", tag_key));
  }
  return std::pair<std::size_t, HeldMembers>{*variant, HeldMembers(r, std::move(held), close_at)};
}

} // namespace detail

} // namespace tobrek::core::json::typed
