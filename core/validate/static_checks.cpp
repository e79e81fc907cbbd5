/*
 * Runs a fixed sequence of static checks over a catalogue System and appends findings to
 * ctx.diagnostics in call order. The checks that take the whole ValidationContext also leave
 * results for later steps. check_constants stores parsed values in ctx.constant_values, and both
 * it and check_derived_dims add rejected ids to ctx.failed_names before the formula checks receive
 * the same context. The checks defined here cover constants, bar lengths, rounding defaults,
 * origin, source provenance and rounding in example formulas.
 */
#include "validate/static_checks.hpp"

#include "calc/rounding.hpp"
#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"
#include "rules/expr.hpp"
#include "validate/drawing_checks.hpp"
#include "validate/finding_list.hpp"
#include "validate/formula_checks.hpp"
#include "validate/names.hpp"
#include "validate/typology_checks.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace tobrek::core::validate {
namespace {

bool is_fictional(const catalog::Source &source) {
  return std::holds_alternative<catalog::SourceFictional>(source);
}

// Every alternative of SystemDefaultAuthored has a source member, and visit returns a reference to
// it that lives as long as d.
const catalog::Source &default_source(const catalog::SystemDefaultAuthored &d) {
  return std::visit([](const auto &variant) -> const catalog::Source & { return variant.source; },
                    d);
}

// Examples and test fixtures share the same provenance rules.
bool is_example_or_fixture(catalog::Origin origin) {
  return origin == catalog::Origin::example || origin == catalog::Origin::test_fixture;
}

} // namespace

void check_constants(ValidationContext &ctx) {
  const auto &constants = ctx.system.constants;
  for (std::size_t i = 0; i < constants.size(); ++i) {
    const catalog::Constant &constant = constants[i];
    // A boolean constant is reported at its dim and marked failed, and its value is never parsed.
    if (constant.dim == numbers::Dim::boolean) {
      add(ctx.diagnostics, DiagnosticCode::E_STRUCTURE, fmt::format("constants[{}].dim", i));
      ctx.failed_names.insert(constant.id);
      continue;
    }
    auto quantity = numbers::parse_quantity(constant.value, constant.dim, true);
    // The parser's own diagnostic is reported at the value path, and the id is marked failed.
    if (!quantity) {
      add_at(ctx.diagnostics, std::move(quantity.error()), fmt::format("constants[{}].value", i));
      ctx.failed_names.insert(constant.id);
      continue;
    }
    // Only constants that pass both tests get a parsed quantity.
    ctx.constant_values.emplace(constant.id, std::move(*quantity));
  }
}

void check_derived_dims(ValidationContext &ctx) {
  const auto &derived = ctx.system.derived;
  for (std::size_t i = 0; i < derived.size(); ++i) {
    // Only the dimension is checked here: a boolean derived value is reported and its id marked
    // failed.
    if (derived[i].dim == numbers::Dim::boolean) {
      add(ctx.diagnostics, DiagnosticCode::E_STRUCTURE, fmt::format("derived[{}].dim", i));
      ctx.failed_names.insert(derived[i].id);
    }
  }
}

void check_bar_lengths(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t p = 0; p < system.profiles.size(); ++p) {
    const auto &bars = system.profiles[p].bar_lengths;
    const std::string path = fmt::format("profiles[{}].bar_lengths", p);
    // An empty list gives one E_REQUIRED and nothing else for that profile.
    if (bars.empty()) {
      add(out, DiagnosticCode::E_REQUIRED, path);
      continue;
    }
    std::vector<numbers::Rational> seen;
    for (std::size_t j = 0; j < bars.size(); ++j) {
      const std::string bar_path = fmt::format("{}[{}]", path, j);
      auto length = numbers::parse_quantity(bars[j], numbers::Dim::length, false);
      // An unparsable bar is reported with the parser's diagnostic and left out of the repeat
      // comparison.
      if (!length) {
        add_at(out, std::move(length.error()), bar_path);
        continue;
      }
      // Values, not texts: "6000mm" and "6m" are the same bar.
      bool repeated = false;
      for (const numbers::Rational &earlier : seen) {
        repeated = repeated || earlier == length->value;
      }
      // Every repeat after the first occurrence is reported, and only first occurrences enter
      // seen.
      if (repeated) {
        add(out, DiagnosticCode::E_DUPLICATE_ID, bar_path);
      } else {
        seen.push_back(std::move(length->value));
      }
    }
  }
}

