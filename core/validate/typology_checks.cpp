/*
 * Runs the static checks over a system's typologies, each function a separate pass that walks
 * typologies, then rules or roles, by index and appends diagnostics whose paths read like
 * typologies[t].rules[r]. Passes that look up articles build an ArticleIndex per call, whose
 * string views point into the system. check_typology_limits records input ranges in the context
 * for later use. check_rule_conflicts relies on condition graphs already stored in the context: a
 * conditional rule whose graph is not there never matches another conditional rule.
 */
#include "validate/typology_checks.hpp"

#include "base/text.hpp"
#include "calc/rounding.hpp"
#include "numbers/quantity.hpp"
#include "rules/canonical.hpp"
#include "validate/finding_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace tobrek::core::validate {
namespace {

using catalog::OutputKind;

// Accessors that keep the shape of a target in one place.
const std::string *profile_target(const catalog::Target &target) {
  // Null for any other alternative of the variant; the returned pointer lives as long as target.
  const auto *p = std::get_if<catalog::TargetProfile>(&target);
  return p ? &p->id : nullptr;
}
const std::string *accessory_target(const catalog::Target &target) {
  const auto *a = std::get_if<catalog::TargetAccessory>(&target);
  return a ? &a->id : nullptr;
}

// The output kinds measured as lengths; every other kind is read as a count by the bounds and
// field checks.
bool is_length_kind(OutputKind kind) {
  return kind == OutputKind::cut_length || kind == OutputKind::glass_dimension ||
         kind == OutputKind::gasket_length;
}

// E.g. rule_path(1, 3) gives "typologies[1].rules[3]", the prefix that every rule finding's path
// extends.
std::string rule_path(std::size_t t, std::size_t r) {
  return fmt::format("typologies[{}].rules[{}]", t, r);
}
std::string role_path(std::size_t t, std::size_t r) {
  return fmt::format("typologies[{}].roles[{}]", t, r);
}

// Linear search; returns the first role with the id, or nullptr when none matches.
const catalog::Role *find_role(const catalog::Typology &typology, const std::string &id) {
  for (const catalog::Role &role : typology.roles) {
    if (role.id == id) {
      return &role;
    }
  }
  return nullptr;
}

// The system's profiles and accessories by id (the first of a repeated id
// wins), so that rule lookups stay cheap in large catalogues.
struct ArticleIndex {
  // Views into the system's id strings, valid only while the system given to the constructor
  // lives.
  std::set<std::string_view> profiles;
  std::map<std::string_view, const catalog::Accessory *> accessories;

  explicit ArticleIndex(const catalog::System &system) {
    for (const catalog::Profile &profile : system.profiles) {
      profiles.insert(profile.id);
    }
    for (const catalog::Accessory &accessory : system.accessories) {
      // emplace keeps an existing key, so a later accessory with a repeated id is ignored.
      accessories.emplace(accessory.id, &accessory);
    }
  }
  const catalog::Accessory *accessory(const std::string &id) const {
    const auto found = accessories.find(id);
    return found == accessories.end() ? nullptr : found->second;
  }
};

bool declares(const catalog::Role &role, OutputKind kind) {
  return std::any_of(role.outputs.begin(), role.outputs.end(),
                     [&](const catalog::RoleOutput &o) { return o.kind == kind; });
}

bool declares_glass(const catalog::Role &role, catalog::GlassPosition position) {
  return std::any_of(role.outputs.begin(), role.outputs.end(), [&](const catalog::RoleOutput &o) {
    return o.kind == OutputKind::glass_dimension && o.position == position;
  });
}

// Reads a limit of an input or a bound: counts as whole numbers, lengths as
// positive lengths.
std::expected<numbers::Quantity, Diagnostic> read_limit(const std::string &text, bool count) {
  return count ? numbers::parse_count(text)
               : numbers::parse_quantity(text, numbers::Dim::length, false);
}

} // namespace

