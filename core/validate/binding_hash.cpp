/*
 * Builds the text behind a binding hash and digests it with SHA-256. binding_text writes fields
 * through push_hash_field in a fixed order: the version, the site's canonical text, the rule
 * condition for a formula site, one field per enclosing if, the ranges of the inputs used, and the
 * entries for the other names used. Names are resolved through a work list, each looked up as an
 * input, a constant, a derived value or a named output, in that order. Derived values and named
 * outputs push the names they use back onto the list. Ranges and entries sit in maps keyed by
 * name, so their fields come out sorted by name whatever order the list visits them in.
 */
#include "validate/binding_hash.hpp"

#include "numbers/rational.hpp"
#include "rules/canonical.hpp"
#include "rules/expr.hpp"
#include "validate/analysis.hpp"
#include "validate/finding_list.hpp"
#include "json/sha256.hpp"

#include <fmt/format.h>

#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace tobrek::core::validate {
namespace {

// Written as the first field of every binding, so changing it changes every hash.
constexpr std::string_view binding_version = "tobrek-binding-v1";

// The canonical text of a node, or empty for a table without that node.
std::string canonical_or_empty(const rules::TypedFormula &graph, std::uint32_t node) {
  // An empty table, such as a condition with no nodes, yields an empty text, and the field is
  // still written as tag:0:.
  return node < graph.nodes.size() ? rules::canonical_text(graph, node) : std::string();
}

// Names of every variable node of a table, in table order.
void table_variable_names(const rules::TypedFormula &graph, std::deque<std::string> &work) {
  // Repeated names are pushed each time they occur, and binding_text skips the ones already
  // resolved.
  for (const rules::FormulaNode &node : graph.nodes) {
    if (node.kind == rules::NodeKind::Variable) {
      work.push_back(node.name);
    }
  }
}

// The rules of typology t that compute the named output, as the result text
// ("id:" [condition "|"] formula "|" per rule); the names they use go to
// the work list.
std::string result_text(const catalog::Typology &typology, const TypologyModel &model,
                        const catalog::Role &role, const catalog::RoleOutput &output,
                        std::deque<std::string> &work) {
  std::string text;
  // Stopping at the shorter list keeps l valid in both lists, since the typology rule at index l
  // pairs with the model rule at the same index.
  const std::size_t count = std::min(typology.rules.size(), model.rules.size());
  for (std::size_t l = 0; l < count; ++l) {
    const catalog::Rule &rule = typology.rules[l];
    if (rule.role != role.id || rule.output_kind != output.kind) {
      continue;
    }
    const auto glass = glass_target(rule.target);
    // For a glass output and a rule whose target yields a glass position, the positions must be
    // equal. In every other case the output must have no position, so a positioned output of
    // another kind takes no rule at all.
    const bool slot_matches = output.kind == catalog::OutputKind::glass_dimension && glass
                                  ? output.position == glass
                                  : !output.position.has_value();
    if (!slot_matches) {
      continue;
    }
    const ModelRule &checked = model.rules[l];
    text += rule.id;
    text += ':';
    if (checked.condition) {
      text += canonical_or_empty(*checked.condition, 0);
      text += '|';
      table_variable_names(*checked.condition, work);
    }
    text += canonical_or_empty(checked.formula, 0);
    text += '|';
    table_variable_names(checked.formula, work);
  }
  return text;
}

} // namespace

void push_hash_field(std::string &binding, std::string_view tag, std::string_view text) {
  // The byte-length prefix keeps fields apart even when a text contains ':' or ';'. For example,
  // tag v with text tobrek-binding-v1 gives v:17:tobrek-binding-v1;.
  binding += tag;
  binding += ':';
  binding += std::to_string(text.size());
  binding += ':';
  binding += text;
  binding += ';';
}

std::string_view branch_word(Branch branch) { return core::enum_name(branch); }

std::vector<std::pair<std::uint32_t, Branch>> enclosing_branches(const rules::TypedFormula &table,
                                                                 std::uint32_t node) {
  const auto &nodes = table.nodes;
  // A child listed by several parents keeps the last parent scanned.
  std::vector<std::optional<std::uint32_t>> parent(nodes.size());
  for (std::uint32_t p = 0; p < nodes.size(); ++p) {
    for (const std::uint32_t c : nodes[p].children) {
      if (c < nodes.size()) {
        parent[c] = p;
      }
    }
  }
  std::vector<std::pair<std::uint32_t, Branch>> found;
  std::uint32_t current = node;
  // A compiled table is a tree; the step bound keeps a damaged one from
  // looping.
  for (std::size_t steps = 0; current < nodes.size() && parent[current] && steps < nodes.size();
       ++steps) {
    const std::uint32_t p = *parent[current];
    if (nodes[p].kind == rules::NodeKind::If) {
      const auto &args = nodes[p].children;
      std::size_t j = 0;
      while (j < args.size() && args[j] != current) {
        ++j;
      }
      // The position of current among the if's arguments picks the branch: index 0 is the
      // condition, 1 the then value, and any other the else value.
      found.emplace_back(p, j == 0 ? Branch::cond : (j == 1 ? Branch::then : Branch::otherwise));
    }
    current = p;
  }
  // found was filled from the site outwards, so reversing it puts the outermost if first.
  return {found.rbegin(), found.rend()};
}

void collect_variable_names(const rules::TypedFormula &table, std::uint32_t node,
                            std::set<std::string> &names) {
  std::vector<std::uint32_t> subtree;
  collect_subtree(table, node, subtree);
  for (const std::uint32_t n : subtree) {
    // collect_subtree may append an index outside the table, which is skipped here.
    if (n < table.nodes.size() && table.nodes[n].kind == rules::NodeKind::Variable) {
      names.insert(table.nodes[n].name);
    }
  }
}

