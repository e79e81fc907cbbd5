/*
 * Compiles each catalogue typology into the plan that calculation walks. compile_typologies first
 * checks a typology's references into an output graph, then resolve_rule_fields follows the
 * graph's evaluation order: it builds one slot per key from the matching role output and compiles
 * every rule whose slot key matches. compile_rule turns a rule's authored ends, bounds and
 * rounding into exact rationals and policies through the helpers above it. Every failure is
 * returned with the document path of the field that caused it. compiled_typologies then reduces
 * the per-typology results to either all plans or the diagnostics of the first failure.
 */
#include "calc/resolve.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calc/compiled.hpp"
#include "numbers/quantity.hpp"

namespace tobrek::core::calc {

namespace {

// Takes the diagnostic by value so a reader's error can be moved in and handed back with only its
// path replaced; code and details stay as the reader set them.
Diagnostic relocated(Diagnostic d, std::string path) {
  d.path = std::move(path);
  return d;
}

// Count kinds read their bounds as integers and take a count policy instead of an increment; every
// other kind is read as a length.
bool is_count_kind(OutputKind kind) {
  return kind == OutputKind::piece_count || kind == OutputKind::accessory_count;
}

// Only the first entry for a kind is ever seen, so later duplicates are ignored. The pointer
// refers into system and is valid only while system lives.
const catalog::SystemRounding *default_for(const catalog::System &system, OutputKind kind) {
  for (const catalog::SystemRounding &entry : system.rounding_defaults)
    if (entry.output_kind == kind)
      return &entry;
  return nullptr;
}

std::expected<std::optional<Rational>, Diagnostic>
resolve_bound(const std::optional<std::string> &text, OutputKind kind, const std::string &path) {
  // An absent bound is not an error: it yields an empty optional, which leaves that side of the
  // range open.
  if (!text)
    return std::nullopt;
  // parse_count is what rejects a fraction such as "2.5" with E_COUNT_NOT_INTEGER; lengths come
  // back as exact nanometres, so "300mm" gives 300000000.
  auto read = is_count_kind(kind) ? numbers::parse_count(*text)
                                  : numbers::parse_quantity(*text, numbers::Dim::length, false);
  if (!read)
    return std::unexpected(relocated(std::move(read.error()), path));
  return std::optional<Rational>(read->value);
}

std::expected<CompiledRounding, Diagnostic> resolve_rounding(const catalog::System &system,
                                                             const catalog::Rule &rule,
                                                             const std::string &rule_path) {
  // Count kinds return before the rule's own rounding is read, so an unreadable increment on a
  // count rule is never reported.
  if (is_count_kind(rule.output_kind))
    return RoundingCount{
        // A count rule without a count policy is rounded exactly.
        rule.count_policy.value_or(catalog::CountPolicy{catalog::CountPolicyExact{}})};

  std::optional<RuleRoundingValue> own;
  if (rule.rounding) {
    auto increment = parse_increment(rule.rounding->increment);
    if (!increment)
      return std::unexpected(
          relocated(std::move(increment.error()), rule_path + ".rounding.increment"));
    own = RuleRoundingValue{std::move(*increment), rule.rounding->mode};
  }
  std::optional<SystemDefault> fallback;
  // The default's increment is read even when the rule has its own rounding, so a broken default
  // fails every rule of that kind, including rules that would not use it.
  if (const catalog::SystemRounding *entry = default_for(system, rule.output_kind)) {
    if (const auto *silent =
            std::get_if<catalog::SystemDefaultSupplierSilent>(&entry->default_value)) {
      // The workshop completes it at calculation; a rule with its own
      // rounding simply has no default.
      if (!own)
        return RoundingSupplierSilent{silent->source};
    } else {
      const auto &fixed = std::get<catalog::SystemDefaultPolicy>(entry->default_value);
      auto increment = parse_increment(fixed.policy.increment);
      if (!increment)
        return std::unexpected(
            relocated(std::move(increment.error()),
                      fmt::format("rounding_defaults.{}", output_kind_display(rule.output_kind))));
      fallback = DefaultPolicy{std::move(*increment), fixed.policy.mode, fixed.source};
    }
  }
  // No workshop policy is passed here, and fallback is only ever a DefaultPolicy, so a rule with
  // neither its own rounding nor a kind default ends in E_NO_ROUNDING_POLICY at the rule's path.
  auto policy = select_rounding_policy(own, rule.rounding ? &rule.rounding->source : nullptr,
                                       fallback, nullptr);
  if (!policy)
    return std::unexpected(relocated(std::move(policy.error()), rule_path));
  return RoundingByPolicy{std::move(*policy)};
}

std::expected<CompiledRule, Diagnostic> compile_rule(const catalog::System &system,
                                                     const catalog::Rule &rule,
                                                     const ModelRule &model_rule,
                                                     const std::string &rule_path) {
  CompiledRule out;
  // Ends are read start then end, so a bad start is reported even when the end is also bad.
  if (rule.ends) {
    auto start = numbers::parse_value(rule.ends->start);
    if (!start)
      return std::unexpected(relocated(std::move(start.error()), rule_path + ".ends.start"));
    auto end = numbers::parse_value(rule.ends->end);
    if (!end)
      return std::unexpected(relocated(std::move(end.error()), rule_path + ".ends.end"));
    // The comparison is between exact rationals, so 89.999999 does not count as square and still
    // needs a convention.
    const Rational square(90);
    // Square at both ends discards any measuring the rule or system authored. Otherwise the rule's
    // convention wins over the system default. Measuring is set only inside this branch, so it is
    // present exactly when ends are.
    if (start->value == square && end->value == square) {
      out.measuring = MeasuringNotNeeded{};
    } else if (rule.measuring) {
      out.measuring = *rule.measuring;
    } else if (system.measuring_default) {
      out.measuring = *system.measuring_default;
    } else {
      return std::unexpected(
          make_diagnostic(DiagnosticCode::E_NO_MEASURING_CONVENTION, rule_path + ".ends"));
    }
    out.ends = CompiledEnds{start->value, end->value};
  }
  if (rule.bounds) {
    auto min = resolve_bound(rule.bounds->min, rule.output_kind, rule_path + ".bounds.min");
    if (!min)
      return std::unexpected(std::move(min.error()));
    auto max = resolve_bound(rule.bounds->max, rule.output_kind, rule_path + ".bounds.max");
    if (!max)
      return std::unexpected(std::move(max.error()));
    out.bounds = CompiledBounds{std::move(*min), std::move(*max), rule.bounds->source};
  }
  // Rounding is resolved after ends and bounds, which fixes the order in which a rule's errors are
  // reported.
  auto rounding = resolve_rounding(system, rule, rule_path);
  if (!rounding)
    return std::unexpected(std::move(rounding.error()));
  out.rounding = std::move(*rounding);
  out.id = rule.id;
  out.formula = model_rule.formula;
  out.condition = model_rule.condition;
  out.target = rule.target;
  out.allow_zero = rule.allow_zero;
  return out;
}

} // namespace

std::expected<CompiledTypology, Diagnostic> resolve_rule_fields(const catalog::System &system,
                                                                std::size_t typology_index,
                                                                const catalog::Typology &typology,
                                                                const TypologyModel &model,
                                                                const OutputGraph &graph) {
  const std::string typology_path = fmt::format("typologies[{}]", typology_index);
  // Rules are paired with model rules by position, so both the count and every id at the same
  // index must agree before model.rules[j] can be used below.
  bool consistent = typology.id == model.id && typology.rules.size() == model.rules.size();
  for (std::size_t j = 0; consistent && j < typology.rules.size(); ++j)
    consistent = typology.rules[j].id == model.rules[j].id;
  if (!consistent)
    return std::unexpected(make_diagnostic(DiagnosticCode::E_STRUCTURE, typology_path + ".rules"));

  CompiledTypology out;
  out.id = model.id;
  out.inputs = model.inputs;
  out.slots.reserve(graph.order.size());
  // Each slot comes from the graph's order, not from the roles. A key whose role or matching
  // output (kind and position) is missing yields E_STRUCTURE at ".roles"; the first matching role
  // and output are taken.
  for (const SlotKey &key : graph.order) {
    const catalog::Role *role = nullptr;
    for (const catalog::Role &candidate : typology.roles)
      if (candidate.id == key.role) {
        role = &candidate;
        break;
      }
    const catalog::RoleOutput *output = nullptr;
    if (role)
      for (const catalog::RoleOutput &candidate : role->outputs)
        if (candidate.kind == key.kind && slot_position(candidate.position) == key.position) {
          output = &candidate;
          break;
        }
    if (!output)
      return std::unexpected(
          make_diagnostic(DiagnosticCode::E_STRUCTURE, typology_path + ".roles"));

    Slot slot;
    slot.key = key;
    // Only cut lengths and glass dimensions get a quantity key, and only when the role's
    // piece-count slot appears in the graph's dependencies; a glass role without a piece count
    // leaves it empty.
    if (key.kind == OutputKind::cut_length || key.kind == OutputKind::glass_dimension) {
      SlotKey count{key.role, OutputKind::piece_count, SlotPosition::none};
      if (graph.dependencies.contains(count))
        slot.quantity_key = std::move(count);
    }
    // Rules keep document order, and the path carries the rule's index, e.g.
    // "typologies[0].rules[3]". A slot with no matching rule keeps an empty list.
    for (std::size_t j = 0; j < typology.rules.size(); ++j) {
      const catalog::Rule &rule = typology.rules[j];
      if (rule_slot_key(rule) != key)
        continue;
      auto compiled =
          compile_rule(system, rule, model.rules[j], fmt::format("{}.rules[{}]", typology_path, j));
      if (!compiled)
        return std::unexpected(std::move(compiled.error()));
      slot.rules.push_back(std::move(*compiled));
    }
    // A key absent from the dependency map leaves the slot with no dependencies.
    if (auto it = graph.dependencies.find(key); it != graph.dependencies.end())
      slot.dependencies = it->second;
    slot.name = output->name;
    // role cannot be null here, because output was only found through it.
    slot.optional = role->optional;
    out.slots.push_back(std::move(slot));
  }
  // A role yields a glass pair when it declares both a width and a height glass dimension. The
  // quantity key is filled in even when the role has no piece-count output.
  for (const catalog::Role &role : typology.roles) {
    bool width = false;
    bool height = false;
    for (const catalog::RoleOutput &output : role.outputs) {
      if (output.kind != OutputKind::glass_dimension)
        continue;
      width = width || slot_position(output.position) == SlotPosition::width;
      height = height || slot_position(output.position) == SlotPosition::height;
    }
    if (width && height)
      out.glass_pairs.push_back(
          GlassPair{role.id, SlotKey{role.id, OutputKind::glass_dimension, SlotPosition::width},
                    SlotKey{role.id, OutputKind::glass_dimension, SlotPosition::height},
                    SlotKey{role.id, OutputKind::piece_count, SlotPosition::none}});
  }
  return out;
}

std::vector<TypologyCompilation> compile_typologies(const catalog::System &system,
                                                    const std::vector<TypologyModel> &models) {
  // Typologies and models are paired by index; any surplus on either side is dropped without a
  // diagnostic.
  const std::size_t count = std::min(system.typologies.size(), models.size());
  std::vector<TypologyCompilation> out(count);
  for (std::size_t t = 0; t < count; ++t) {
    auto graph = check_references(system.typologies[t], parsed_rule_refs(models[t]));
    if (!graph) {
      for (Diagnostic &d : graph.error())
        d.path = fmt::format("typologies[{}].{}", t, d.path);
      out[t].graph_findings = std::move(graph.error());
      continue;
    }
    out[t].compiled = resolve_rule_fields(system, t, system.typologies[t], models[t], *graph);
  }
  return out;
}

std::expected<std::vector<CompiledTypology>, std::vector<Diagnostic>>
compiled_typologies(std::vector<TypologyCompilation> compilations) {
  // This first pass gives graph failures priority: any typology whose graph failed wins over a
  // field error in an earlier typology.
  for (TypologyCompilation &c : compilations)
    if (!c.graph_findings.empty() || !c.compiled)
      return std::unexpected(std::move(c.graph_findings));
  std::vector<CompiledTypology> out;
  out.reserve(compilations.size());
  for (TypologyCompilation &c : compilations) {
    // After the first pass, compiled is known to be set; the first field error is returned as a
    // one-element list.
    if (!*c.compiled)
      return std::unexpected(std::vector<Diagnostic>{std::move(c.compiled->error())});
    out.push_back(std::move(**c.compiled));
  }
  return out;
}

} // namespace tobrek::core::calc
