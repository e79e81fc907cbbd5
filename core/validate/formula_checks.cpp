/*
 * Checks and evaluates the formulas of a system document. check_formulas links derived values into
 * a DerivedGraph by the names their formulas use and refuses cycles and over-deep chains. It then
 * type-checks and evaluates the rest in the graph's post-order, so each value's dependencies are
 * already in value_scope and in the local value map. Every name that fails goes into
 * ctx.failed_names, and any later formula using such a name is dropped without a finding.
 * check_rule_formulas compiles every rule through check_rule_formula against typology_scope, so it
 * must run after check_formulas has filled that scope.
 */
#include "validate/formula_checks.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "rules/eval.hpp"

namespace tobrek::core::validate {

// Dimensionless breaks out of the switch and is checked as a count.
rules::ExpectedKind expected_for(numbers::Dim dim) {
  switch (dim) {
  case numbers::Dim::length:
    return rules::ExpectedKind::length;
  case numbers::Dim::area:
    return rules::ExpectedKind::area;
  case numbers::Dim::boolean:
    return rules::ExpectedKind::boolean;
  case numbers::Dim::dimensionless:
    break;
  }
  return rules::ExpectedKind::count;
}

bool is_length_output(catalog::OutputKind kind) {
  return kind == catalog::OutputKind::cut_length || kind == catalog::OutputKind::glass_dimension ||
         kind == catalog::OutputKind::gasket_length;
}

namespace {

// Returns the finding with its path replaced, keeping code, span and details; used for findings
// from the parser, the dimension check and evaluation.
Diagnostic at(Diagnostic d, std::string path) {
  d.path = std::move(path);
  return d;
}

// Three-state depth-first marking: on_path marks nodes on the current recursion path, so an edge
// to one of them closes a cycle; done nodes are not walked again.
enum class Visit : std::uint8_t { unvisited, on_path, done };

// Depth-first ordering of the derived values over their uses.
struct DerivedGraph {
  // edges[i] holds the indices of the derived values that formula i uses, sorted and without
  // repeats.
  std::vector<std::vector<std::size_t>> edges;
  // Set before the walk for refused or unparsable entries, and during it for cycle members, users
  // of a failed value and values past the depth limit.
  std::vector<bool> failed;
  std::vector<Visit> state;
  // Length of the longest chain ending at a value, counting the value itself: a formula using only
  // constants has depth 1. Failed values keep 0.
  std::vector<std::size_t> depth;
  std::vector<std::size_t> stack;
  // Post-order of accepted values: each comes after every value it uses, which is the order they
  // are evaluated in.
  std::vector<std::size_t> order;
  // Each cycle's members in path order, starting with the value the closing edge returns to.
  std::vector<std::vector<std::size_t>> cycles;
  // The first value past max_derived_depth on each over-long chain.
  std::vector<std::size_t> too_deep;

