/*
 * Table-driven checks of the two rounding entry points. The first check covers parse_increment. It
 * turns a length text into an increment in nanometres, held as a Rational, and keeps the text as
 * typed. Values outside one nanometre to one kilometre give E_INVALID_INCREMENT with an empty path
 * and no details, while refusals from the quantity reader keep their own code. The second check
 * covers select_rounding_policy and its precedence. A rule's value wins over the catalogue
 * default. A default policy wins over the workshop. Only supplier silence hands the choice to the
 * workshop, and anything else gives E_NO_ROUNDING_POLICY.
 */
#include "calc/rounding.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::calc {
namespace {

TEST(ParseIncrement, ReadsLengthsFromOneNanometreToOneKilometre) {
  struct Case {
    const char *text;
    std::optional<std::int64_t> nm;
    // Only read when `nm` is empty. The default lets the out-of-range cases leave the code out,
    // while reader refusals name theirs.
    DiagnosticCode code = DiagnosticCode::E_INVALID_INCREMENT;
  };
  // Worked values: "0.5mm" is 0.5 × 1,000,000 = 500,000 nm. "1000m" and "1000000mm" are both 10^12
  // nm, the upper bound. "1000001mm" lies one millimetre above it and is refused, as are zero and
  // negatives.
  const Case cases[] = {
      {"1mm", 1'000'000},
      {"0.5mm", 500'000},
      {"0.000001mm", 1},
      {"1000000mm", 1'000'000'000'000},
      {"1000m", 1'000'000'000'000},
      {"0mm", std::nullopt},
      {"-1mm", std::nullopt},
      {"1000001mm", std::nullopt},
      // The reader's own codes pass unchanged.
      {"5", std::nullopt, DiagnosticCode::E_STRUCTURE},
      {"1mm2", std::nullopt, DiagnosticCode::E_UNIT_DIM_MISMATCH},
      {"0.0000001mm", std::nullopt, DiagnosticCode::E_LITERAL_TOO_LONG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse_increment(c.text);
    if (c.nm) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->nm, Rational(*c.nm));
      // The authored text is kept as written, so "1000m" stays "1000m" although it equals
      // "1000000mm".
      EXPECT_EQ(got->authored, c.text);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().code, c.code);
      EXPECT_TRUE(got.error().path.empty());
      // Details are checked only for the range refusal, since codes passed through from the reader
      // may carry their own.
      if (c.code == DiagnosticCode::E_INVALID_INCREMENT) {
        EXPECT_TRUE(got.error().details.empty());
      }
    }
  }
}

TEST(SelectRoundingPolicy, TheRuleThenTheCatalogueThenTheWorkshop) {
  const Source rule_source =
      catalog::SourceDocument{"rule doc", "A", std::nullopt, "1", std::nullopt};
  // One source serves both system defaults, so the workshop-level case can expect it back as well
  // (see the source check below).
  const Source default_source = catalog::SourceFictional{};
  const RuleRoundingValue rule{parse_increment("2mm").value(), RoundingMode::half_even};
  const SystemDefault fixed = DefaultPolicy{parse_increment("1mm").value(),
                                            RoundingMode::half_away_from_zero, default_source};
  const SystemDefault silent = SupplierSilent{default_source};
  const WorkshopPolicy workshop{"workshop:cut_length", parse_increment("5mm").value(),
                                RoundingMode::floor};
  struct Case {
    const char *what;
    std::optional<RuleRoundingValue> rule;
    std::optional<SystemDefault> fallback;
    // Null stands for no workshop policy for the output kind.
    const WorkshopPolicy *workshop;
    std::optional<RoundingLevel> level; // none: E_NO_ROUNDING_POLICY
    const char *increment = "";
  };
  const Case cases[] = {
      {"rule over a default policy", rule, fixed, &workshop, RoundingLevel::rule, "2mm"},
      {"rule over supplier silence", rule, silent, &workshop, RoundingLevel::rule, "2mm"},
      {"default policy ignores the workshop", std::nullopt, fixed, &workshop, RoundingLevel::system,
       "1mm"},
      {"supplier silence takes the workshop", std::nullopt, silent, &workshop,
       RoundingLevel::workshop, "5mm"},
      {"supplier silence without workshop", std::nullopt, silent, nullptr, std::nullopt},
      {"no default: the workshop is not used", std::nullopt, std::nullopt, &workshop, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The rule's source is passed even when there is no rule value; it is expected back only at
    // the rule level.
    auto got = select_rounding_policy(c.rule, &rule_source, c.fallback, c.workshop);
    if (!c.level) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), core::make_diagnostic(DiagnosticCode::E_NO_ROUNDING_POLICY));
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->level, *c.level);
    EXPECT_EQ(got->increment.authored, c.increment);
    // At the workshop level the reported source is the silent default's, not anything of the
    // workshop's.
    EXPECT_EQ(got->source, *c.level == RoundingLevel::rule ? rule_source : default_source);
    // A workshop key is present exactly when the workshop level was chosen.
    EXPECT_EQ(got->workshop_key.has_value(), *c.level == RoundingLevel::workshop);
    if (*c.level == RoundingLevel::workshop) {
      EXPECT_EQ(*got->workshop_key, "workshop:cut_length");
      // The mode comes from the workshop policy (floor), not from any catalogue value.
      EXPECT_EQ(got->mode, RoundingMode::floor);
    }
  }
}

} // namespace
} // namespace tobrek::core::calc