void check_rounding_increments(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t i = 0; i < system.rounding_defaults.size(); ++i) {
    const auto *policy =
        std::get_if<catalog::SystemDefaultPolicy>(&system.rounding_defaults[i].default_value);
    // Only defaults given as a policy carry an increment; other defaults are skipped.
    if (!policy) {
      continue;
    }
    if (auto inc = calc::parse_increment(policy->policy.increment); !inc) {
      add_at(out, std::move(inc.error()),
             fmt::format("rounding_defaults[{}].default.policy.increment", i));
    }
  }
}

void check_rounding_kinds(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t i = 0; i < system.rounding_defaults.size(); ++i) {
    const catalog::OutputKind kind = system.rounding_defaults[i].output_kind;
    // Piece and accessory counts are reported at their output_kind whenever a rounding default
    // names them.
    if (kind == catalog::OutputKind::piece_count || kind == catalog::OutputKind::accessory_count) {
      add(out, DiagnosticCode::E_FIELD_NOT_APPLICABLE,
          fmt::format("rounding_defaults[{}].output_kind", i));
    }
  }
}

void check_origin(std::vector<Diagnostic> &out, const catalog::System &system) {
  if (!is_example_or_fixture(system.origin)) {
    return;
  }
  // Both findings can fire for the same system; any origin other than example or test fixture has
  // already returned.
  if (system.validation == catalog::Validation::validated) {
    add(out, DiagnosticCode::E_EXAMPLE_CANNOT_BE_VALIDATED, "validation");
  }
  if (system.status == catalog::RevisionStatus::published) {
    out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_PROVENANCE, "status"), "reason",
                              "only a supplier system can be published"));
  }
}

void check_provenance(std::vector<Diagnostic> &out, const catalog::System &system) {
  // Two passes: every Source is first listed with its path, then each is judged against the system
  // origin. The pointers refer into system, which outlives listed.
  struct Listed {
    const catalog::Source *source;
    std::string path;
  };
  std::vector<Listed> listed;
  const auto list = [&](const catalog::Source &source, std::string path) {
    listed.push_back({&source, std::move(path)});
  };
  for (std::size_t i = 0; i < system.sources.size(); ++i) {
    list(system.sources[i], fmt::format("sources[{}]", i));
  }
  for (std::size_t i = 0; i < system.constants.size(); ++i) {
    list(system.constants[i].source, fmt::format("constants[{}].source", i));
  }
  for (std::size_t i = 0; i < system.derived.size(); ++i) {
    list(system.derived[i].source, fmt::format("derived[{}].source", i));
  }
  for (std::size_t i = 0; i < system.rounding_defaults.size(); ++i) {
    list(default_source(system.rounding_defaults[i].default_value),
         fmt::format("rounding_defaults[{}].default.source", i));
  }
  if (system.measuring_default) {
    list(system.measuring_default->source, "measuring_default.source");
  }
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    if (typology.drawing) {
      list(typology.drawing->source, fmt::format("typologies[{}].drawing.source", t));
    }
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      const std::string path = fmt::format("typologies[{}].rules[{}]", t, r);
      list(rule.source, path + ".source");
      if (rule.measuring) {
        list(rule.measuring->source, path + ".measuring.source");
      }
      if (rule.bounds) {
        list(rule.bounds->source, path + ".bounds.source");
      }
      if (rule.rounding) {
        list(rule.rounding->source, path + ".rounding.source");
      }
      // count_policy is optional, so get_if is applied only to a present value, and only the
      // rounded form is listed.
      const auto *rounded = rule.count_policy
                                ? std::get_if<catalog::CountPolicyRounded>(&*rule.count_policy)
                                : nullptr;
      if (rounded) {
        list(rounded->source, path + ".count_policy.source");
        // An example counts exactly, whatever the mode.
        if (system.origin == catalog::Origin::example) {
          // This finding is pushed during listing, so it comes before every source finding in out.
          out.push_back(
              with_detail(make_diagnostic(DiagnosticCode::E_PROVENANCE, path + ".count_policy"),
                          "mode", numbers::rounding_mode_display(rounded->mode)));
        }
      }
    }
  }
  // A supplier system may have no fictional source, and examples and fixtures may have only
  // fictional ones; any other origin draws no finding here.
  for (const Listed &item : listed) {
    const bool fictional = is_fictional(*item.source);
    if (system.origin == catalog::Origin::supplier && fictional) {
      out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_PROVENANCE, item.path), "reason",
                                "a supplier catalogue has no fictional sources"));
    } else if (is_example_or_fixture(system.origin) && !fictional) {
      out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_PROVENANCE, item.path), "reason",
                                "an example or test fixture has only fictional sources"));
    }
  }
}

