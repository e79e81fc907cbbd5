// Compilation of one typology into the plan that calculation walks: one slot
// per role output in evaluation order, each with the rules that produce it,
// their authored fields (ends, measuring, bounds, rounding) resolved into
// exact values and policies; and the typology's glass pairs.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/diagnostic.hpp"
#include "calc/order.hpp"
#include "calc/rounding.hpp"
#include "catalog/system.hpp"
#include "numbers/rational.hpp"
#include "rules/check.hpp"

namespace tobrek::core::calc {

using numbers::Rational;

// One typology input with its resolved range (nanometres for lengths).
struct CompiledInput {
  std::string name;
  catalog::InputDim dim = catalog::InputDim::length;
  Rational min;
  Rational max;
  friend bool operator==(const CompiledInput &, const CompiledInput &) = default;
};

struct CompiledEnds {
  Rational start; // degrees
  Rational end;
  friend bool operator==(const CompiledEnds &, const CompiledEnds &) = default;
};

// Both ends are square: no convention is needed.
struct MeasuringNotNeeded {
  friend bool operator==(const MeasuringNotNeeded &, const MeasuringNotNeeded &) = default;
};
using CompiledMeasuring = std::variant<catalog::MeasuringAuthored, MeasuringNotNeeded>;

struct CompiledBounds {
  std::optional<Rational> min; // inclusive; nanometres for lengths, plain for counts
  std::optional<Rational> max;
  catalog::Source source;
  friend bool operator==(const CompiledBounds &, const CompiledBounds &) = default;
};

// The rounding of a rule, resolved as far as the catalogue allows: a policy
// (length rules), supplier-silent (length rules the workshop completes at
// calculation), or the count policy (count rules; exact when none is given).
struct RoundingByPolicy {
  RoundingPolicy policy;
};
struct RoundingSupplierSilent {
  catalog::Source source;
};
struct RoundingCount {
  catalog::CountPolicy policy;
};
using CompiledRounding = std::variant<RoundingByPolicy, RoundingSupplierSilent, RoundingCount>;

struct CompiledRule {
  std::string id;
  rules::TypedFormula formula;
  std::optional<rules::TypedFormula> condition; // none: always applies
  catalog::Target target;
  bool allow_zero = false;
  std::optional<CompiledEnds> ends;
  std::optional<CompiledMeasuring> measuring; // absent exactly when ends are
  std::optional<CompiledBounds> bounds;
  CompiledRounding rounding;
};

struct Slot {
  SlotKey key;
  std::vector<CompiledRule> rules; // rule order; possibly none
  std::vector<SlotKey> dependencies;
  std::optional<std::string> name;
  std::optional<SlotKey> quantity_key;
  bool optional = false;
};

struct GlassPair {
  std::string role;
  SlotKey width;
  SlotKey height;
  SlotKey quantity; // set whether or not the role declares a piece count
};

struct CompiledTypology {
  std::string id;
  std::vector<CompiledInput> inputs;
  std::vector<Slot> slots; // evaluation order
  std::vector<GlassPair> glass_pairs;
};

struct TypologyModel;

// The compiled typology, or the first field that cannot be resolved (slots in
// order, rules in order, fields start, end, measuring, min, max, own increment,
// default increment, selection), located in the document.
std::expected<CompiledTypology, Diagnostic> resolve_rule_fields(const catalog::System &system,
                                                                std::size_t typology_index,
                                                                const catalog::Typology &typology,
                                                                const TypologyModel &model,
                                                                const OutputGraph &graph);

// One typology compiled once per validation run: its output graph, then its
// rule fields. Every later phase reads this instead of compiling again.
struct TypologyCompilation {
  // The graph's findings, located in the document ("typologies[t]...");
  // empty when the graph stands.
  std::vector<Diagnostic> graph_findings;
  // Set once the graph stands: the compiled typology, or the first field that
  // cannot be resolved.
  std::optional<std::expected<CompiledTypology, Diagnostic>> compiled;
};

// Every typology paired with its model by position (as many as both have).
std::vector<TypologyCompilation> compile_typologies(const catalog::System &system,
                                                    const std::vector<TypologyModel> &models);

// The compiled typologies in order; or the graph findings of the first
// typology whose graph failed, else the first field that failed to resolve.
std::expected<std::vector<CompiledTypology>, std::vector<Diagnostic>>
compiled_typologies(std::vector<TypologyCompilation> compilations);

} // namespace tobrek::core::calc
