/*
 * Defines, for each catalogue enumeration, the list of its JSON names and its type name, as
 * specializations of enum_names and enum_type_name. Most lists are written out here in the
 * enumerators' declared order. Dim and RoundingMode instead build theirs on first use from the
 * number library's own naming functions.
 */
#include "catalog/system.hpp"

#include <array>

namespace tobrek::core::catalog {

namespace {

// Builds N names by passing name_fn the value at each index 0..N-1, so entry i names the
// enumerator whose underlying value is i.
template <class E, std::size_t N> std::array<std::string_view, N> names_from(auto name_fn) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = name_fn(static_cast<E>(i));
  }
  return out;
}

} // namespace

// Each use makes a function-local constant array, so the returned span stays valid for the whole
// run. #E turns the type token into its name, for example "Origin".
#define TOBREK_ENUM_NAMES(E, ...)                                                                  \
  template <> std::span<const std::string_view> enum_names<E>() {                                  \
    static constexpr std::string_view names[] = {__VA_ARGS__};                                     \
    return names;                                                                                  \
  }                                                                                                \
  template <> std::string_view enum_type_name<E>() { return #E; }

TOBREK_ENUM_NAMES(Origin, "supplier", "example", "test_fixture")
TOBREK_ENUM_NAMES(RevisionStatus, "draft", "published")
TOBREK_ENUM_NAMES(Validation, "unvalidated", "validated")
TOBREK_ENUM_NAMES(OutputKind, "cut_length", "glass_dimension", "gasket_length", "piece_count",
                  "accessory_count")
TOBREK_ENUM_NAMES(MeasuringConvention, "long_point", "short_point")
TOBREK_ENUM_NAMES(AccessoryUnit, "piece", "length")
TOBREK_ENUM_NAMES(InputDim, "length", "count")
TOBREK_ENUM_NAMES(LeafKind, "fixed", "casement", "door", "sliding")
TOBREK_ENUM_NAMES(Hinge, "left", "right", "handed")
TOBREK_ENUM_NAMES(OpenDirection, "left", "right")
TOBREK_ENUM_NAMES(GlassPosition, "width", "height")

#undef TOBREK_ENUM_NAMES

// Dim and RoundingMode belong to the exact numbers; their names come from there.
template <> std::span<const std::string_view> enum_names<Dim>() {
  // Filled once, on the first call. The 4 must equal the number of Dim values, because names_from
  // asks for exactly that many.
  static const auto names = names_from<Dim, 4>(numbers::dim_name);
  return names;
}
template <> std::string_view enum_type_name<Dim>() { return "Dim"; }

template <> std::span<const std::string_view> enum_names<RoundingMode>() {
  static const auto names = names_from<RoundingMode, 4>(numbers::rounding_mode_name);
  return names;
}
template <> std::string_view enum_type_name<RoundingMode>() { return "RoundingMode"; }

} // namespace tobrek::core::catalog