  // Walks n's dependencies first, then sets n's depth or failure from theirs. Finished nodes
  // return at once, so each value is walked once however many values use it.
  void visit(std::size_t n) {
    if (state[n] != Visit::unvisited)
      return;
    state[n] = Visit::on_path;
    stack.push_back(n);
    std::size_t deepest = 0;
    for (std::size_t d : edges[n]) {
      // The edge returns to a node still on the path, so the path from that node to here is a
      // cycle containing n. Example: x uses a, a uses b, b uses a; visiting b finds a on the path
      // and records [a, b], and x later fails through a.
      if (state[d] == Visit::on_path) {
        auto from = std::find(stack.begin(), stack.end(), d);
        std::vector<std::size_t> cycle(from, stack.end());
        for (std::size_t c : cycle)
          failed[c] = true;
        cycles.push_back(std::move(cycle));
        continue;
      }
      // After the call d is done; a failed dependency makes n fail silently, otherwise its depth
      // counts.
      visit(d);
      if (failed[d])
        failed[n] = true;
      else
        deepest = std::max(deepest, depth[d]);
    }
    stack.pop_back();
    state[n] = Visit::done;
    // Failed values get no depth and no place in order.
    if (failed[n])
      return;
    depth[n] = deepest + 1;
    // Example with the limit of 16: in a chain c0..c17 where each uses the previous one, c15
    // reaches 16 and is accepted, c16 reaches 17 and is reported, and c17 fails through c16
    // without a finding of its own.
    if (depth[n] <= max_derived_depth) {
      order.push_back(n);
    } else {
      failed[n] = true;
      // A value past the limit is failed, so its users fail through it and never compute a depth;
      // only values exactly one past the limit are listed.
      if (depth[n] == max_derived_depth + 1)
        too_deep.push_back(n);
    }
  }
};

} // namespace

bool uses_failed_name(const std::set<std::string, std::less<>> &failed, const rules::Expr &expr) {
  if (failed.empty())
    return false;
  // The empty check above skips the walk when nothing has failed; once a match is found, the walk
  // still visits every node but does no more lookups.
  bool found = false;
  rules::visit_expr(expr, [&](const rules::Expr &node) {
    if (const auto *variable = std::get_if<rules::Expr::Variable>(&node.node))
      found = found || failed.contains(variable->name);
  });
  return found;
}

std::optional<rules::TypedFormula> check_rule_formula(ValidationContext &ctx, std::string_view text,
                                                      const rules::Scope &scope,
                                                      rules::ExpectedKind expected,
                                                      const std::string &path) {
  auto expr = rules::parse_formula(text);
  if (!expr) {
    ctx.diagnostics.push_back(at(std::move(expr.error()), path));
    return std::nullopt;
  }
  // A formula using a failed name returns nothing and adds no finding, since that name's fault was
  // already reported.
  if (uses_failed_name(ctx.failed_names, **expr))
    return std::nullopt;
  // Unknown names and mismatches against the scope and the expected kind are reported by this
  // step.
  auto typed = rules::check_dimensions(**expr, scope, expected);
  if (!typed) {
    ctx.diagnostics.push_back(at(std::move(typed.error()), path));
    return std::nullopt;
  }
  return std::move(*typed);
}

void check_formulas(ValidationContext &ctx) {
  const catalog::System &system = ctx.system;
  rules::Variables values;
  // Only constants whose values parsed are in constant_values; they enter the scope with their
  // authored text, and the value map used for evaluation.
  for (const auto &[id, quantity] : ctx.constant_values) {
    ctx.value_scope.insert_or_assign(id, rules::ScopeEntry{quantity.authored, false, quantity.dim});
    values.insert_or_assign(id, quantity.value);
  }
  // Ids of all declared constants, parsed or not: a derived value may not take one, and a formula
  // naming one is not treated as unknown here.
  std::set<std::string, std::less<>> constant_ids;
  for (const catalog::Constant &constant : system.constants)
    constant_ids.insert(constant.id);
  // Input names of every typology; a derived value is shared by all typologies, so it may use none
  // of them.
  std::set<std::string, std::less<>> input_names;
  for (const catalog::Typology &typology : system.typologies)
    for (const catalog::Input &input : typology.inputs)
      input_names.insert(input.name);

  const std::size_t n = system.derived.size();
  DerivedGraph graph;
  graph.edges.resize(n);
  graph.failed.assign(n, false);
  graph.state.assign(n, Visit::unvisited);
  graph.depth.assign(n, 0);
  std::map<std::string, std::size_t, std::less<>> index;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string &id = system.derived[i].id;
    // A repeated constant id, earlier derived id or already failed name is refused without a
    // finding and kept out of index, so the name still means the constant or the first entry.
    // Example: derived JOINT = 1mm leaves JOINT at the constant's 6mm.
    if (constant_ids.contains(id) || index.contains(id) || ctx.failed_names.contains(id))
      graph.failed[i] = true;
    else
      index.emplace(id, i);
  }

  std::vector<rules::ExprPtr> parsed(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (graph.failed[i])
      continue;
    const catalog::Derived &derived = system.derived[i];
    const std::string path = fmt::format("derived[{}].formula", i);
    auto expr = rules::parse_formula(derived.formula);
    if (!expr) {
      ctx.diagnostics.push_back(at(std::move(expr.error()), path));
      ctx.failed_names.insert(derived.id);
      graph.failed[i] = true;
      continue;
    }
    // Each variable occurrence becomes a dependency edge, a failure or a finding; names matching
    // nothing are left for check_dimensions in the evaluation pass.
    rules::visit_expr(**expr, [&](const rules::Expr &node) {
      const auto *variable = std::get_if<rules::Expr::Variable>(&node.node);
      if (!variable)
        return;
      const std::string &name = variable->name;
      // Checked before index, so using a value whose parse failed in an earlier entry fails this
      // one silently.
      if (ctx.failed_names.contains(name)) {
        graph.failed[i] = true;
      } else if (auto it = index.find(name); it != index.end()) {
        graph.edges[i].push_back(it->second);
      } else if (constant_ids.contains(name)) {
        // a constant: always in scope
      } else if (input_names.contains(name)) {
        // One finding per occurrence, each carrying that occurrence's span: W + W gives spans 0..1
        // and 4..5.
        ctx.diagnostics.push_back(with_detail(
            at(make_diagnostic(DiagnosticCode::E_VARIABLE_NOT_IN_SCOPE), path), "name", name));
        ctx.diagnostics.back().span = node.span;
        graph.failed[i] = true;
      }
    });
    // Repeated uses of one value become one edge, so a formula such as a + a that names itself
    // records its cycle once.
    auto &edges = graph.edges[i];
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    parsed[i] = std::move(*expr);
  }

  // Starting from every index reaches values no other value uses.
  for (std::size_t i = 0; i < n; ++i)
    graph.visit(i);