void check_rule_references(std::vector<Diagnostic> &out, const catalog::System &system) {
  const ArticleIndex articles(system);
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      const std::string path = rule_path(t, r);
      const std::string *profile = profile_target(rule.target);
      const std::string *accessory = accessory_target(rule.target);
      // A target holds one alternative, so at most one of profile and accessory is set; a target
      // of neither kind skips this test, and the detail reads whichever pointer is non-null.
      if ((profile && !articles.profiles.contains(*profile)) ||
          (accessory && !articles.accessory(*accessory))) {
        out.push_back(
            with_detail(make_diagnostic(DiagnosticCode::E_UNKNOWN_REFERENCE, path + ".target.id"),
                        "id", profile ? *profile : *accessory));
      }
      const catalog::Role *role = find_role(typology, rule.role);
      // Without the role none of the output checks can run, so the rule stops here after its one
      // finding.
      if (!role) {
        out.push_back(
            with_detail(make_diagnostic(DiagnosticCode::E_UNKNOWN_REFERENCE, path + ".role"),
                        "role", rule.role));
        continue;
      }
      // Same code as above with the role and a reason attached, placed under the field that is at
      // fault.
      const auto refuse = [&](const char *field, const char *reason) {
        out.push_back(with_detail(
            with_detail(make_diagnostic(DiagnosticCode::E_UNKNOWN_REFERENCE, path + field), "role",
                        rule.role),
            "reason", reason));
      };
      const auto glass = glass_target(rule.target);
      // The else-if chain reports at most one role mismatch per rule. piece_count need not be
      // declared on the role, only a measured kind: a piece_count rule on a role declaring only
      // gasket_length is refused at .role.
      if (rule.output_kind == OutputKind::piece_count && !declares(*role, OutputKind::cut_length) &&
          !declares(*role, OutputKind::glass_dimension)) {
        refuse(".role", "piece_count needs a cut_length or glass_dimension role");
      } else if (!declares(*role, rule.output_kind)) {
        refuse(".output_kind", "output_kind not declared on the role");
      } else if (rule.output_kind == OutputKind::glass_dimension && glass &&
                 !declares_glass(*role, *glass)) {
        refuse(".target.position", "glass position not declared on the role");
      }
    }
  }
}

void check_role_outputs(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.roles.size(); ++r) {
      // seen is per role, so one pair on two roles is allowed; a repeated pair is reported at the
      // later output, e.g. two cut_length outputs without position report at outputs[1].
      std::set<std::pair<OutputKind, std::optional<catalog::GlassPosition>>> seen;
      const auto &outputs = typology.roles[r].outputs;
      for (std::size_t o = 0; o < outputs.size(); ++o) {
        const catalog::RoleOutput &output = outputs[o];
        const std::string path = fmt::format("{}.outputs[{}]", role_path(t, r), o);
        // A position is required exactly for glass_dimension: a cut_length output with a position,
        // or a glass_dimension output without one, both fail.
        if ((output.kind == OutputKind::glass_dimension) != output.position.has_value()) {
          add(out, DiagnosticCode::E_FIELD_NOT_APPLICABLE, path + ".position");
        }
        if (!seen.emplace(output.kind, output.position).second) {
          add(out, DiagnosticCode::E_DUPLICATE_ID, path);
        }
      }
    }
  }
}

