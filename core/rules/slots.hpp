// A compiled formula bound to numbered value slots, for callers that
// evaluate the same formulas at many points: the table's structure is checked
// and every variable resolved to its slot once, when it is bound, so that an
// evaluation looks nothing up by name. Values and failures are those of
// `eval_value` and `eval_marked` over the same names.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rules/marks.hpp"
#include "rules/program.hpp"

namespace tobrek::core::rules {

class SlotFormula {
public:
  static constexpr std::uint32_t no_slot = UINT32_MAX;
  // Per slot number, its value; an empty slot (or `no_slot`) reads as an
  // unknown name.
  using Slots = std::span<const std::optional<Rational>>;

  // `slot_of` gives the slot of each variable name, or `no_slot`. The formula
  // must outlive this object and stay unchanged.
  SlotFormula(const TypedFormula &formula,
              const std::function<std::uint32_t(std::string_view)> &slot_of);

  std::expected<Rational, Diagnostic> eval_value(Slots slots) const;
  std::expected<Rational, Diagnostic> eval_marked(Slots slots, std::vector<NodeMark> &marks) const;

private:
  const TypedFormula *formula_;
  std::vector<std::uint32_t> slot_of_node_;
  bool well_formed_;
  // What eval_value runs; none for tables it cannot flatten.
  std::optional<FormulaProgram> program_;
};

} // namespace tobrek::core::rules