  // A failed entry marks its name failed only when it owns the name in index; a refused duplicate
  // or constant-shadowing entry leaves the name usable.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string &id = system.derived[i].id;
    if (graph.failed[i])
      if (auto it = index.find(id); it != index.end() && it->second == i)
        ctx.failed_names.insert(id);
  }
  // The text lists the members and repeats the first to close the loop, as in a -> b -> a; the
  // finding sits at that first member's id.
  for (const auto &cycle : graph.cycles) {
    std::string text;
    for (std::size_t c : cycle)
      text += system.derived[c].id + " -> ";
    text += system.derived[cycle.front()].id;
    ctx.diagnostics.push_back(
        with_detail(make_diagnostic(DiagnosticCode::E_DEPENDENCY_CYCLE,
                                    fmt::format("derived[{}].id", cycle.front())),
                    "cycle", text));
  }
  for (std::size_t i : graph.too_deep)
    ctx.diagnostics.push_back(with_detail(
        make_diagnostic(DiagnosticCode::E_DEPENDENCY_TOO_DEEP, fmt::format("derived[{}].id", i)),
        "max", std::to_string(max_derived_depth)));

  // Dependencies come before their users here, so each formula finds its dependencies' scope
  // entries and values already added.
  for (std::size_t i : graph.order) {
    const catalog::Derived &derived = system.derived[i];
    const std::string path = fmt::format("derived[{}].formula", i);
    // A dependency that failed earlier in this pass makes this value fail silently too.
    if (!parsed[i] || uses_failed_name(ctx.failed_names, *parsed[i])) {
      ctx.failed_names.insert(derived.id);
      continue;
    }
    auto typed = rules::check_dimensions(*parsed[i], ctx.value_scope, expected_for(derived.dim));
    if (!typed) {
      ctx.diagnostics.push_back(at(std::move(typed.error()), path));
      ctx.failed_names.insert(derived.id);
      continue;
    }
    auto value = rules::eval_value(*typed, values);
    if (!value) {
      ctx.diagnostics.push_back(at(std::move(value.error()), path));
      ctx.failed_names.insert(derived.id);
      continue;
    }
    // The computed value must also lie in the range allowed for its dimension.
    if (auto range = numbers::check_quantity_range(*value, derived.dim, true); !range) {
      ctx.diagnostics.push_back(at(std::move(range.error()), path));
      ctx.failed_names.insert(derived.id);
      continue;
    }
    // Derived values enter the scope with no authored text, unlike constants.
    ctx.value_scope.insert_or_assign(derived.id,
                                     rules::ScopeEntry{std::nullopt, false, derived.dim});
    values.insert_or_assign(derived.id, *value);
    ctx.derived_values.insert_or_assign(derived.id, std::move(*value));
  }
}

rules::Scope typology_scope(const ValidationContext &ctx, const catalog::Typology &typology) {
  // Works on a copy, so inputs and outputs exist only for this typology; insert_or_assign lets an
  // input or output shadow a constant or derived value of the same name, and a later output an
  // earlier one.
  rules::Scope scope = ctx.value_scope;
  for (const catalog::Input &input : typology.inputs) {
    const bool count = input.dim == catalog::InputDim::count;
    scope.insert_or_assign(
        input.name, rules::ScopeEntry{std::nullopt, count,
                                      count ? numbers::Dim::dimensionless : numbers::Dim::length});
  }
  // Unnamed outputs cannot be referred to; length outputs are lengths, the rest whole
  // dimensionless values.
  for (const catalog::Role &role : typology.roles)
    for (const catalog::RoleOutput &output : role.outputs) {
      if (!output.name)
        continue;
      const bool length = is_length_output(output.kind);
      scope.insert_or_assign(*output.name, rules::ScopeEntry{std::nullopt, !length,
                                                             length ? numbers::Dim::length
                                                                    : numbers::Dim::dimensionless});
    }
  return scope;
}

void check_rule_formulas(ValidationContext &ctx) {
  const auto &typologies = ctx.system.typologies;
  // Grows rule_checks to one list per typology and never shrinks it.
  if (ctx.rule_checks.size() < typologies.size())
    ctx.rule_checks.resize(typologies.size());
  for (std::size_t t = 0; t < typologies.size(); ++t) {
    const catalog::Typology &typology = typologies[t];
    const rules::Scope scope = typology_scope(ctx, typology);
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      const std::string path = fmt::format("typologies[{}].rules[{}]", t, r);
      RuleCheck entry;
      entry.formula =
          check_rule_formula(ctx, rule.formula, scope,
                             is_length_output(rule.output_kind) ? rules::ExpectedKind::length
                                                                : rules::ExpectedKind::count,
                             path + ".formula");
      if (rule.condition)
        entry.condition = check_rule_formula(ctx, *rule.condition, scope,
                                             rules::ExpectedKind::boolean, path + ".condition");
      // An entry is pushed for every rule even when both checks failed, so rule_checks[t][r] lines
      // up with typologies[t].rules[r].
      ctx.rule_checks[t].push_back(std::move(entry));
    }
  }
}

} // namespace tobrek::core::validate