void check_typology_limits(ValidationContext &ctx) {
  const catalog::System &system = ctx.system;
  std::vector<Diagnostic> &out = ctx.diagnostics;
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    // A typology with no rules is reported, but its inputs are still checked.
    if (typology.rules.empty()) {
      add(out, DiagnosticCode::E_REQUIRED, fmt::format("typologies[{}].rules", t));
    }
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      if (rule.rounding) {
        // The parser's own diagnostic is kept and moved to the increment's path.
        if (auto inc = calc::parse_increment(rule.rounding->increment); !inc) {
          add_at(out, std::move(inc.error()), rule_path(t, r) + ".rounding.increment");
        }
      }
    }
    for (std::size_t i = 0; i < typology.inputs.size(); ++i) {
      const catalog::Input &input = typology.inputs[i];
      const std::string path = fmt::format("typologies[{}].inputs[{}]", t, i);
      const bool count = input.dim == catalog::InputDim::count;
      // Both limits are read even when the first fails, so each bad limit gets its own finding.
      auto min = read_limit(input.min, count);
      if (!min) {
        add_at(out, std::move(min.error()), path + ".min");
      }
      auto max = read_limit(input.max, count);
      if (!max) {
        add_at(out, std::move(max.error()), path + ".max");
      }
      // set_input_range is never called for an input with an unreadable limit.
      if (!min || !max) {
        continue;
      }
      // Equal limits pass; max below min is reported at .max and likewise leaves the input without
      // a recorded range.
      if (max->value < min->value) {
        add(out, DiagnosticCode::E_OUT_OF_RANGE, path + ".max");
        continue;
      }
      ctx.set_input_range(t, i, {std::move(*min), std::move(*max), input.dim});
    }
  }
}

void check_rule_field_kinds(std::vector<Diagnostic> &out, const catalog::System &system) {
  const ArticleIndex articles(system);
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      const std::string path = rule_path(t, r);
      const bool length = is_length_kind(rule.output_kind);
      // Rounding belongs only to length kinds and count_policy only to the others, so a rule
      // carrying both always gets a finding.
      if (rule.rounding && !length) {
        add(out, DiagnosticCode::E_FIELD_NOT_APPLICABLE, path + ".rounding");
      }
      if (rule.count_policy && length) {
        add(out, DiagnosticCode::E_FIELD_NOT_APPLICABLE, path + ".count_policy");
      }
      // An accessory that does not exist was reported with the references.
      const auto accessory_unit_is = [&](catalog::AccessoryUnit unit) {
        const std::string *id = accessory_target(rule.target);
        // A target that is not an accessory never fits an accessory kind.
        if (!id) {
          return false;
        }
        const catalog::Accessory *accessory = articles.accessory(*id);
        // Otherwise the units must match: a gasket_length rule on an accessory whose unit is piece
        // gives E_OUTPUT_KIND_DIM.
        return !accessory || accessory->unit == unit;
      };
      bool fits = true;
      switch (rule.output_kind) {
      case OutputKind::cut_length:
        fits = profile_target(rule.target) != nullptr;
        break;
      case OutputKind::glass_dimension:
        fits = glass_target(rule.target).has_value();
        break;
      case OutputKind::gasket_length:
        fits = accessory_unit_is(catalog::AccessoryUnit::length);
        break;
      // piece_count accepts any target, and fits stays true for any kind the switch does not list.
      case OutputKind::piece_count:
        break;
      case OutputKind::accessory_count:
        fits = accessory_unit_is(catalog::AccessoryUnit::piece);
        break;
      }
      if (!fits) {
        add(out, DiagnosticCode::E_OUTPUT_KIND_DIM, path + ".target");
      }
    }
  }
}

void check_role_needs(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.roles.size(); ++r) {
      const catalog::Role &role = typology.roles[r];
      // A role is measured when it declares a cut_length or glass_dimension output; such a role
      // needs at least one piece_count rule naming it in the same typology.
      const bool measured =
          declares(role, OutputKind::cut_length) || declares(role, OutputKind::glass_dimension);
      const bool counted =
          std::any_of(typology.rules.begin(), typology.rules.end(), [&](const catalog::Rule &rule) {
            return rule.role == role.id && rule.output_kind == OutputKind::piece_count;
          });
      if (measured && !counted) {
        add(out, DiagnosticCode::E_MISSING_QUANTITY_RULE, role_path(t, r));
      }
      // Width and height glass outputs must come together: one without the other is incomplete,
      // neither passes. A role can receive both this finding and the one above.
      if (declares_glass(role, catalog::GlassPosition::width) !=
          declares_glass(role, catalog::GlassPosition::height)) {
        add(out, DiagnosticCode::E_INCOMPLETE_GLASS, role_path(t, r));
      }
    }
  }
}

