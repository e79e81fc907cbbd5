// Writing a catalogue document. Three forms from one description per record:
//  - the text form: compact JSON, members in each record's declared order;
//  - the value form: a json::Value (members held in byte order);
//  - the value form's canonical text, written without building the value
//    (what the content hash digests).
// An absent optional member is written as null, except five that are left
// out of their object: "names" of a role, "drawing" and "names" of a
// typology, "hinge" and "opens" of a leaf. Member writers (one member added
// to an object being written) serve the command answers too; there, an absent
// names, drawing or side is written as null.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/system.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {

std::string system_to_text(const System &system);
json::Value system_to_value(const System &system);
// The value form given to `w` member by member in canonical order, so that
// it writes canonical_json(system_to_value(system)) without building it.
void system_to_canonical(json::CanonicalWriter &w, const System &system);

// True when the value holds, at any depth, an object whose member "kind" is
// the string "fictional".
bool contains_fictional_source(const json::Value &value);

// Text form of single records (also used by tests and answers).
std::string source_to_text(const Source &source);
std::string rule_to_text(const Rule &rule);
std::string role_to_text(const Role &role);
std::string typology_to_text(const Typology &typology);

// Member writers, text form: each appends `"name":value` to the open object.
void origin_field_to_json(json::TextWriter &w, Origin origin);
void sources_field_to_json(json::TextWriter &w, const std::vector<Source> &sources);
void status_field_to_json(json::TextWriter &w, RevisionStatus status);
void validation_field_to_json(json::TextWriter &w, Validation validation);
void constants_field_to_json(json::TextWriter &w, const std::vector<Constant> &constants);
void derived_field_to_json(json::TextWriter &w, const std::vector<Derived> &derived);
void rounding_defaults_field_to_json(json::TextWriter &w,
                                     const std::vector<SystemRounding> &defaults);
void measuring_default_field_to_json(json::TextWriter &w, std::string_view name,
                                     const std::optional<MeasuringAuthored> &measuring);
void profiles_field_to_json(json::TextWriter &w, const std::vector<Profile> &profiles);
void accessories_field_to_json(json::TextWriter &w, const std::vector<Accessory> &accessories);
void typologies_field_to_json(json::TextWriter &w, const std::vector<Typology> &typologies);
void names_field_to_json(json::TextWriter &w, const std::optional<Names> &names);
void drawing_field_to_json(json::TextWriter &w, const std::optional<DrawingDescriptor> &drawing);
void leaf_kind_field_to_json(json::TextWriter &w, LeafKind kind);
void side_field_to_json(json::TextWriter &w, std::string_view name,
                        const std::optional<OpenDirection> &side);
void side_field_to_json(json::TextWriter &w, std::string_view name,
                        const std::optional<Hinge> &side);
void position_field_to_json(json::TextWriter &w, const std::optional<GlassPosition> &position);
void rounding_mode_field_to_json(json::TextWriter &w, RoundingMode mode);
void output_kind_field_to_json(json::TextWriter &w, std::string_view name, OutputKind kind);
// The span object alone: {"start":…,"end":…}.
void span_to_json(json::TextWriter &w, const Span &span);

// Member writers, value form: each inserts (or replaces) one member.
void origin_field_to_value(json::Object &o, Origin origin);
void sources_field_to_value(json::Object &o, const std::vector<Source> &sources);
void status_field_to_value(json::Object &o, RevisionStatus status);
void validation_field_to_value(json::Object &o, Validation validation);
void constants_field_to_value(json::Object &o, const std::vector<Constant> &constants);
void derived_field_to_value(json::Object &o, const std::vector<Derived> &derived);
void rounding_defaults_field_to_value(json::Object &o, const std::vector<SystemRounding> &defaults);
void measuring_default_field_to_value(json::Object &o, std::string_view name,
                                      const std::optional<MeasuringAuthored> &measuring);
void profiles_field_to_value(json::Object &o, const std::vector<Profile> &profiles);
void accessories_field_to_value(json::Object &o, const std::vector<Accessory> &accessories);
void typologies_field_to_value(json::Object &o, const std::vector<Typology> &typologies);
void names_field_to_value(json::Object &o, const std::optional<Names> &names);
json::Value names_to_value(const Names &names);
void drawing_field_to_value(json::Object &o, const std::optional<DrawingDescriptor> &drawing);
void leaf_kind_field_to_value(json::Object &o, LeafKind kind);
void side_field_to_value(json::Object &o, std::string_view name,
                         const std::optional<OpenDirection> &side);
void side_field_to_value(json::Object &o, std::string_view name, const std::optional<Hinge> &side);
void position_field_to_value(json::Object &o, const std::optional<GlassPosition> &position);
void rounding_mode_field_to_value(json::Object &o, RoundingMode mode);
void output_kind_field_to_value(json::Object &o, std::string_view name, OutputKind kind);
void kind_tag_to_value(json::Object &o, std::string_view variant);
void span_field_to_value(json::Object &o, const std::optional<Span> &span);

// The catalogue's source and count policy as single values (rule traces).
json::Value source_to_value(const Source &source);
json::Value count_policy_to_value(const CountPolicy &policy);

} // namespace tobrek::core::catalog
