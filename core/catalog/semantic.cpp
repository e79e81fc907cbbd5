/*
 * Builds the semantic form of a catalogue from a validated System and its ResolvedCatalogue. A
 * copy of the system first has its authored texts replaced with exact or canonical text, either
 * taken from the resolved entries or reparsed. The copy then goes through the catalogue writer
 * into a JSON value, members without meaning for the calculation are stripped from it, and
 * canonical JSON of the result is hashed. Normalising must come before writing, and stripping
 * after it, because the strip works on the written JSON member names. Any text that does not
 * parse, or has no resolved entry, keeps its authored form.
 */
#include "catalog/semantic.hpp"

#include <array>

#include "catalog/writer.hpp"
#include "rules/canonical.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {

namespace {

using numbers::rational_to_text;

// The exact text of a quantity of `dim`, or the text unchanged.
std::string normalize_quantity(const std::string &text, Dim dim) {
  // "6mm" gives "6000000", "-2.5mm" gives "-2500000" and "0mm" gives "0". "2 mm" does not parse
  // and comes back unchanged.
  const auto q = numbers::parse_quantity(text, dim, true);
  return q ? rational_to_text(q->value) : text;
}

// Angles are read as plain values without a unit, so "45.0" and "45" both become "45".
std::string normalize_angle(const std::string &text) {
  const auto angle = numbers::parse_value(text);
  return angle ? rational_to_text(angle->value) : text;
}

// Bounds on counts are dimensionless; every other output kind is bounded as a length.
Dim bound_dim(OutputKind kind) {
  return kind == OutputKind::piece_count || kind == OutputKind::accessory_count ? Dim::dimensionless
                                                                                : Dim::length;
}

// The formula and condition are replaced only when a resolved entry exists. The condition is
// cleared first so the result follows the resolved entry: a rule whose entry has no condition ends
// with none. Rounding, bounds and ends are normalised whether the rule is paired or not.
void normalize_rule(Rule &rule, const ResolvedRule *resolved) {
  if (resolved != nullptr) {
    rule.formula = rules::canonical_text(resolved->formula);
    rule.condition.reset();
    if (resolved->condition) {
      rule.condition = rules::canonical_text(*resolved->condition);
    }
  }
  if (rule.rounding) {
    rule.rounding->increment = normalize_length_text(rule.rounding->increment);
  }
  if (rule.bounds) {
    const Dim dim = bound_dim(rule.output_kind);
    // Iterates over pointers to both optional bounds; an absent bound stays absent and is written
    // as null.
    for (std::optional<std::string> *bound : {&rule.bounds->min, &rule.bounds->max}) {
      if (*bound) {
        **bound = normalize_quantity(**bound, dim);
      }
    }
  }
  if (rule.ends) {
    rule.ends->start = normalize_angle(rule.ends->start);
    rule.ends->end = normalize_angle(rule.ends->end);
  }
}

// Texts replaced by their exact or canonical forms; typologies, inputs and
// rules are paired with the resolved entries by position, and only pairs are
// replaced.
System normalized_copy(System s, const ResolvedCatalogue &resolved) {
  for (Constant &c : s.constants) {
    if (const auto it = resolved.constants.find(c.id); it != resolved.constants.end()) {
      c.value = rational_to_text(it->second.value);
    }
  }
  for (Derived &d : s.derived) {
    if (const auto it = resolved.derived.find(d.id); it != resolved.derived.end()) {
      d.formula = rational_to_text(it->second);
    }
  }
  for (Profile &p : s.profiles) {
    for (std::string &length : p.bar_lengths) {
      length = normalize_length_text(length);
    }
  }
  for (SystemRounding &r : s.rounding_defaults) {
    if (auto *p = std::get_if<SystemDefaultPolicy>(&r.default_value)) {
      p->policy.increment = normalize_length_text(p->policy.increment);
    }
  }
  for (std::size_t t = 0; t < s.typologies.size(); ++t) {
    Typology &typology = s.typologies[t];
    // Typologies beyond the resolved list get no entry; their rules are still normalised, but keep
    // their formula texts.
    const ResolvedTypology *rt = t < resolved.typologies.size() ? &resolved.typologies[t] : nullptr;
    for (std::size_t i = 0; rt != nullptr && i < typology.inputs.size() && i < rt->inputs.size();
         ++i) {
      typology.inputs[i].min = rational_to_text(rt->inputs[i].min);
      typology.inputs[i].max = rational_to_text(rt->inputs[i].max);
    }
    for (std::size_t i = 0; i < typology.rules.size(); ++i) {
      const bool paired = rt != nullptr && i < rt->rules.size();
      normalize_rule(typology.rules[i], paired ? &rt->rules[i] : nullptr);
    }
  }
  return s;
}

} // namespace

// Lengths are compared in their exact form, so "6m" and "6000mm" give the same text.
std::string normalize_length_text(std::string_view text) {
  return normalize_quantity(std::string(text), Dim::length);
}

// Array items inherit the array's holder, so objects in the "inputs" list count as held under
// "inputs". Members are removed before recursing, which means removed subtrees are never visited.
// Each remaining member's value is then visited with that member's name as its holder.
void strip_non_semantic(json::Value &value, std::string_view holder) {
  static constexpr std::array<std::string_view, 10> kRemoved = {
      "names",      "source",        "sources", "status",           "revision",
      "validation", "supplier_name", "drawing", "acknowledgements", "change_note"};
  if (json::Array *a = value.as_array()) {
    for (json::Value &item : *a) {
      strip_non_semantic(item, holder);
    }
    return;
  }
  json::Object *o = value.as_object();
  if (o == nullptr) {
    return;
  }
  for (std::string_view name : kRemoved) {
    if (const auto it = o->find(name); it != o->end()) {
      o->erase(it);
    }
  }
  if (holder != "inputs" && holder != "outputs") {
    if (const auto it = o->find("name"); it != o->end()) {
      o->erase(it);
    }
  }
  for (auto &[name, member] : *o) {
    strip_non_semantic(member, name);
  }
}

// Normalise, write, strip, then canonicalise; the canonical JSON fixes key order and spacing, so
// equal meaning gives equal bytes.
std::string semantic_form_text(const System &system, const ResolvedCatalogue &resolved) {
  json::Value value = system_to_value(normalized_copy(system, resolved));
  strip_non_semantic(value, "");
  return json::canonical_json(value);
}

// Only the text from semantic_form_text is hashed, so any change to that text changes the hash.
std::string semantic_form(const System &system, const ResolvedCatalogue &resolved) {
  return json::sha256_hex(semantic_form_text(system, resolved));
}

} // namespace tobrek::core::catalog