void check_example_formulas(std::vector<Diagnostic> &out, const catalog::System &system) {
  if (system.origin != catalog::Origin::example) {
    return;
  }
  // Parses the text again and walks every node. rounds stays true after the first ceil or floor
  // call, so each formula gets at most one finding, not one per call.
  const auto check = [&](const std::string &text, std::string path) {
    auto expr = rules::parse_formula(text);
    if (!expr) {
      return; // the formula checks report it
    }
    bool rounds = false;
    rules::visit_expr(**expr, [&](const rules::Expr &node) {
      const auto *call = std::get_if<rules::Expr::Call>(&node.node);
      rounds = rounds || (call && (call->function == rules::FormulaFunction::ceil ||
                                   call->function == rules::FormulaFunction::floor));
    });
    if (rounds) {
      out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_PROVENANCE, std::move(path)),
                                "reason", "an example cannot use ceil or floor"));
    }
  };
  for (std::size_t i = 0; i < system.derived.size(); ++i) {
    check(system.derived[i].formula, fmt::format("derived[{}].formula", i));
  }
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const auto &rules_of = system.typologies[t].rules;
    for (std::size_t r = 0; r < rules_of.size(); ++r) {
      const std::string path = fmt::format("typologies[{}].rules[{}]", t, r);
      check(rules_of[r].formula, path + ".formula");
      if (rules_of[r].condition) {
        check(*rules_of[r].condition, path + ".condition");
      }
    }
  }
}

// The call order fixes the order of findings. check_constants and check_derived_dims run before
// check_typology_limits, check_formulas, check_rule_formulas and check_rule_conflicts, which
// receive the same context.
void check_static(ValidationContext &ctx) {
  const catalog::System &system = ctx.system;
  std::vector<Diagnostic> &out = ctx.diagnostics;
  check_system_identifiers(out, system);
  check_rule_references(out, system);
  check_role_outputs(out, system);
  check_constants(ctx);
  check_derived_dims(ctx);
  check_bar_lengths(out, system);
  check_rounding_increments(out, system);
  check_typology_limits(ctx);
  check_formulas(ctx);
  check_rule_formulas(ctx);
  check_rounding_kinds(out, system);
  check_rule_field_kinds(out, system);
  check_role_needs(out, system);
  check_rule_bounds(out, system);
  check_cut_ends(out, system);
  check_rounding_available(out, system);
  check_rule_conflicts(ctx);
  check_acknowledgement_reasons(out, system);
  check_drawings(out, system);
  check_localized_names(out, system);
  check_origin(out, system);
  check_provenance(out, system);
  check_example_formulas(out, system);
}

} // namespace tobrek::core::validate
