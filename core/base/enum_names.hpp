// Enumerations that are shown and stored by name declare their names once,
// in declared order (index = value), beside the enumeration and in its
// namespace:
//
//   enum class Hinge : std::uint8_t { left, right, handed };
//   TOBREK_ENUM_NAMES(Hinge, "left", "right", "handed")
//
// (An enumeration named only through functions of its own, such as the
// finding codes, declares them in the file that defines those functions.)
// The functions below read those names both ways for any enumeration so
// declared; they find the names through the enumeration's own namespace.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#define TOBREK_ENUM_NAMES(E, ...)                                                                  \
  [[maybe_unused]] constexpr auto tobrek_enum_names(E) {                                           \
    return std::to_array<std::string_view>({__VA_ARGS__});                                         \
  }                                                                                                \
  [[maybe_unused]] constexpr std::string_view tobrek_enum_type_name(E) { return #E; }

namespace tobrek::core {

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  tobrek_enum_names(e);
};

template <NamedEnum E> inline constexpr auto enum_name_table = tobrek_enum_names(E{});

// The names in declared order.
template <NamedEnum E> constexpr std::span<const std::string_view> enum_names() {
  return enum_name_table<E>;
}

// The enumeration's own name, for messages.
template <NamedEnum E> constexpr std::string_view enum_type_name() {
  return tobrek_enum_type_name(E{});
}

// The name of `value`; the first name for a value outside the table (only a
// bad cast can make one).
template <NamedEnum E> constexpr std::string_view enum_name(E value) {
  const auto index = static_cast<std::size_t>(value);
  const auto &names = enum_name_table<E>;
  return index < names.size() ? names[index] : names[0];
}

// The enumerator whose name is exactly `text` (case-sensitive), or none.
template <NamedEnum E> constexpr std::optional<E> enum_from_name(std::string_view text) {
  const auto &names = enum_name_table<E>;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) {
      return static_cast<E>(i);
    }
  }
  return std::nullopt;
}

} // namespace tobrek::core
