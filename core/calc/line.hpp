// Calculation of one construction: one typology of a validated catalogue at
// the values typed for it, into what the workshop makes (profile cuts, glass
// panes, gasket lengths, accessory counts), with the line's findings, the
// catalogue findings that concern it, the trace of every output and the
// identity of the calculation.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "calc/compiled.hpp"
#include "calc/point.hpp"
#include "calc/provenance.hpp"
#include "calc/records.hpp"

namespace tobrek::core::calc {

struct CutPiece {
  std::string role;
  std::string profile;
  std::string exact_nm; // rational_to_text of the exact value
  FinalLength output;
  CompiledEnds ends;
  CompiledMeasuring measuring;
  std::uint64_t quantity = 0;
};

struct GlassPane {
  std::string role;
  FinalLength width;
  FinalLength height;
  std::uint64_t quantity = 0;
};

struct LengthAccessory {
  std::string role;
  std::string accessory;
  FinalLength output;
};

struct AccessoryCount {
  std::string role;
  std::string accessory;
  std::uint64_t count = 0;
};

struct LineResult {
  LineIdentity identity;
  std::vector<CutPiece> pieces; // all four lists in slot-key order
  std::vector<GlassPane> glass;
  std::vector<LengthAccessory> length_accessories;
  std::vector<AccessoryCount> accessories;
  std::vector<Diagnostic> diagnostics;     // this calculation's problems
  std::vector<Diagnostic> findings;        // catalogue warnings/acknowledged errors about it
  std::map<std::string, RuleTrace> traces; // by output key text
  bool ok = false;                         // diagnostics is empty
};

// "frame:cut_length", "glazing:glass_dimension:width".
std::string output_key_text(const SlotKey &key);

// A deep copy of a length output's rounding record.
ComputedOutput clone_rule_output(const ComputedOutput &output);

// The line, or the findings that stop it before or during evaluation
// (cancellation, unknown typology, bad input values). Once the point is
// evaluated, every output problem goes into the result's diagnostics.
std::expected<LineResult, std::vector<Diagnostic>>
calculate_line(const ValidatedSystem &system, std::string_view typology_id, const Values &inputs,
               const WorkshopPolicies &workshop, const CancelFlag &cancel);

} // namespace tobrek::core::calc
