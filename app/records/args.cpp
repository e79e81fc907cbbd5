#include "records/args.hpp"

#include <array>
#include <charconv>
#include <set>

#include <fmt/format.h>

namespace tobrek::app::records {

using core::json::JsonError;
using core::json::JsonFault;
using core::json::Kind;
using core::json::Number;
using core::json::NumberKind;
using core::json::typed::shape_error;

namespace {

constexpr std::array<std::string_view, 3> kLangNames{"fr", "ar", "en"};

// Reads a number that must be an integer of the signed or the unsigned 64-bit
// range; `type` names it in messages ("i64", "usize").
Status read_integer(Reader &r, bool allow_negative, std::string_view type, Number &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::number, type));
  const std::size_t at = r.token_start();
  auto n = r.read_number();
  TOBREK_JSON_TRY(n);
  if (n->kind() == NumberKind::fraction) {
    return shape_error(r, at,
                       fmt::format("invalid type: floating point `{}`, expected {}",
                                   float_display(n->text()), type));
  }
  const bool fits = allow_negative ? n->as_i64().has_value() : n->as_u64().has_value();
  if (!fits) {
    return shape_error(r, at,
                       fmt::format("invalid value: integer `{}`, expected {}", n->text(), type));
  }
  out = std::move(*n);
  return {};
}

// Walks one value and gives the first key met twice in one object.
core::json::JsonResult<std::optional<std::string>> first_duplicate(Reader &r) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind == Kind::array) {
    TOBREK_JSON_TRY(r.begin_array());
    while (true) {
      auto more = r.next_element();
      TOBREK_JSON_TRY(more);
      if (!*more) {
        return std::nullopt;
      }
      auto inner = first_duplicate(r);
      if (!inner || *inner) {
        return inner;
      }
    }
  }
  if (*kind != Kind::object) {
    TOBREK_JSON_TRY(r.skip_value());
    return std::nullopt;
  }
  TOBREK_JSON_TRY(r.begin_object());
  std::set<std::string, std::less<>> keys;
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      return std::nullopt;
    }
    if (!keys.emplace(**key).second) {
      return std::string(**key);
    }
    auto inner = first_duplicate(r);
    if (!inner || *inner) {
      return inner;
    }
  }
}

} // namespace

std::string float_display(std::string_view literal) {
  // Floating point only to show a refused number the way the page's messages
  // show it; no value read here is ever used as a number.
  double value = 0;
  const char *end = literal.data() + literal.size();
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
  if (exp_text.front() == '+') {
    exp_text.remove_prefix(1);
  }
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const auto count = static_cast<int>(digits.size());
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

std::string found_at(const Reader &r, std::size_t at) {
  Reader copy = r.at(at);
  auto kind = copy.peek();
  if (!kind) {
    return "value";
  }
  if (*kind == Kind::array) {
    return "sequence";
  }
  if (*kind == Kind::object) {
    return "map";
  }
  auto value = copy.read_value();
  if (!value) {
    return "value";
  }
  if (const Number *n = value->as_number(); n && n->kind() == NumberKind::fraction) {
    return fmt::format("floating point `{}`", float_display(n->text()));
  }
  return core::json::describe_value(*value);
}

std::unexpected<JsonError> wrong_type(const Reader &r, std::string_view expected) {
  return shape_error(
      r, r.token_start(),
      fmt::format("invalid type: {}, expected {}", found_at(r, r.token_start()), expected));
}

Status expect_kind(Reader &r, Kind want, std::string_view expected) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != want) {
    return wrong_type(r, expected);
  }
  return {};
}

Status read_text(Reader &r, std::string &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::string, "a string"));
  auto s = r.read_string();
  TOBREK_JSON_TRY(s);
  out.assign(*s);
  return {};
}

Status read_bool(Reader &r, bool &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::boolean, "a boolean"));
  auto b = r.read_bool();
  TOBREK_JSON_TRY(b);
  out = *b;
  return {};
}

Status read_i64(Reader &r, std::int64_t &out) {
  Number n;
  TOBREK_JSON_TRY(read_integer(r, true, "i64", n));
  out = *n.as_i64();
  return {};
}

Status read_usize(Reader &r, std::uint64_t &out) {
  Number n;
  TOBREK_JSON_TRY(read_integer(r, false, "usize", n));
  out = *n.as_u64();
  return {};
}

Status read_texts(Reader &r, std::vector<std::string> &out) { return read_list(r, out, read_text); }

