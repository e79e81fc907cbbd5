/*
 * Tests build_drawing on a typology whose descriptor reads the width from input "W" and the height
 * from "H". The first test checks rounding to micrometres, the millimetre labels and how the
 * leaves share the width. The second checks hinge and opening sides against the row handing, along
 * with the accessible parameters and label key. The third lists inputs and typologies that give no
 * drawing, and shows that a signed zero still counts as a size.
 */
#include "lines/drawing.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::lines {
namespace {

namespace cat = core::catalog;

// Every typology here has id "t"; the descriptor's last member is left empty.
cat::Typology typology(std::vector<cat::Leaf> leaves) {
  cat::Typology t;
  t.id = "t";
  t.drawing = cat::DrawingDescriptor{"W", "H", std::move(leaves), {}};
  return t;
}

cat::Leaf fixed() { return cat::Leaf{cat::LeafKind::fixed, std::nullopt, std::nullopt}; }

TEST(Drawing, LeavesShareTheWidthInMicrometres) {
  struct Case {
    const char *width;
    std::size_t leaves;
    std::uint32_t width_um;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> xs_and_widths;
    const char *label;
  };
  // 1001 mm splits evenly into two leaves of 500,500 µm. 1000.001 mm is 1,000,001 µm, so the odd
  // micrometre goes to the last leaf. 1.2 m shows that the label is given in millimetres, "1200".
  const Case cases[] = {
      {"1000mm", 3, 1000000, {{0, 333333}, {333333, 333333}, {666666, 333334}}, "1000"},
      {"1001mm", 2, 1001000, {{0, 500500}, {500500, 500500}}, "1001"},
      {"1000.001mm", 2, 1000001, {{0, 500000}, {500000, 500001}}, "1000.001"},
      {"1200.0005mm", 1, 1200001, {{0, 1200001}}, "1200.0005"},
      {"1.2m", 1, 1200000, {{0, 1200000}}, "1200"},
  };
  for (const auto &c : cases) {
    auto t = typology(std::vector<cat::Leaf>(c.leaves, fixed()));
    // The height is fixed at 500 mm, so every case also checks 500,000 µm.
    auto d = build_drawing(&t, {{"W", c.width}, {"H", "500mm"}}, std::nullopt);
    ASSERT_TRUE(d.has_value()) << c.width;
    EXPECT_EQ(d->width_um, c.width_um) << c.width;
    EXPECT_EQ(d->height_um, 500000u);
    EXPECT_EQ(d->width_label, c.label);
    ASSERT_EQ(d->leaves.size(), c.xs_and_widths.size());
    for (std::size_t i = 0; i < c.leaves; ++i) {
      EXPECT_EQ(d->leaves[i].x_um, c.xs_and_widths[i].first) << c.width << " leaf " << i;
      EXPECT_EQ(d->leaves[i].width_um, c.xs_and_widths[i].second) << c.width << " leaf " << i;
    }
  }
}

TEST(Drawing, HingesFollowTheRowHanding) {
  const cat::Leaf handed{cat::LeafKind::casement, cat::Hinge::handed, std::nullopt};
  const cat::Leaf left{cat::LeafKind::casement, cat::Hinge::left, std::nullopt};
  const cat::Leaf slide_right{cat::LeafKind::sliding, std::nullopt, cat::OpenDirection::right};
  const cat::Leaf slide_left{cat::LeafKind::sliding, std::nullopt, cat::OpenDirection::left};
  struct Case {
    std::vector<cat::Leaf> leaves;
    std::optional<std::string> handing;
    std::vector<std::optional<Side>> hinges;
    std::vector<std::optional<Side>> opens;
    bool handed_missing;
    std::optional<std::string> handing_param;
  };
  // Row three: "Right" names no side, so the hinge is missing and handed_missing is set, yet the
  // raw text is still the handing parameter. Row four: a left hinge does not depend on the
  // handing, so "left" is not announced. Row five: sliding leaves have no hinge and take their
  // opening side.
  const Case cases[] = {
      {{handed}, "right", {Side::right}, {std::nullopt}, false, "right"},
      {{handed}, std::nullopt, {std::nullopt}, {std::nullopt}, true, std::nullopt},
      {{handed}, "Right", {std::nullopt}, {std::nullopt}, true, "Right"},
      {{left, fixed()},
       "left",
       {Side::left, std::nullopt},
       {std::nullopt, std::nullopt},
       false,
       std::nullopt},
      {{slide_right, slide_left},
       std::nullopt,
       {std::nullopt, std::nullopt},
       {Side::right, Side::left},
       false,
       std::nullopt},
  };
  for (const auto &c : cases) {
    auto t = typology(c.leaves);
    auto d = build_drawing(&t, {{"W", "1000mm"}, {"H", "1000mm"}}, c.handing);
    ASSERT_TRUE(d.has_value());
    for (std::size_t i = 0; i < c.leaves.size(); ++i) {
      EXPECT_EQ(d->leaves[i].hinge, c.hinges[i]) << i;
      EXPECT_EQ(d->leaves[i].opens, c.opens[i]) << i;
    }
    EXPECT_EQ(d->handed_missing, c.handed_missing);
    auto param = d->accessible_params.find("handing");
    EXPECT_EQ(param == d->accessible_params.end() ? std::nullopt
                                                  : std::optional<std::string>(param->second),
              c.handing_param);
    EXPECT_EQ(d->accessible_params.at("typology"), "t");
    EXPECT_EQ(d->accessible_label_key, "drawing.label");
  }
}

TEST(Drawing, NoDrawingWithoutUsableSizes) {
  auto t = typology({fixed()});
  // Each of these stops the drawing: a missing W, a unitless "1000", a negative width, or an
  // unreadable height.
  for (const InputTexts &inputs :
       {InputTexts{{"H", "500mm"}}, InputTexts{{"W", "1000"}, {"H", "500mm"}},
        InputTexts{{"W", "-5mm"}, {"H", "500mm"}}, InputTexts{{"W", "1000mm"}, {"H", "abc"}}})
    EXPECT_EQ(build_drawing(&t, inputs, std::nullopt), std::nullopt);
  EXPECT_EQ(build_drawing(nullptr, {{"W", "1000mm"}, {"H", "500mm"}}, std::nullopt), std::nullopt);
  // A default-constructed typology yields no drawing.
  cat::Typology bare;
  EXPECT_EQ(build_drawing(&bare, {{"W", "1000mm"}, {"H", "500mm"}}, std::nullopt), std::nullopt);
  // A zero value is a size, even with a sign.
  EXPECT_EQ(drawing_dimension({{"W", "-0mm"}}, "W"),
            (std::pair<std::uint32_t, std::string>{0, "0"}));
}

} // namespace
} // namespace tobrek::app::lines
