// The loaded form of a catalogue: the typology models a validation run
// builds once the static checks pass, what a run reports (`Findings`) and
// what a successful run hands on (`ValidatedSystem`), which line calculation
// starts from.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostic.hpp"
#include "calc/resolve.hpp"
#include "catalog/system.hpp"
#include "numbers/quantity.hpp"
#include "rules/check.hpp"

namespace tobrek::core::calc {

using numbers::Quantity;

// Per rule of a typology model.
struct ModelRule {
  std::string id;
  std::string role;
  catalog::OutputKind output_kind = catalog::OutputKind::cut_length;
  rules::TypedFormula formula;
  std::optional<rules::TypedFormula> condition;
};

// One typology as the later phases see it once every static check passed.
struct TypologyModel {
  std::string id;
  std::vector<CompiledInput> inputs; // resolved ranges, input order
  std::vector<ModelRule> rules;      // rule order
};

// What a validation reports.
struct Findings {
  std::vector<Diagnostic> diagnostics;
  // At least one W_SAMPLING_FALLBACK was returned by the dynamic checks.
  bool sampling_fallback = false;
};

// The workshop's own input range for one typology of a system; inputs map
// name -> (min, max) as authored.
struct WorkshopRange {
  std::string system_id;
  std::string typology_id;
  std::map<std::string, std::pair<std::string, std::string>> inputs;
  friend bool operator==(const WorkshopRange &, const WorkshopRange &) = default;
};

// A catalogue that passed validation, as it is kept loaded.
struct ValidatedSystem {
  catalog::System system;
  std::vector<TypologyModel> models;
  std::map<std::string, Quantity, std::less<>> constant_values;
  std::map<std::string, Rational, std::less<>> derived_values;
  // Where every point evaluation starts: constants, then derived values.
  std::map<std::string, Rational, std::less<>> named_values;
  std::vector<CompiledTypology> typologies; // document order
  Findings findings;
  std::string content_hash;
  std::string semantic_hash;
  std::optional<WorkshopRange> workshop_range;
};

} // namespace tobrek::core::calc
