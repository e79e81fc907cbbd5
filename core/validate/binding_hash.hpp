// The binding hash that pins an acknowledged comparison: a SHA-256 over a
// text of length-prefixed fields that gathers everything the comparison's
// value depends on (its canonical text, the enclosing conditions, the ranges
// of the inputs it uses and, transitively, the constants, derived values and
// named outputs it uses). Stored documents depend on its exact form.
#pragma once

#include "base/diagnostic.hpp"
#include "base/enum_names.hpp"
#include "catalog/system.hpp"
#include "rules/check.hpp"
#include "validate/context.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrek::core::validate {

// One comparison of a rule that can be constant and that an acknowledgement
// may name: a node of the rule's formula (in_formula) or of its condition.
struct ConditionSite {
  std::uint32_t node = 0;
  Span span;
  bool in_formula = false;
  friend bool operator==(const ConditionSite &, const ConditionSite &) = default;
};

// Through which argument of an `if` a node is reached.
enum class Branch : std::uint8_t { cond, then, otherwise };
TOBREK_ENUM_NAMES(Branch, "cond", "then", "else")
// "cond", "then", "else": the second word of the field tag.
std::string_view branch_word(Branch branch);

// Appends tag ":" byte-length ":" text ";".
void push_hash_field(std::string &binding, std::string_view tag, std::string_view text);

// The `if`s that enclose `node` with the branch it lies in, outermost first.
std::vector<std::pair<std::uint32_t, Branch>> enclosing_branches(const rules::TypedFormula &table,
                                                                 std::uint32_t node);

// Adds the names of the variables at and below `node` (the subtree of
// collect_subtree).
void collect_variable_names(const rules::TypedFormula &table, std::uint32_t node,
                            std::set<std::string> &names);

// The text that the binding hash digests, for the site `node` of the rule's
// formula (in_formula) or condition, in typology `t`.
std::string binding_text(const ValidationContext &ctx, const catalog::System &system, std::size_t t,
                         const ModelRule &rule, std::uint32_t node, bool in_formula);

// 64 lowercase hexadecimal characters; never fails.
std::string compute_binding_hash(const ValidationContext &ctx, const catalog::System &system,
                                 std::size_t t, const ModelRule &rule, std::uint32_t node,
                                 bool in_formula);

// The finding of a comparison found constant over the samples; `condition`
// is the canonical text of the site, given by the caller.
Diagnostic constant_condition_finding(std::size_t t, std::size_t r, const ConditionSite &site,
                                      bool value, std::string_view point,
                                      std::string_view condition, DiagnosticCode code);

} // namespace tobrek::core::validate
