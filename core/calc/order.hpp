// The dependencies between the outputs of one typology (a counted output
// needs its role's piece count; a formula may use another output by name),
// the evaluation order they give, and the refusal of cycles and of chains
// longer than 16 outputs.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.hpp"
#include "base/enum_names.hpp"
#include "catalog/system.hpp"
#include "rules/check.hpp"

namespace tobrek::core::calc {

using catalog::OutputKind;

// none sorts before width before height; only glass dimensions have one.
enum class SlotPosition : std::uint8_t { none, width, height };
TOBREK_ENUM_NAMES(SlotPosition, "", "width", "height")

// The identity of one output of a typology. Ordered by role id bytes, then
// kind in declared order, then position: every map keyed by it is.
struct SlotKey {
  std::string role;
  OutputKind kind = OutputKind::cut_length;
  SlotPosition position = SlotPosition::none;
  friend bool operator==(const SlotKey &, const SlotKey &) = default;
  friend std::strong_ordering operator<=>(const SlotKey &, const SlotKey &) = default;
};

SlotPosition slot_position(const std::optional<catalog::GlassPosition> &position);
// "CutLength", "GlassDimension", ...; "Width", "Height".
std::string_view output_kind_display(OutputKind kind);
std::string_view position_display(SlotPosition position);
// "width" / "height" / "" for none.
std::string_view position_name(SlotPosition position);
// The key a rule feeds: its role, its kind and, for a glass dimension with a
// glass target, the target's position.
SlotKey rule_slot_key(const catalog::Rule &rule);

struct OutputGraph {
  std::vector<SlotKey> order;                           // evaluation order
  std::map<SlotKey, std::vector<SlotKey>> dependencies; // node order, no repeats
  std::map<SlotKey, std::uint32_t> depths;
};

// The longest chain of outputs that is accepted.
inline constexpr std::uint32_t max_output_depth = 16;

// The parsed formula and optional condition of one rule (the rules part of a
// typology model); only variable names are read.
struct ParsedRuleRef {
  const rules::TypedFormula *formula = nullptr;
  const rules::TypedFormula *condition = nullptr;
};

// The graph of one typology, or its one E_DEPENDENCY_CYCLE or its
// E_DEPENDENCY_TOO_DEEP findings, located relative to the typology
// ("roles[r].outputs[o]"). Only the first parsed_rules.size() rules are read.
std::expected<OutputGraph, std::vector<Diagnostic>>
check_references(const catalog::Typology &typology, const std::vector<ParsedRuleRef> &parsed_rules);

struct TypologyModel;
// The rule references of a model, in rule order.
std::vector<ParsedRuleRef> parsed_rule_refs(const TypologyModel &model);

// The graphs of every typology in order (typologies and models paired by
// position), or the findings of the first typology refused, prefixed with
// "typologies[t].".
std::expected<std::vector<OutputGraph>, std::vector<Diagnostic>>
collect_typology_references(const catalog::System &system,
                            const std::vector<TypologyModel> &models);

} // namespace tobrek::core::calc
