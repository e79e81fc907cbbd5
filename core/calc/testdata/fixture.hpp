// Small catalogues for the calculation tests, and a lenient validation run
// that turns one into a loaded (compiled) catalogue: constants, input ranges
// and formula checks only (so calculation's own guards can be tested on
// catalogues the full run would refuse), then the run's own models and
// typology compilation.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "calc/resolve.hpp"
#include "catalog/system.hpp"
#include "numbers/quantity.hpp"
#include "validate/context.hpp"
#include "validate/formula_checks.hpp"

namespace tobrek::core::testfix {

using namespace catalog;

// Each helper rule and catalogue entry below uses this source.
inline Source fictional() { return SourceFictional{}; }

// A length as typed ("1200", "1.2 m").
inline numbers::Rational len(std::string_view text) {
  // Throws when the text does not parse as a length, which fails the test using it.
  return numbers::parse_quantity(text, numbers::Dim::length, true).value().value;
}

inline Source document() {
  return SourceDocument{"Fitting guide", "B", std::nullopt, "12", std::nullopt};
}

inline Rule rule(std::string id, std::string role, OutputKind kind, std::string formula,
                 Target target) {
  Rule r;
  r.id = std::move(id);
  r.role = std::move(role);
  r.output_kind = kind;
  r.formula = std::move(formula);
  r.target = std::move(target);
  r.source = fictional();
  // Count kinds get an exact count policy; length kinds leave count_policy unset.
  if (kind == OutputKind::piece_count || kind == OutputKind::accessory_count)
    r.count_policy = CountPolicyExact{};
  return r;
}

inline RoleOutput out(OutputKind kind, std::optional<GlassPosition> position = std::nullopt,
                      std::optional<std::string> name = std::nullopt) {
  return RoleOutput{kind, position, std::move(name)};
}

// A window: a frame (cut, counted), a glazing (width, height, count), a
// gasket (length, rounded by the workshop) and hinges (count).
inline System window_system() {
  System s;
  s.id = "sys";
  s.revision = 3;
  s.origin = Origin::test_fixture;
  s.constants = {Constant{"JOINT", numbers::Dim::length, "6mm", fictional()}};
  s.derived = {Derived{"ALLOW", numbers::Dim::length, "2*JOINT", fictional()}};
  // Cut lengths and glass dimensions have fixed catalogue policies. The gasket has supplier
  // silence, so under select_rounding_policy only a workshop policy for gasket_length can round
  // it, and without one the selection reports E_NO_ROUNDING_POLICY.
  s.rounding_defaults = {
      SystemRounding{OutputKind::cut_length,
                     SystemDefaultPolicy{{numbers::RoundingMode::half_even, "1mm"}, fictional()}},
      SystemRounding{OutputKind::glass_dimension,
                     SystemDefaultPolicy{{numbers::RoundingMode::half_even, "2mm"}, fictional()}},
      SystemRounding{OutputKind::gasket_length, SystemDefaultSupplierSilent{fictional()}},
  };
  s.measuring_default = MeasuringAuthored{MeasuringConvention::long_point, fictional()};
  s.profiles = {Profile{"P1", "", "", {"6000mm"}}};
  s.accessories = {Accessory{"G1", "", "", AccessoryUnit::length},
                   Accessory{"H1", "", "", AccessoryUnit::piece}};
  Typology t;
  t.id = "win";
  t.inputs = {Input{"W", InputDim::length, "300mm", "3000mm"},
              Input{"H", InputDim::length, "300mm", "2500mm"}};
  t.roles = {
      Role{"frame", {out(OutputKind::cut_length), out(OutputKind::piece_count)}, false, {}},
      Role{"glazing",
           {out(OutputKind::glass_dimension, GlassPosition::width),
            out(OutputKind::glass_dimension, GlassPosition::height), out(OutputKind::piece_count)},
           false,
           {}},
      Role{"gasket", {out(OutputKind::gasket_length)}, false, {}},
      Role{"hinges", {out(OutputKind::accessory_count)}, false, {}},
  };
  // Built on its own because its ends must be set before it joins the list.
  Rule frame = rule("frame_len", "frame", OutputKind::cut_length, "W - JOINT", TargetProfile{"P1"});
  frame.ends = EndsAuthored{"45", "45"};
  // Order matters: the sampler tests edit rules by index, and rules[0], [1], [2], [5] and [6] are
  // frame_len, frame_n, glass_w, gasket_len and hinge_n.
  t.rules = {
      frame,
      rule("frame_n", "frame", OutputKind::piece_count, "2", TargetProfile{"P1"}),
      rule("glass_w", "glazing", OutputKind::glass_dimension, "W - ALLOW",
           TargetGlass{GlassPosition::width}),
      rule("glass_h", "glazing", OutputKind::glass_dimension, "H - ALLOW",
           TargetGlass{GlassPosition::height}),
      rule("glass_n", "glazing", OutputKind::piece_count, "1", TargetGlass{GlassPosition::width}),
      rule("gasket_len", "gasket", OutputKind::gasket_length, "2*W + 2*H", TargetAccessory{"G1"}),
      rule("hinge_n", "hinges", OutputKind::accessory_count, "if(H > 1500mm, 3, 2)",
           TargetAccessory{"H1"}),
  };
  s.typologies = {t};
  return s;
}

// The compiled catalogue, or the findings of the first phase that failed.
inline std::expected<calc::ValidatedSystem, std::vector<Diagnostic>> compile(System system) {
  validate::ValidationContext ctx(system);
  // A constant whose value does not parse is simply left out of the context here.
  for (const Constant &c : system.constants)
    if (auto q = numbers::parse_quantity(c.value, c.dim, true))
      ctx.constant_values.emplace(c.id, *q);
  for (std::size_t t = 0; t < system.typologies.size(); ++t)
    for (std::size_t i = 0; i < system.typologies[t].inputs.size(); ++i) {
      const Input &input = system.typologies[t].inputs[i];
      const bool count = input.dim == InputDim::count;
      // Count inputs are read as counts, all others as lengths.
      auto min = count ? numbers::parse_count(input.min)
                       : numbers::parse_quantity(input.min, numbers::Dim::length, false);
      auto max = count ? numbers::parse_count(input.max)
                       : numbers::parse_quantity(input.max, numbers::Dim::length, false);
      // The range is recorded only when both ends parse.
      if (min && max)
        ctx.set_input_range(t, i, {*min, *max, input.dim});
    }
  validate::check_formulas(ctx);
  validate::check_rule_formulas(ctx);
  // Any finding from the formula checks stops the run before models are built, and all findings
  // are returned together.
  if (!ctx.diagnostics.empty())
    return std::unexpected(ctx.diagnostics);
  // A failed model build is reported as a single E_STRUCTURE diagnostic with the detail "models".
  if (!validate::build_typology_models(ctx))
    return std::unexpected(std::vector<Diagnostic>{
        core::make_diagnostic(core::DiagnosticCode::E_STRUCTURE, "models")});
  auto compiled = calc::compiled_typologies(calc::compile_typologies(system, ctx.models));
  if (!compiled)
    return std::unexpected(std::move(compiled.error()));
  calc::ValidatedSystem out;
  out.typologies = std::move(*compiled);
  out.named_values = validate::named_values(ctx);
  out.constant_values = ctx.constant_values;
  out.derived_values = ctx.derived_values;
  out.models = ctx.models;
  // Both hashes are fixed 64-character strings, not computed from the catalogue.
  out.content_hash = std::string(64, 'c');
  out.semantic_hash = std::string(64, 'e');
  out.system = std::move(system);
  return out;
}

} // namespace tobrek::core::testfix