Status read_any(Reader &r, core::json::Value &out) {
  auto v = r.read_value();
  TOBREK_JSON_TRY(v);
  out = std::move(*v);
  return {};
}

Status read_enum_index(Reader &r, std::span<const std::string_view> names, std::size_t &index) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  const auto unknown = [&](std::size_t at, std::string_view name) {
    return shape_error(r, at,
                       fmt::format("unknown variant `{}`, expected {}", name,
                                   core::json::list_names({names.begin(), names.end()})));
  };
  const auto match = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        return i;
      }
    }
    return std::nullopt;
  };
  if (*kind == Kind::string) {
    const std::size_t at = r.token_start();
    auto s = r.read_string();
    TOBREK_JSON_TRY(s);
    const auto found = match(*s);
    if (!found) {
      return unknown(at, *s);
    }
    index = *found;
    return {};
  }
  if (*kind != Kind::object) {
    return wrong_type(r, "string or map");
  }
  // The object form: exactly one member, the name, holding null.
  const std::size_t object_at = r.token_start();
  TOBREK_JSON_TRY(r.begin_object());
  const auto not_single = [&] {
    return shape_error(r, object_at, "invalid value: map, expected map with a single key");
  };
  auto key = r.next_key();
  TOBREK_JSON_TRY(key);
  if (!key->has_value()) {
    return not_single();
  }
  const auto found = match(**key);
  if (!found) {
    return unknown(r.token_start(), **key);
  }
  auto value_kind = r.peek();
  TOBREK_JSON_TRY(value_kind);
  if (*value_kind != Kind::null) {
    return wrong_type(r, "unit");
  }
  TOBREK_JSON_TRY(r.read_null());
  auto more = r.next_key();
  TOBREK_JSON_TRY(more);
  if (more->has_value()) {
    return not_single();
  }
  index = *found;
  return {};
}

Status read_lang(Reader &r, store::Lang &out) { return read_enum(r, kLangNames, out); }

Args::Args(std::string_view command, std::string_view body) : command_(command), body_(body) {
  Reader r(body_);
  auto kind = r.peek();
  if (!kind && kind.error().fault == JsonFault::end_of_text) {
    return; // no body: no arguments
  }
  if (!kind) {
    body_fault_ = kind.error().description;
    return;
  }
  if (*kind != Kind::object) {
    body_fault_ = fmt::format("invalid type: {}, expected a map", found_at(r, r.token_start()));
    return;
  }
  auto fault = [&](const JsonError &e) {
    body_fault_ = e.description;
    members_.clear();
  };
  if (auto open = r.begin_object(); !open) {
    fault(open.error());
    return;
  }
  while (true) {
    auto key = r.next_key();
    if (!key) {
      fault(key.error());
      return;
    }
    if (!key->has_value()) {
      break;
    }
    bool twice = false;
    for (Member &m : members_) {
      if (m.key == **key) {
        m.twice = twice = true;
      }
    }
    if (!twice) {
      members_.push_back({std::string(**key), r.offset(), false});
    }
    if (auto skipped = r.skip_value(); !skipped) {
      fault(skipped.error());
      return;
    }
  }
  if (auto end = r.finish(); !end) {
    fault(end.error());
  }
}

std::string Args::failure(std::string_view key, std::string_view message) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message);
}

std::expected<std::optional<std::size_t>, std::string> Args::locate(std::string_view key,
                                                                    bool required) const {
  if (body_fault_) {
    return std::unexpected(failure(key, *body_fault_));
  }
  for (const Member &m : members_) {
    if (m.key != key) {
      continue;
    }
    if (m.twice) {
      return std::unexpected(failure(key, fmt::format("duplicate field `{}`", key)));
    }
    if (!required) {
      Reader r = Reader(body_).at(m.value_at);
      if (auto kind = r.peek(); kind && *kind == Kind::null) {
        return std::optional<std::size_t>{};
      }
    }
    return std::optional<std::size_t>{m.value_at};
  }
  if (required) {
    return std::unexpected(
        failure(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return std::optional<std::size_t>{};
}

std::optional<std::string> Args::duplicate_inside(std::size_t at) const {
  Reader r = Reader(body_).at(at);
  auto twice = first_duplicate(r);
  if (!twice || !*twice) {
    return std::nullopt; // the body was walked whole already: no fault here
  }
  return fmt::format("duplicate field `{}`", **twice);
}

} // namespace tobrek::app::records
