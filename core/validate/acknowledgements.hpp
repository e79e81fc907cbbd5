// Acknowledgements of always-true comparisons: an author accepts one such
// comparison of a rule by its span and a binding hash that pins what it
// depends on. Covered comparisons are still reported, but without blocking;
// acknowledgements that no longer fit are reported stale with the reason.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "validate/dynamic.hpp"

namespace tobrek::core::validate {

// The reasons of E_STALE_ACKNOWLEDGEMENT.
namespace stale_reason {
inline constexpr std::string_view no_span = "no condition has this span";
inline constexpr std::string_view not_always_true = "the condition is no longer always true";
inline constexpr std::string_view hash_differs =
    "binding_hash differs: the condition, its context, ranges or constants changed";
} // namespace stale_reason

// One condition site of a rule after sampling.
struct SiteOutcome {
  ConditionSite site;
  Witnesses witnesses;
  bool verified = false;
};

// For rule r of typology t: per site in order, the matching of the rule's
// acknowledgements and the site's constant-comparison finding; then the
// stale acknowledgements. Every finding goes to `emit` in that order.
void check_rule_sites(const ValidationContext &context, const catalog::System &system,
                      std::size_t t, std::size_t r, const std::vector<SiteOutcome> &sites,
                      const std::function<void(Diagnostic)> &emit);

} // namespace tobrek::core::validate
