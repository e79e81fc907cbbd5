/*
 * Holds the shared state of one validation run and the helpers that read it. The constructor gives
 * each typology one empty range slot per input and an empty rule-check list. Later phases fill the
 * slots through set_input_range and append to rule_checks. build_typology_models turns the filled
 * state into models, and resolved_catalogue copies values and models back out in catalogue shape.
 * check_list_limits only reads the system and appends diagnostics.
 */
#include "validate/context.hpp"

#include <fmt/format.h>

namespace tobrek::core::validate {

ValidationContext::ValidationContext(const catalog::System &system_) : system(system_) {
  // Each inner vector is created holding inputs.size() empty optionals, so a slot exists for every
  // input before any range is parsed.
  input_ranges.reserve(system.typologies.size());
  for (const catalog::Typology &typology : system.typologies)
    input_ranges.emplace_back(typology.inputs.size());
  // Inner lists start empty and grow as rules are checked, which is why the accessors below
  // bound-check r as well as t.
  rule_checks.resize(system.typologies.size());
}

void ValidationContext::set_input_range(std::size_t typology, std::size_t input, InputSpec range) {
  // Indices outside the prepared slots are ignored silently rather than growing the table.
  if (typology < input_ranges.size() && input < input_ranges[typology].size())
    input_ranges[typology][input] = std::move(range);
}

// Returns a pointer into rule_checks, valid only while rule_checks[t] is not resized.
const rules::TypedFormula *ValidationContext::checked_formula(std::size_t t, std::size_t r) const {
  if (t >= rule_checks.size() || r >= rule_checks[t].size())
    return nullptr;
  const auto &formula = rule_checks[t][r].formula;
  return formula ? &*formula : nullptr;
}

const rules::TypedFormula *ValidationContext::checked_condition(std::size_t t,
                                                                std::size_t r) const {
  if (t >= rule_checks.size() || r >= rule_checks[t].size())
    return nullptr;
  const auto &condition = rule_checks[t][r].condition;
  return condition ? &*condition : nullptr;
}

std::map<std::string, Rational, std::less<>> named_values(const ValidationContext &ctx) {
  std::map<std::string, Rational, std::less<>> values;
  // Constants go in first so that a derived value with the same id overrides them. For example,
  // constant A=6 and derived A=12 give A=12.
  for (const auto &[id, quantity] : ctx.constant_values)
    values.emplace(id, quantity.value);
  for (const auto &[id, value] : ctx.derived_values)
    values.insert_or_assign(id, value);
  return values;
}

// Models are built into a local vector and assigned only after every typology succeeds, so an
// early false leaves ctx.models as it was.
bool build_typology_models(ValidationContext &ctx) {
  std::vector<TypologyModel> models;
  const auto &typologies = ctx.system.typologies;
  for (std::size_t t = 0; t < typologies.size(); ++t) {
    const catalog::Typology &typology = typologies[t];
    TypologyModel model;
    model.id = typology.id;
    for (std::size_t i = 0; i < typology.inputs.size(); ++i) {
      // Any input without a parsed range aborts the whole build, not just this typology.
      if (t >= ctx.input_ranges.size() || i >= ctx.input_ranges[t].size() ||
          !ctx.input_ranges[t][i])
        return false;
      const InputSpec &range = *ctx.input_ranges[t][i];
      model.inputs.push_back(
          CompiledInput{typology.inputs[i].name, range.dim, range.min.value, range.max.value});
    }
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      const rules::TypedFormula *formula = ctx.checked_formula(t, r);
      const rules::TypedFormula *condition = ctx.checked_condition(t, r);
      // A rule with no condition is accepted with a null condition. A rule that declares one needs
      // its checked form.
      if (!formula || (rule.condition && !condition))
        return false;
      // Copies the checked formula, so the model does not depend on rule_checks afterwards.
      ModelRule entry{rule.id, rule.role, rule.output_kind, *formula, std::nullopt};
      if (condition)
        entry.condition = *condition;
      model.rules.push_back(std::move(entry));
    }
    models.push_back(std::move(model));
  }
  ctx.models = std::move(models);
  return true;
}

catalog::ResolvedCatalogue resolved_catalogue(const ValidationContext &ctx) {
  catalog::ResolvedCatalogue out;
  out.constants = ctx.constant_values;
  out.derived = ctx.derived_values;
  // One resolved typology per model, in model order, which is system order when
  // build_typology_models succeeded.
  for (const TypologyModel &model : ctx.models) {
    catalog::ResolvedTypology typology;
    for (const CompiledInput &input : model.inputs)
      typology.inputs.push_back({input.min, input.max});
    for (const ModelRule &rule : model.rules)
      typology.rules.push_back({rule.formula, rule.condition});
    out.typologies.push_back(std::move(typology));
  }
  return out;
}

void check_list_size(ValidationContext &ctx, std::string_view path, std::size_t count,
                     std::size_t limit) {
  // Strictly greater, so a count equal to the limit passes: 512 passes, 513 is reported.
  if (count > limit)
    ctx.diagnostics.push_back(
        with_detail(make_diagnostic(DiagnosticCode::E_TOO_MANY_ITEMS, std::string(path)), "max",
                    std::to_string(limit)));
}

void check_list_limits(ValidationContext &ctx) {
  const catalog::System &system = ctx.system;
  // Constants and derived values share one limit of 512, reported at the path "constants".
  check_list_size(ctx, "constants", system.constants.size() + system.derived.size(), 512);
  check_list_size(ctx, "profiles", system.profiles.size(), 1024);
  check_list_size(ctx, "accessories", system.accessories.size(), 1024);
  check_list_size(ctx, "typologies", system.typologies.size(), 64);
  check_list_size(ctx, "sources", system.sources.size(), 256);
  // Append order is fixed: top-level lists, then each profile's bar lengths, then per typology its
  // inputs, roles and rules, followed by each role's outputs and each rule's acknowledgements.
  for (std::size_t p = 0; p < system.profiles.size(); ++p)
    check_list_size(ctx, fmt::format("profiles[{}].bar_lengths", p),
                    system.profiles[p].bar_lengths.size(), 32);
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    check_list_size(ctx, fmt::format("typologies[{}].inputs", t), typology.inputs.size(), 32);
    check_list_size(ctx, fmt::format("typologies[{}].roles", t), typology.roles.size(), 128);
    check_list_size(ctx, fmt::format("typologies[{}].rules", t), typology.rules.size(), 256);
    for (std::size_t r = 0; r < typology.roles.size(); ++r)
      check_list_size(ctx, fmt::format("typologies[{}].roles[{}].outputs", t, r),
                      typology.roles[r].outputs.size(), 8);
    for (std::size_t r = 0; r < typology.rules.size(); ++r)
      check_list_size(ctx, fmt::format("typologies[{}].rules[{}].acknowledgements", t, r),
                      typology.rules[r].acknowledgements.size(), 32);
  }
}

} // namespace tobrek::core::validate
