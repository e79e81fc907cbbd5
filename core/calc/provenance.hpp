// What a calculated line was made from: the identity stamp of one line
// (catalogue, versions, typology, exact inputs, workshop policies used) and
// the provenance of the loaded catalogue. Both are stored with plans and
// snapshots under these member names and fixed values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiled.hpp"
#include "calc/records.hpp"
#include "rules/eval.hpp"
#include "json/value.hpp"

namespace tobrek::core::calc {

// Constants of this engine, carried by every identity and provenance it makes;
// they decide whether stored results of another engine are accepted.
inline constexpr std::string_view engine_version = "0.1.0";
inline constexpr std::uint32_t canon_version = 1;
inline constexpr std::uint32_t semantic_canon_version = 1;
inline constexpr std::uint32_t rules_spec_version = 1;
inline constexpr std::string_view hash_alg = "sha256";

// The loaded catalogue's stamp with the digest behind its hashes and the
// workshop's range; no typology and no inputs.
struct CalcProvenance : CatalogueStamp {
  std::string hash_alg;
  std::vector<WorkshopPolicyUsed> workshop_policies_used;
  std::optional<WorkshopRange> workshop_range_used;
  friend bool operator==(const CalcProvenance &, const CalcProvenance &) = default;
};

// The loaded catalogue's provenance with the given policies copied as given
// (repeats kept). Never fails.
CalcProvenance build_calc_provenance(const ValidatedSystem &system,
                                     std::vector<WorkshopPolicyUsed> policies);

// The identity of one line: the typology id as passed, every input as
// rational_to_text at the scale given, and the workshop policies in order of
// first use without repeats.
LineIdentity build_line_identity(const ValidatedSystem &system, std::string_view typology_id,
                                 const rules::Variables &inputs,
                                 const std::vector<WorkshopPolicyUsed> &policies_in_use_order);

// The first member of the stamp (system_id ... rules_spec_version, in
// declared order) in which a stored identity differs from the loaded
// catalogue's provenance, or none when the line belongs to it.
std::optional<std::string_view> first_provenance_difference(const CatalogueStamp &identity,
                                                            const CatalogueStamp &provenance);

// The stored form: the twelve members by name, versions and the revision as
// integers, "workshop_range_used" null or {"system_id", "typology_id",
// "inputs": {name: [min, max]}}.
json::Value calc_provenance_to_value(const CalcProvenance &provenance);

} // namespace tobrek::core::calc
