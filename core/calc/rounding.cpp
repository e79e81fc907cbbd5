/*
 * Reads authored increments into whole-nanometre values and chooses the rounding policy of a
 * length output: from the rule, else the catalogue default, else the workshop when that default is
 * supplier-silent.
 */
#include "calc/rounding.hpp"

#include "numbers/quantity.hpp"

namespace tobrek::core::calc {

std::string workshop_policy_key(OutputKind kind) {
  return "workshop:" + std::string(enum_name(kind));
}

bool is_length_kind(OutputKind kind) {
  return kind == OutputKind::cut_length || kind == OutputKind::glass_dimension ||
         kind == OutputKind::gasket_length;
}

std::expected<Increment, Diagnostic> parse_increment(std::string_view text) {
  auto quantity = numbers::parse_quantity(text, numbers::Dim::length, false);
  if (!quantity) {
    // Only the out-of-range error is rewritten, and its details are dropped; any other reader
    // error keeps its code and details.
    if (quantity.error().code == DiagnosticCode::E_OUT_OF_RANGE)
      return std::unexpected(make_diagnostic(DiagnosticCode::E_INVALID_INCREMENT));
    return std::unexpected(std::move(quantity.error()));
  }
  // The reader already holds lengths to whole nanometres and 10^12 nm; the
  // limits are restated so the increment never depends on that.
  const Rational &nm = quantity->value;
  // "0mm" fails here as below 1 nm; "2mm" passes as 2000000 nm, and its text is kept verbatim.
  if (!nm.is_integer() || nm < Rational(1) || nm > Rational(1'000'000'000'000))
    return std::unexpected(make_diagnostic(DiagnosticCode::E_INVALID_INCREMENT));
  return Increment{std::string(text), nm};
}

std::expected<RoundingPolicy, Diagnostic> select_rounding_policy(
    const std::optional<RuleRoundingValue> &rule_rounding, const Source *rule_rounding_source,
    const std::optional<SystemDefault> &system_default, const WorkshopPolicy *workshop_policy) {
  // The rule wins even when a default or workshop policy exists. The source stays
  // default-constructed when no pointer is given.
  if (rule_rounding) {
    RoundingPolicy policy;
    policy.level = RoundingLevel::rule;
    policy.increment = rule_rounding->increment;
    policy.mode = rule_rounding->mode;
    if (rule_rounding_source)
      policy.source = *rule_rounding_source;
    return policy;
  }
  if (!system_default)
    return std::unexpected(make_diagnostic(DiagnosticCode::E_NO_ROUNDING_POLICY));
  if (const auto *fixed = std::get_if<DefaultPolicy>(&*system_default)) {
    return RoundingPolicy{RoundingLevel::system, fixed->increment, fixed->mode, fixed->source,
                          std::nullopt};
  }
  const auto &silent = std::get<SupplierSilent>(*system_default);
  if (!workshop_policy)
    return std::unexpected(make_diagnostic(DiagnosticCode::E_NO_ROUNDING_POLICY));
  // The level is workshop and the increment comes from the workshop policy, while the source stays
  // the catalogue's.
  return RoundingPolicy{RoundingLevel::workshop, workshop_policy->increment, workshop_policy->mode,
                        silent.source, workshop_policy->key};
}

} // namespace tobrek::core::calc
