/*
 * Implements Number's factories and accessors, and Value's special members and member lookup. A
 * Number keeps one variant alternative per NumberKind, so its kind is the variant index. Integers
 * are held as unsigned when non-negative and as int64 only when negative. Because of that, the
 * defaulted equality compares both kind and value.
 */
#include "json/value.hpp"

#include <fmt/format.h>

namespace tobrek::core::json {

Number Number::from_unsigned(std::uint64_t value) {
  Number n;
  n.repr_ = value;
  return n;
}

Number Number::from_signed(std::int64_t value) {
  Number n;
  // Zero and positive values go to the unsigned alternative, so from_signed(5) ==
  // from_unsigned(5).
  if (value >= 0) {
    n.repr_ = static_cast<std::uint64_t>(value);
  } else {
    n.repr_ = value;
  }
  return n;
}

Number Number::from_fraction_text(std::string text) {
  Number n;
  n.repr_ = std::move(text);
  return n;
}

// This works only while the variant's alternative order matches NumberKind.
NumberKind Number::kind() const { return static_cast<NumberKind>(repr_.index()); }

std::optional<std::uint64_t> Number::as_u64() const {
  if (const auto *u = std::get_if<std::uint64_t>(&repr_)) {
    return *u;
  }
  return std::nullopt;
}

std::optional<std::int64_t> Number::as_i64() const {
  if (const auto *u = std::get_if<std::uint64_t>(&repr_)) {
    // An unsigned value above INT64_MAX, such as 2^63, has no int64 form and gives nullopt.
    if (*u <= static_cast<std::uint64_t>(INT64_MAX)) {
      return static_cast<std::int64_t>(*u);
    }
    return std::nullopt;
  }
  if (const auto *i = std::get_if<std::int64_t>(&repr_)) {
    return *i;
  }
  return std::nullopt;
}

std::string Number::text() const {
  if (const auto *u = std::get_if<std::uint64_t>(&repr_)) {
    return fmt::format("{}", *u);
  }
  if (const auto *i = std::get_if<std::int64_t>(&repr_)) {
    return fmt::format("{}", *i);
  }
  // Only a fraction reaches this line; its literal is returned as stored.
  return std::get<std::string>(repr_);
}

Value::Value(const Value &other) = default;
Value::Value(Value &&other) noexcept = default;
Value &Value::operator=(const Value &other) = default;
Value &Value::operator=(Value &&other) noexcept = default;
Value::~Value() = default;

const Value *Value::find(std::string_view name) const {
  const Object *o = as_object();
  if (o == nullptr) {
    return nullptr;
  }
  // std::less<> lets the map look up a string_view without building a std::string.
  const auto it = o->find(name);
  return it == o->end() ? nullptr : &it->second;
}

} // namespace tobrek::core::json
