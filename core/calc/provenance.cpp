/*
 * Stamps calculations with where they came from. A shared helper copies the catalogue's identity
 * fields from the validated system and adds this engine's version constants. The catalogue-level
 * provenance adds the hash algorithm, the workshop policies and the workshop range. A line
 * identity adds the typology, each input as exact text, and the workshop policies without repeats.
 * A stored identity can then be checked field by field against the loaded provenance, and a
 * provenance is serialised to JSON around the shared stamp fields.
 */
#include "calc/provenance.hpp"

#include <algorithm>

#include "calc/calc_json.hpp"

namespace tobrek::core::calc {

namespace {

// The catalogue's own fields come from the validated system; the version fields come from this
// engine's constants.
CatalogueStamp catalogue_stamp(const ValidatedSystem &system) {
  CatalogueStamp out;
  out.system_id = system.system.id;
  out.revision = system.system.revision;
  out.content_hash = system.content_hash;
  out.semantic_hash = system.semantic_hash;
  out.schema_version = system.system.schema_version;
  out.canon_version = canon_version;
  out.semantic_canon_version = semantic_canon_version;
  out.engine_version = std::string(engine_version);
  out.rules_spec_version = rules_spec_version;
  return out;
}

} // namespace

CalcProvenance build_calc_provenance(const ValidatedSystem &system,
                                     std::vector<WorkshopPolicyUsed> policies) {
  CalcProvenance out;
  // Assigns only the CatalogueStamp base part; the derived members are set after.
  static_cast<CatalogueStamp &>(out) = catalogue_stamp(system);
  out.hash_alg = std::string(hash_alg);
  out.workshop_policies_used = std::move(policies);
  out.workshop_range_used = system.workshop_range;
  return out;
}

LineIdentity build_line_identity(const ValidatedSystem &system, std::string_view typology_id,
                                 const rules::Variables &inputs,
                                 const std::vector<WorkshopPolicyUsed> &policies_in_use_order) {
  LineIdentity out;
  static_cast<CatalogueStamp &>(out) = catalogue_stamp(system);
  out.typology_id = std::string(typology_id);
  // Values are stored as exact rational text, keyed by input name.
  for (const auto &[name, value] : inputs)
    out.inputs.emplace(name, numbers::rational_to_text(value));
  // Linear search keeps the first occurrence in use order: policies A, B, A give A, B.
  for (const WorkshopPolicyUsed &policy : policies_in_use_order)
    if (std::find(out.workshop_policies_used.begin(), out.workshop_policies_used.end(), policy) ==
        out.workshop_policies_used.end())
      out.workshop_policies_used.push_back(policy);
  return out;
}

std::optional<std::string_view> first_provenance_difference(const CatalogueStamp &identity,
                                                            const CatalogueStamp &provenance) {
  // The checks follow the stamp's declared order, so only the first difference is reported.
  if (identity.system_id != provenance.system_id)
    return "system_id";
  if (identity.revision != provenance.revision)
    return "revision";
  if (identity.content_hash != provenance.content_hash)
    return "content_hash";
  if (identity.semantic_hash != provenance.semantic_hash)
    return "semantic_hash";
  if (identity.schema_version != provenance.schema_version)
    return "schema_version";
  if (identity.canon_version != provenance.canon_version)
    return "canon_version";
  if (identity.semantic_canon_version != provenance.semantic_canon_version)
    return "semantic_canon_version";
  if (identity.engine_version != provenance.engine_version)
    return "engine_version";
  if (identity.rules_spec_version != provenance.rules_spec_version)
    return "rules_spec_version";
  return std::nullopt;
}

json::Value calc_provenance_to_value(const CalcProvenance &provenance) {
  json::Value range;
  // With no workshop range, `range` stays a default value and is written as null.
  if (const auto &used = provenance.workshop_range_used) {
    json::Object inputs;
    for (const auto &[name, limits] : used->inputs)
      inputs.emplace(name, json::Array{limits.first, limits.second});
    range = json::Object{{"system_id", used->system_id},
                         {"typology_id", used->typology_id},
                         {"inputs", std::move(inputs)}};
  }
  // The stamp fields come first, followed by the provenance-only members.
  json::Object out = catalogue_stamp_to_value(provenance);
  out.emplace("hash_alg", provenance.hash_alg);
  out.emplace("workshop_range_used", std::move(range));
  workshop_policies_used_field_to_value(out, provenance.workshop_policies_used);
  return out;
}

} // namespace tobrek::core::calc
