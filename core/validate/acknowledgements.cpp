/*
 * For one rule, matches each condition site against the rule's acknowledgements and emits any
 * constant-condition finding for that site. An acknowledgement is matched only by a site with the
 * same span that is always true and whose binding hash equals the acknowledgement's. Verified
 * always-true findings carry either the covering acknowledgement's reason or the hash needed to
 * acknowledge them. After all sites, each unmatched acknowledgement is emitted as stale. Its
 * reason is the one recorded by the last site sharing its span, or no_span when no site did.
 */
#include "validate/acknowledgements.hpp"

#include <fmt/format.h>

#include "rules/canonical.hpp"
#include "validate/binding_hash.hpp"

namespace tobrek::core::validate {

namespace {

// Spans match only when both ends are equal; overlapping or nested spans do not count.
bool same_span(const catalog::Acknowledgement &a, const ConditionSite &s) {
  return a.span.start == s.span.start && a.span.end == s.span.end;
}

} // namespace

void check_rule_sites(const ValidationContext &context, const catalog::System &system,
                      std::size_t t, std::size_t r, const std::vector<SiteOutcome> &sites,
                      const std::function<void(Diagnostic)> &emit) {
  const ModelRule &rule = context.models[t].rules[r];
  const std::vector<catalog::Acknowledgement> &acks =
      system.typologies[t].rules[r].acknowledgements;
  std::vector<bool> matched(acks.size(), false);
  // Per acknowledgement, the stale reason from the last site with its span; it stays empty when no
  // site has that span, which later reads as no_span.
  std::vector<std::optional<std::string_view>> stale(acks.size());

  for (const SiteOutcome &outcome : sites) {
    const ConditionSite &site = outcome.site;
    const bool always_true = outcome.witnesses.always_true();
    // The hash is needed at most once per site; computed on first use.
    std::optional<std::string> hash;
    auto site_hash = [&]() -> const std::string & {
      if (!hash) {
        hash = compute_binding_hash(context, system, t, rule, site.node, site.in_formula);
      }
      return *hash;
    };

    for (std::size_t k = 0; k < acks.size(); ++k) {
      if (!same_span(acks[k], site)) {
        continue;
      }
      // The reason is recorded even when this site matches, but matched acknowledgements are
      // skipped at the end, so it only matters for unmatched ones; a later site with the same span
      // overwrites it.
      stale[k] = always_true ? stale_reason::hash_differs : stale_reason::not_always_true;
      if (always_true && acks[k].binding_hash == site_hash()) {
        matched[k] = true;
      }
    }

    // Only sites that are always true or always false produce a finding; the acknowledgement
    // matching above has already run for every site.
    if (!outcome.witnesses.constant()) {
      continue;
    }
    const rules::TypedFormula &expr = site.in_formula ? rule.formula : *rule.condition;
    const std::string &point =
        always_true ? *outcome.witnesses.first_true : *outcome.witnesses.first_false;
    const DiagnosticCode code = outcome.verified ? DiagnosticCode::E_CONDITION_CONSTANT
                                                 : DiagnosticCode::W_CONDITION_CONSTANT_UNVERIFIED;
    Diagnostic finding = constant_condition_finding(t, r, site, always_true, point,
                                                    rules::canonical_text(expr, site.node), code);
    // Only verified always-true findings get a detail. The search repeats the match above and
    // takes the first acknowledgement with this span and hash.
    if (outcome.verified && always_true) {
      const std::string &h = site_hash();
      const catalog::Acknowledgement *cover = nullptr;
      for (const catalog::Acknowledgement &a : acks) {
        if (same_span(a, site) && a.binding_hash == h) {
          cover = &a;
          break;
        }
      }
      finding = cover ? with_detail(std::move(finding), "acknowledged", cover->reason)
                      : with_detail(std::move(finding), "binding_hash", h);
    }
    emit(std::move(finding));
  }

  for (std::size_t k = 0; k < acks.size(); ++k) {
    if (matched[k]) {
      continue;
    }
    emit(with_detail(
        make_diagnostic(DiagnosticCode::E_STALE_ACKNOWLEDGEMENT,
                        fmt::format("typologies[{}].rules[{}].acknowledgements[{}]", t, r, k)),
        "reason", stale[k].value_or(stale_reason::no_span)));
  }
}

} // namespace tobrek::core::validate
