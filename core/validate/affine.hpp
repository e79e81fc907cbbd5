// Two exact, partial evaluators of a numeric sub-expression of a compiled
// formula over the whole box of input ranges: an affine form a*x + b in at
// most one unknown name, and a sound (not necessarily tight) interval. The
// formula analysis uses them to find where comparisons switch and which are
// settled everywhere. Whatever they cannot handle exactly is "not available"
// (an empty optional); they never report a finding.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "numbers/rational.hpp"
#include "rules/check.hpp"

namespace tobrek::core::validate {

using numbers::Rational;

// The range of one typology input, nanometres for lengths.
struct InputRange {
  Rational lo;
  Rational hi;
  friend bool operator==(const InputRange &, const InputRange &) = default;
};

// Name -> value for names whose value is fixed (constants, derived values).
using ConstantTable = std::map<std::string, Rational, std::less<>>;
// Input name -> its range.
using RangeTable = std::map<std::string, InputRange, std::less<>>;

// coefficient * name + constant, or a constant when `name` is absent (then
// the coefficient is zero). A form with a name and a zero coefficient (x - x)
// is still linear in that name.
struct AffineForm {
  std::optional<std::string> name;
  Rational coefficient;
  Rational constant;

  static AffineForm constant_form(Rational value) { return {std::nullopt, Rational(), value}; }
  static AffineForm linear(std::string name, Rational coefficient, Rational constant) {
    return {std::move(name), std::move(coefficient), std::move(constant)};
  }
  bool is_constant() const { return !name.has_value(); }
  friend bool operator==(const AffineForm &, const AffineForm &) = default;
};

struct Interval {
  Rational lo;
  Rational hi;
  friend bool operator==(const Interval &, const Interval &) = default;
};

// The form of node `node` of the table; names found in `constants` are
// fixed, any other name becomes the unknown.
std::optional<AffineForm> affine_form(const rules::TypedFormula &table, std::uint32_t node,
                                      const ConstantTable &constants);

// An interval holding every value node `node` takes while each input lies in
// its range (sound when every range has lo <= hi). A name neither constant
// nor ranged is not available.
std::optional<Interval> interval_bounds(const rules::TypedFormula &table, std::uint32_t node,
                                        const ConstantTable &constants, const RangeTable &ranges);

std::optional<AffineForm> scale_affine(const AffineForm &form, const Rational &k);
std::optional<AffineForm> add_affine(const AffineForm &f, const AffineForm &g);
Interval hull_of_four(const Rational &a, const Rational &b, const Rational &c, const Rational &d);

} // namespace tobrek::core::validate
