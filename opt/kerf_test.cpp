/*
 * Pins kerf_along_bar to the nanometre over a table of kerfs and angles, and checks the inputs
 * that give none.
 */
#include "opt/kerf.hpp"

#include "numbers/quantity.hpp"

#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using core::numbers::Rational;

struct KerfCase {
  std::uint64_t kerf;
  const char *angle;
  std::optional<std::uint64_t> along;
};

TEST(KerfAlongBar, WorkedTableHoldsToTheNanometre) {
  const KerfCase cases[] = {
      {4'000'000, "45", 5'656'855},
      {4'000'000, "30", 8'000'001}, // the series gives one above the true width
      {4'000'000, "60", 4'618'803},
      {4'000'000, "89.5", 4'000'153},
      {4'000'000, "0.5", 458'372'054},
      {3'000'000, "22.5", 7'839'378},
      {1, "45", 2},
      {0, "45", 0},
      {0, "90", 0},
      {4'000'000, "90", 4'000'000},
      {4'000'000, "90.000001", std::nullopt},
      {1'000'000'000'000, "0.00001", 5'729'577'951'308'261'192ULL},
      {1'000'000'000'000, "0.000001", std::nullopt}, // beyond 64 bits
  };
  for (const auto &c : cases) {
    auto angle = core::numbers::parse_decimal(c.angle, false, 9, 6);
    ASSERT_TRUE(angle) << c.angle;
    EXPECT_EQ(kerf_along_bar(c.kerf, *angle), c.along) << c.kerf << " at " << c.angle;
  }
}

TEST(KerfAlongBar, ZeroAndNegativeAnglesHaveNoKerf) {
  EXPECT_EQ(kerf_along_bar(4'000'000, Rational(0)), std::nullopt);
  EXPECT_EQ(kerf_along_bar(4'000'000, Rational(-30)), std::nullopt);
}

TEST(KerfForAngleText, ReadsPlainDecimalsOnly) {
  EXPECT_EQ(kerf_for_angle_text(4'000'000, "45"), 5'656'855u);
  // Each text gives none, whether parsing refuses it or the angle lies outside above zero up to
  // 90.
  for (const char *refused : {"0", "180", "", "-45", "45deg", "45.0000001", " 45"}) {
    EXPECT_EQ(kerf_for_angle_text(4'000'000, refused), std::nullopt) << refused;
  }
}

} // namespace
} // namespace tobrek::opt
