// Enumerations that are shown and stored by name keep their names in one
// array indexed by the enumerator's value; these read that array both ways.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tobrek::core {

// The name of `value`; `names[0]` for a value outside the table (only a bad
// cast can make one).
template <class Enum, std::size_t N>
constexpr std::string_view enum_name(const std::array<std::string_view, N> &names, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : names[0];
}

// The enumerator whose name is exactly `text`, or none.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> enum_from_name(const std::array<std::string_view, N> &names,
                                             std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) {
      return static_cast<Enum>(i);
    }
  }
  return std::nullopt;
}

} // namespace tobrek::core
