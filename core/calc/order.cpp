/*
 * Builds the dependency graph between the outputs of one typology and orders them for evaluation.
 * check_references makes one node per declared role output. A cut length or glass dimension
 * depends on its role's piece count, and a rule adds an edge for each named output its formula or
 * condition reads. order_by_layers then either places every node or leaves a cycle, which
 * find_cycle spells out. Depths past max_output_depth are refused, and the accepted graph is
 * returned keyed by SlotKey. collect_typology_references runs this per typology and prefixes each
 * finding's path.
 */
#include "calc/order.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calc/compiled.hpp"
#include "calc/layers.hpp"

namespace tobrek::core::calc {

// Absent position maps to none; any position other than width maps to height.
SlotPosition slot_position(const std::optional<catalog::GlassPosition> &position) {
  if (!position)
    return SlotPosition::none;
  return *position == catalog::GlassPosition::width ? SlotPosition::width : SlotPosition::height;
}

std::string_view output_kind_display(OutputKind kind) {
  switch (kind) {
  case OutputKind::cut_length:
    return "CutLength";
  case OutputKind::glass_dimension:
    return "GlassDimension";
  case OutputKind::gasket_length:
    return "GasketLength";
  case OutputKind::piece_count:
    return "PieceCount";
  case OutputKind::accessory_count:
    return "AccessoryCount";
  }
  // Reached only for a value outside the listed kinds, which then displays as a cut length.
  return "CutLength";
}

std::string_view position_display(SlotPosition position) {
  switch (position) {
  case SlotPosition::width:
    return "Width";
  case SlotPosition::height:
    return "Height";
  case SlotPosition::none:
    break;
  }
  // None has no display text, so output_label appends no position for it.
  return "";
}

std::string_view position_name(SlotPosition position) { return core::enum_name(position); }

// Only a glass dimension rule aimed at a glass target carries a position. A rule whose key no
// declared output has is skipped by check_references.
SlotKey rule_slot_key(const catalog::Rule &rule) {
  SlotKey key{rule.role, rule.output_kind, SlotPosition::none};
  if (rule.output_kind == OutputKind::glass_dimension)
    if (const auto *glass = std::get_if<catalog::TargetGlass>(&rule.target))
      key.position = slot_position(glass->position);
  return key;
}

namespace {

struct Node {
  SlotKey key;
  std::string display;
  std::string path;
};

// Appends the node index of each variable that names a named output. A null formula, such as a
// rule without a condition, adds nothing. Repeats are removed later by the caller.
void add_name_uses(const rules::TypedFormula *formula,
                   const std::map<std::string, std::size_t, std::less<>> &names,
                   std::vector<std::size_t> &deps) {
  if (!formula)
    return;
  for (const rules::FormulaNode &node : formula->nodes) {
    if (node.kind != rules::NodeKind::Variable)
      continue;
    if (auto it = names.find(node.name); it != names.end())
      deps.push_back(it->second);
  }
}

} // namespace

std::expected<OutputGraph, std::vector<Diagnostic>>
check_references(const catalog::Typology &typology,
                 const std::vector<ParsedRuleRef> &parsed_rules) {
  std::vector<Node> nodes;
  // Only named outputs can be referenced; an unnamed output's display text is never looked up
  // here.
  std::map<std::string, std::size_t, std::less<>> names; // the later output wins
  for (std::size_t r = 0; r < typology.roles.size(); ++r) {
    const catalog::Role &role = typology.roles[r];
    for (std::size_t o = 0; o < role.outputs.size(); ++o) {
      const catalog::RoleOutput &output = role.outputs[o];
      Node node;
      node.key = SlotKey{role.id, output.kind, slot_position(output.position)};
      node.display = output.name ? *output.name
                                 : fmt::format("{}:{}", role.id, output_kind_display(output.kind));
      node.path = fmt::format("roles[{}].outputs[{}]", r, o);
      if (output.name)
        names[*output.name] = nodes.size();
      nodes.push_back(std::move(node));
    }
  }
  // With two outputs of one key, rules and piece counts resolve to the later node, leaving the
  // earlier one without rule edges.
  std::map<SlotKey, std::size_t> keys; // the later output wins
  for (std::size_t i = 0; i < nodes.size(); ++i)
    keys[nodes[i].key] = i;

  std::vector<std::vector<std::size_t>> deps(nodes.size());
  // Only cut lengths and glass dimensions wait for their role's piece count, and only when the
  // role declares one.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const SlotKey &key = nodes[i].key;
    if (key.kind != OutputKind::cut_length && key.kind != OutputKind::glass_dimension)
      continue;
    auto it = keys.find(SlotKey{key.role, OutputKind::piece_count, SlotPosition::none});
    if (it != keys.end())
      deps[i].push_back(it->second);
  }
  // Rules and parsed rules are paired by position; rules past the shorter list are not read.
  const std::size_t rule_count = std::min(parsed_rules.size(), typology.rules.size());
  for (std::size_t j = 0; j < rule_count; ++j) {
    auto it = keys.find(rule_slot_key(typology.rules[j]));
    // A rule feeding an undeclared output, like a gasket rule on a role with no gasket, adds no
    // edge.
    if (it == keys.end())
      continue;
    add_name_uses(parsed_rules[j].formula, names, deps[it->second]);
    add_name_uses(parsed_rules[j].condition, names, deps[it->second]);
  }
  // Sorting by node index and dropping repeats turns, for example, [6, 0, 6] into [0, 6], the
  // order later copied into graph.dependencies.
  for (auto &list : deps) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }

  const LayeredOrder layered = order_by_layers(deps);
  std::vector<Diagnostic> findings;
  // A node left unplaced waits, directly or not, on a cycle.
  if (layered.order.size() < nodes.size()) {
    // The text closes the loop on its first node, e.g. "A -> B -> A", and the finding is located
    // at that node.
    const std::vector<std::size_t> cycle = find_cycle(deps, layered.placed);
    if (!cycle.empty()) {
      std::string text;
      for (std::size_t n : cycle)
        text += nodes[n].display + " -> ";
      text += nodes[cycle.front()].display;
      findings.push_back(with_detail(
          make_diagnostic(DiagnosticCode::E_DEPENDENCY_CYCLE, nodes[cycle.front()].path), "path",
          text));
    } else {
      // Unplaced nodes always hold a cycle; never refuse without a finding.
      findings.push_back(make_diagnostic(DiagnosticCode::E_DEPENDENCY_CYCLE, "roles"));
    }
    return std::unexpected(std::move(findings));
  }
  // A node with no dependencies has depth 1, so a chain of 16 ends at depth 16. Only nodes at
  // exactly 17 are reported: in a chain of 18, N16 is reported and N17 is not.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (layered.depth[i] == max_output_depth + 1)
      findings.push_back(
          with_detail(make_diagnostic(DiagnosticCode::E_DEPENDENCY_TOO_DEEP, nodes[i].path), "max",
                      std::to_string(max_output_depth)));
  if (!findings.empty())
    return std::unexpected(std::move(findings));

  OutputGraph graph;
  for (std::size_t n : layered.order)
    graph.order.push_back(nodes[n].key);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::vector<SlotKey> list;
    for (std::size_t d : deps[i])
      list.push_back(nodes[d].key);
    // With repeated keys the later output's entry stands, as in the key table.
    graph.dependencies[nodes[i].key] = std::move(list);
    graph.depths[nodes[i].key] = layered.depth[i];
  }
  return graph;
}

// The references point into model.rules, so the model must outlive them.
std::vector<ParsedRuleRef> parsed_rule_refs(const TypologyModel &model) {
  std::vector<ParsedRuleRef> refs;
  refs.reserve(model.rules.size());
  for (const ModelRule &rule : model.rules)
    refs.push_back({&rule.formula, rule.condition ? &*rule.condition : nullptr});
  return refs;
}

std::expected<std::vector<OutputGraph>, std::vector<Diagnostic>>
collect_typology_references(const catalog::System &system,
                            const std::vector<TypologyModel> &models) {
  std::vector<OutputGraph> graphs;
  // Typologies and models are paired by index; extras on either side are ignored.
  const std::size_t count = std::min(system.typologies.size(), models.size());
  for (std::size_t t = 0; t < count; ++t) {
    auto graph = check_references(system.typologies[t], parsed_rule_refs(models[t]));
    if (!graph) {
      std::vector<Diagnostic> findings = std::move(graph.error());
      for (Diagnostic &d : findings)
        d.path = fmt::format("typologies[{}].{}", t, d.path);
      return std::unexpected(std::move(findings));
    }
    graphs.push_back(std::move(*graph));
  }
  return graphs;
}

} // namespace tobrek::core::calc
