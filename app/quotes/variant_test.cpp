/*
 * Checks that variant_base strips only a last " – variant " followed by digits or nothing, and
 * that variant_name keeps the whole name within 120 characters, never cutting inside a character.
 */
#include "quotes/variant.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace tobrek::app::quotes {
namespace {

TEST(VariantNames, NumberedAfterTheirBaseAndKeptWithin120Characters) {
  const std::pair<std::string, std::string> bases[] = {
      {"Villa", "Villa"},
      {"Villa \u2013 variant 3", "Villa"},
      {"Villa \u2013 variant ", "Villa"},
      {"Villa \u2013 variant B", "Villa \u2013 variant B"},
      {"Villa \u2013 variant 12b", "Villa \u2013 variant 12b"},
      {"A \u2013 variant 1 \u2013 variant 2", "A \u2013 variant 1"},
  };
  for (const auto &[name, base] : bases)
    EXPECT_EQ(variant_base(name), base) << name;

  EXPECT_EQ(variant_name("Villa", 1), "Villa \u2013 variant 1");
  const std::string long_name(120, 'x');
  // The suffix " – variant 1" is 12 characters, leaving 108 for the base; with "10" the suffix is
  // 13 characters, leaving 107.
  EXPECT_EQ(variant_name(long_name, 1), std::string(108, 'x') + " \u2013 variant 1");
  EXPECT_EQ(variant_name(long_name, 10), std::string(107, 'x') + " \u2013 variant 10");
  // Cut by characters, never inside one.
  std::string arabic;
  for (int i = 0; i < 120; ++i)
    arabic += "\xD8\xB4";
  // Each unit is two bytes, so a byte cut would split a character; the count shows the name holds
  // exactly 120 whole characters.
  EXPECT_EQ(core::count_scalars(variant_name(arabic, 3)), 120u);
}

} // namespace
} // namespace tobrek::app::quotes