std::string binding_text(const ValidationContext &ctx, const catalog::System &system, std::size_t t,
                         const ModelRule &rule, std::uint32_t node, bool in_formula) {
  std::string binding;
  push_hash_field(binding, "v", binding_version);
  // A site in the condition always comes with one; the formula stands in
  // only so that a careless caller cannot crash this.
  const rules::TypedFormula &expr = in_formula || !rule.condition ? rule.formula : *rule.condition;
  std::set<std::string> used;
  push_hash_field(binding, "cond", canonical_or_empty(expr, node));
  collect_variable_names(expr, node, used);
  // Only a formula site of a conditioned rule writes the rule's whole condition, and that
  // condition's names join the used names.
  if (in_formula && rule.condition) {
    push_hash_field(binding, "rule", canonical_or_empty(*rule.condition, 0));
    collect_variable_names(*rule.condition, 0, used);
  }
  // Each enclosing if contributes its own condition, tagged with the branch holding the site. A
  // site that is itself an if's condition therefore gets an if-cond field equal to its cond field.
  for (const auto &[if_node, branch] : enclosing_branches(expr, node)) {
    const auto &args = expr.nodes[if_node].children;
    if (args.empty()) {
      continue;
    }
    push_hash_field(binding, fmt::format("if-{}", branch_word(branch)),
                    canonical_or_empty(expr, args[0]));
    collect_variable_names(expr, args[0], used);
  }

  const TypologyModel *model = t < ctx.models.size() ? &ctx.models[t] : nullptr;
  const catalog::Typology *typology =
      t < system.typologies.size() ? &system.typologies[t] : nullptr;
  std::map<std::string, std::string> ranges;
  std::map<std::string, std::pair<std::string_view, std::string>> entries;
  // The list starts with the site's names in sorted order. The check below skips names already
  // resolved, which also stops derived values that refer to each other from being followed again.
  std::deque<std::string> work(used.begin(), used.end());
  while (!work.empty()) {
    const std::string name = std::move(work.front());
    work.pop_front();
    if (entries.contains(name) || ranges.contains(name)) {
      continue;
    }
    // Inputs are tried first, so a name that is both an input and a constant is written only as a
    // range.
    if (model) {
      const auto input = std::find_if(model->inputs.begin(), model->inputs.end(),
                                      [&](const auto &in) { return in.name == name; });
      if (input != model->inputs.end()) {
        // Writes name=min..max with the exact bounds, so changing either end of a used input's
        // range changes the hash.
        ranges[name] = fmt::format("{}={}..{}", name, numbers::rational_to_text(input->min),
                                   numbers::rational_to_text(input->max));
        continue;
      }
    }
    if (const auto constant = ctx.constant_values.find(name);
        constant != ctx.constant_values.end()) {
      entries[name] = {"const", fmt::format("{}={}", name, constant->second.authored)};
      continue;
    }
    const auto derived = std::find_if(system.derived.begin(), system.derived.end(),
                                      [&](const catalog::Derived &d) { return d.id == name; });
    if (derived != system.derived.end()) {
      // The derived formula is written as authored, but its names are followed only when it
      // parses, so an unreadable formula pulls in nothing.
      if (auto parsed = rules::parse_formula(derived->formula)) {
        rules::visit_expr(**parsed, [&](const rules::Expr &e) {
          if (const auto *var = std::get_if<rules::Expr::Variable>(&e.node)) {
            work.push_back(var->name);
          }
        });
      }
      entries[name] = {"derived", fmt::format("{}={}", name, derived->formula)};
      continue;
    }
    // Only the first role output carrying the name is used, and a name matching nothing leaves no
    // field.
    if (typology && model) {
      bool found = false;
      for (const catalog::Role &role : typology->roles) {
        for (const catalog::RoleOutput &output : role.outputs) {
          if (output.name && *output.name == name) {
            entries[name] = {
                "result",
                fmt::format("{}={}", name, result_text(*typology, *model, role, output, work))};
            found = true;
            break;
          }
        }
        if (found) {
          break;
        }
      }
    }
  }
  // All range fields precede all entry fields, and entries mix their tags in name order, so const
  // c comes before derived d.
  for (const auto &[name, text] : ranges) {
    push_hash_field(binding, "range", text);
  }
  for (const auto &[name, entry] : entries) {
    push_hash_field(binding, entry.first, entry.second);
  }
  return binding;
}

std::string compute_binding_hash(const ValidationContext &ctx, const catalog::System &system,
                                 std::size_t t, const ModelRule &rule, std::uint32_t node,
                                 bool in_formula) {
  return json::sha256_hex(binding_text(ctx, system, t, rule, node, in_formula));
}

Diagnostic constant_condition_finding(std::size_t t, std::size_t r, const ConditionSite &site,
                                      bool value, std::string_view point,
                                      std::string_view condition, DiagnosticCode code) {
  // The path names the formula or the condition of rule r in typology t, according to the site.
  Diagnostic finding =
      make_diagnostic(code, fmt::format("typologies[{}].rules[{}].{}", t, r,
                                        site.in_formula ? "formula" : "condition"));
  finding.span = site.span;
  finding = with_detail(std::move(finding), "condition", condition);
  finding = with_detail(std::move(finding), "point", point);
  return with_detail(std::move(finding), "value", value ? "true" : "false");
}

} // namespace tobrek::core::validate
