// Rounding of length outputs: how an authored increment is read, what a
// resolved policy holds, and which of the three parties decides (the rule,
// then the catalogue's default for the kind, then the workshop when the
// catalogue leaves it to the workshop).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/diagnostic.hpp"
#include "calc/records.hpp"
#include "catalog/system.hpp"
#include "numbers/rational.hpp"

namespace tobrek::core::calc {

using catalog::OutputKind;
using catalog::Source;
using numbers::Rational;
using numbers::RoundingMode;

// An increment as typed ("2mm") and its exact value in whole nanometres,
// 1 nm to 10^12 nm.
struct Increment {
  std::string authored;
  Rational nm;
  friend bool operator==(const Increment &, const Increment &) = default;
};

// The resolved rounding of one length output.
struct RoundingPolicy {
  RoundingLevel level = RoundingLevel::rule;
  Increment increment;
  RoundingMode mode = RoundingMode::half_even;
  Source source;
  // Only for level workshop: the workshop policy's key.
  std::optional<std::string> workshop_key;
  friend bool operator==(const RoundingPolicy &, const RoundingPolicy &) = default;
};

// The workshop's rounding of one length kind, keyed "workshop:<kind>".
struct WorkshopPolicy {
  std::string key;
  Increment increment;
  RoundingMode mode = RoundingMode::half_even;
  friend bool operator==(const WorkshopPolicy &, const WorkshopPolicy &) = default;
};
using WorkshopPolicies = std::map<OutputKind, WorkshopPolicy>;

// "workshop:" followed by the kind's serialised name.
std::string workshop_policy_key(OutputKind kind);
// Only cut_length, glass_dimension and gasket_length are rounded.
bool is_length_kind(OutputKind kind);

// A rule's own rounding, its increment already read.
struct RuleRoundingValue {
  Increment increment;
  RoundingMode mode = RoundingMode::half_even;
};

// The catalogue's default for one kind: a policy, or "the supplier is silent,
// the workshop decides".
struct DefaultPolicy {
  Increment increment;
  RoundingMode mode = RoundingMode::half_even;
  Source source;
};
struct SupplierSilent {
  Source source;
};
using SystemDefault = std::variant<DefaultPolicy, SupplierSilent>;

// Reads an authored increment: a length with a unit, 1 nm to 10^12 nm. Errors
// of the quantity reader pass unchanged, except that an out-of-range length
// (zero, negative, too large) is E_INVALID_INCREMENT without details.
std::expected<Increment, Diagnostic> parse_increment(std::string_view text);

// The first party that decides: the rule; else the catalogue default policy;
// else, when the catalogue default is supplier-silent, the workshop. Anything
// else is E_NO_ROUNDING_POLICY (no location, no details).
std::expected<RoundingPolicy, Diagnostic> select_rounding_policy(
    const std::optional<RuleRoundingValue> &rule_rounding, const Source *rule_rounding_source,
    const std::optional<SystemDefault> &system_default, const WorkshopPolicy *workshop_policy);

} // namespace tobrek::core::calc
