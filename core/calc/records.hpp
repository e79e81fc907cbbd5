// Records that stand beside a catalogue document: what line calculation
// keeps of one computed output (its rule trace and calculation stamp), the
// workshop's rounding settings, and the expected outputs of a test-bench
// case. Plain data; line calculation, the workspace and catalogue editing
// fill them, and their JSON forms are written by calc/calc_json.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "numbers/rational.hpp"
#include "rules/eval.hpp"

namespace tobrek::core::calc {

using catalog::GlassPosition;
using catalog::OutputKind;
using numbers::Dim;
using numbers::RoundingMode;

// Who supplied the rounding of a length: the rule itself, the catalogue's
// default for the output kind, or the workshop setting.
enum class RoundingLevel : std::uint8_t { rule, system, workshop };
TOBREK_ENUM_NAMES(RoundingLevel, "rule", "system", "workshop")

// A workshop rounding policy that a calculation used.
struct WorkshopPolicyUsed {
  OutputKind output_kind = OutputKind::cut_length;
  std::string key;
  RoundingMode mode = RoundingMode::half_even;
  std::string increment_authored;
  friend bool operator==(const WorkshopPolicyUsed &, const WorkshopPolicyUsed &) = default;
};

// How one length output was rounded; the texts are written as calculation
// recorded them.
struct RoundingTrace {
  OutputKind output_kind = OutputKind::cut_length;
  std::string exact;         // rational_to_text of the exact value
  std::string exact_decimal; // exact_decimal_text of the exact value
  RoundingMode mode = RoundingMode::half_even;
  std::string increment_authored;
  std::string increment_nm;
  RoundingLevel level = RoundingLevel::rule;
  catalog::Source source;
  std::optional<std::string> workshop_key;
  std::string result;
  std::string delta; // result - exact
  friend bool operator==(const RoundingTrace &, const RoundingTrace &) = default;
};

// The rounding record of a computed length, as line calculation names it.
using ComputedOutput = RoundingTrace;

// The final value of a length output, reduced to machine integers at the
// internal scale, with its rounding.
struct FinalLength {
  numbers::BoundedFraction value;
  RoundingTrace record;
  friend bool operator==(const FinalLength &, const FinalLength &) = default;
};

// The final value of a counted output and the count policy applied.
struct FinalCount {
  std::uint64_t n = 0;
  catalog::CountPolicy policy;
  friend bool operator==(const FinalCount &, const FinalCount &) = default;
};

using FinalValue = std::variant<FinalLength, FinalCount>;

// One name a rule's formula used and the value it had.
struct Binding {
  std::string name;
  std::optional<std::string> authored;
  std::string canonical; // rational_to_text of the exact value
  Dim dim = Dim::length;
  std::string origin; // "input", "reference" or "constant_or_derived"
  friend bool operator==(const Binding &, const Binding &) = default;
};

// Which revision of which catalogue a calculation stands on, under which
// canonical forms, rule-language version and engine: the members a line's
// identity and a catalogue's provenance share, in the order a stored
// identity is compared with the loaded catalogue.
struct CatalogueStamp {
  std::string system_id;
  std::uint32_t revision = 0;
  std::string content_hash;
  std::string semantic_hash;
  std::uint32_t schema_version = 0;
  std::uint32_t canon_version = 0;
  std::uint32_t semantic_canon_version = 0;
  std::string engine_version;
  std::uint32_t rules_spec_version = 0;
  friend bool operator==(const CatalogueStamp &, const CatalogueStamp &) = default;
};

// The identity stamp of a calculated line, stored with plans and snapshots,
// and what a rule trace was calculated from.
struct LineIdentity : CatalogueStamp {
  std::string typology_id;
  std::map<std::string, std::string> inputs; // input name -> value text
  std::vector<WorkshopPolicyUsed> workshop_policies_used;
  friend bool operator==(const LineIdentity &, const LineIdentity &) = default;
};

// The trace of one computed output.
struct RuleTrace {
  std::string rule_id;
  std::string formula;
  std::vector<Binding> bindings; // in calculation order
  rules::EvalTrace nodes;
  std::optional<FinalValue> final_value;
  std::optional<core::Diagnostic> error;
  std::optional<LineIdentity> identity;
  std::vector<WorkshopPolicyUsed> workshop_policies_used;
  friend bool operator==(const RuleTrace &, const RuleTrace &) = default;
};

// The workshop's rounding of one output kind (kept by the workspace).
struct RoundingSetting {
  OutputKind output_kind = OutputKind::cut_length;
  RoundingMode mode = RoundingMode::half_even;
  std::string increment; // as stored
  friend bool operator==(const RoundingSetting &, const RoundingSetting &) = default;
};

// One expected output of a test-bench case.
struct Expected {
  std::string role;
  OutputKind kind = OutputKind::cut_length;
  std::optional<GlassPosition> position;
  std::string value;
  std::optional<std::pair<std::string, std::string>> ends; // start cut, end cut
  friend bool operator==(const Expected &, const Expected &) = default;
};

} // namespace tobrek::core::calc