void check_rule_bounds(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      if (!rule.bounds) {
        continue;
      }
      const std::string path = rule_path(t, r) + ".bounds";
      // Bounds of non-length kinds are read as whole counts, those of length kinds as lengths.
      const bool count = !is_length_kind(rule.output_kind);
      std::optional<numbers::Quantity> min;
      std::optional<numbers::Quantity> max;
      // Each side is optional and read on its own; the order is compared only when both sides
      // read, and equal sides pass.
      if (rule.bounds->min) {
        if (auto v = read_limit(*rule.bounds->min, count)) {
          min = std::move(*v);
        } else {
          add_at(out, std::move(v.error()), path + ".min");
        }
      }
      if (rule.bounds->max) {
        if (auto v = read_limit(*rule.bounds->max, count)) {
          max = std::move(*v);
        } else {
          add_at(out, std::move(v.error()), path + ".max");
        }
      }
      if (min && max && max->value < min->value) {
        add(out, DiagnosticCode::E_OUT_OF_RANGE, path + ".max");
      }
    }
  }
}

void check_cut_ends(std::vector<Diagnostic> &out, const catalog::System &system) {
  // The value both ends are compared against; only a rule with both ends exactly equal to it can
  // go without a measuring convention.
  const numbers::Rational square(90);
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      const std::string path = rule_path(t, r);
      // Ends and measuring apply only to cut lengths; other rules skip every later test.
      if (rule.output_kind != OutputKind::cut_length) {
        if (rule.ends) {
          add(out, DiagnosticCode::E_FIELD_NOT_APPLICABLE, path + ".ends");
        }
        if (rule.measuring) {
          add(out, DiagnosticCode::E_FIELD_NOT_APPLICABLE, path + ".measuring");
        }
        continue;
      }
      if (!rule.ends) {
        add(out, DiagnosticCode::E_REQUIRED, path + ".ends");
        continue;
      }
      // Both ends are parsed even after one fails; with either unreadable, the convention test is
      // skipped.
      auto start = numbers::parse_value(rule.ends->start);
      if (!start) {
        add_at(out, std::move(start.error()), path + ".ends.start");
      }
      auto end = numbers::parse_value(rule.ends->end);
      if (!end) {
        add_at(out, std::move(end.error()), path + ".ends.end");
      }
      // A convention comes from the rule's measuring or the system's measuring_default: a start of
      // 45 and an end of 90 without either is reported, while 90 and 90 pass.
      if (start && end && !(start->value == square && end->value == square) && !rule.measuring &&
          !system.measuring_default) {
        add(out, DiagnosticCode::E_NO_MEASURING_CONVENTION, path + ".ends");
      }
    }
  }
}

void check_rounding_available(std::vector<Diagnostic> &out, const catalog::System &system) {
  // Kinds with a system-wide default; a kind repeated in the defaults changes nothing.
  std::set<OutputKind> defaulted;
  for (const catalog::SystemRounding &d : system.rounding_defaults) {
    defaulted.insert(d.output_kind);
  }
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    for (std::size_t r = 0; r < typology.rules.size(); ++r) {
      const catalog::Rule &rule = typology.rules[r];
      // Only length rules without their own rounding need a default; rounding on a non-length rule
      // is reported by check_rule_field_kinds.
      if (!is_length_kind(rule.output_kind) || rule.rounding) {
        continue;
      }
      if (!defaulted.contains(rule.output_kind)) {
        add(out, DiagnosticCode::E_NO_ROUNDING_POLICY, rule_path(t, r) + ".output_kind");
      }
    }
  }
}

void check_rule_conflicts(ValidationContext &ctx) {
  const catalog::System &system = ctx.system;
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const auto &rules = system.typologies[t].rules;
    // The canonical text of each rule's parsed condition, when it has one.
    std::vector<std::optional<std::string>> conditions(rules.size());
    for (std::size_t r = 0; r < rules.size(); ++r) {
      // When checked_condition gives nullptr the entry stays empty, and an empty entry never
      // matches another condition below.
      if (const auto *graph = ctx.checked_condition(t, r)) {
        conditions[r] = rules::canonical_text(*graph, 0);
      }
    }
    // Glass rules are split by position, so a role's width and height rules never conflict; for
    // other kinds the slot is always nullopt.
    const auto glass_slot = [](const catalog::Rule &rule) -> std::optional<catalog::GlassPosition> {
      return rule.output_kind == OutputKind::glass_dimension ? glass_target(rule.target)
                                                             : std::nullopt;
    };
    // Each later rule is compared with every earlier one in order, and the finding sits at the
    // later rule's path.
    for (std::size_t j = 1; j < rules.size(); ++j) {
      const catalog::Rule &later = rules[j];
      for (std::size_t i = 0; i < j; ++i) {
        const catalog::Rule &earlier = rules[i];
        if (earlier.role != later.role || earlier.output_kind != later.output_kind ||
            glass_slot(earlier) != glass_slot(later)) {
          continue;
        }
        std::string path = rule_path(t, j);
        // Two conditional rules conflict only when both have a canonical text and the texts are
        // equal; a conditional rule never conflicts with an unconditional one, and two
        // unconditional ones always do.
        if (earlier.condition && later.condition) {
          if (!conditions[i] || !conditions[j] || *conditions[i] != *conditions[j]) {
            continue;
          }
          path += ".condition";
        } else if (earlier.condition || later.condition) {
          continue;
        }
        ctx.diagnostics.push_back(
            with_detail(make_diagnostic(DiagnosticCode::E_RULE_CONFLICT, std::move(path)), "other",
                        earlier.id));
        // One finding per later rule, naming the first earlier match: with three unconditional
        // rules for one output, rules 1 and 2 both name rule 0.
        break;
      }
    }
  }
}

void check_acknowledgement_reasons(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const auto &rules = system.typologies[t].rules;
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const auto &acks = rules[r].acknowledgements;
      for (std::size_t a = 0; a < acks.size(); ++a) {
        // Length is counted in characters, not bytes, so a nine-character reason fails however
        // many bytes it takes; each malformed byte counts as one character.
        if (count_scalars(acks[a].reason) < min_acknowledgement_reason) {
          add(out, DiagnosticCode::E_STRUCTURE,
              fmt::format("{}.acknowledgements[{}].reason", rule_path(t, r), a));
        }
      }
    }
  }
}

namespace {

void check_names_record(std::vector<Diagnostic> &out, const catalog::Names &names,
                        const std::string &path) {
  // Pointers to the three language fields, each paired with the path suffix its finding gets.
  const std::pair<const char *, const std::string *> texts[] = {
      {".fr", &names.fr}, {".ar", &names.ar}, {".en", &names.en}};
  for (const auto &[field, text] : texts) {
    // Empty or white-space-only text is missing; only non-blank text has its length checked, and
    // exactly max_localized_name characters passes.
    if (is_blank(*text)) {
      add(out, DiagnosticCode::E_REQUIRED, path + field);
    } else if (count_scalars(*text) > max_localized_name) {
      add(out, DiagnosticCode::E_STRUCTURE, path + field);
    }
  }
}

} // namespace

void check_localized_names(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    // Names are optional on typologies and roles; only a present record is checked, and then all
    // three languages must be filled.
    if (typology.names) {
      check_names_record(out, *typology.names, fmt::format("typologies[{}].names", t));
    }
    for (std::size_t r = 0; r < typology.roles.size(); ++r) {
      if (typology.roles[r].names) {
        check_names_record(out, *typology.roles[r].names, role_path(t, r) + ".names");
      }
    }
  }
}

} // namespace tobrek::core::validate
