/*
 * Table-driven tests of check_drawings, plus one case on duplicate input names. with_drawing puts
 * the drawing on the second typology and leaves the first without one. Every expected path
 * therefore begins with typologies[1], which also shows that drawing-less typologies add nothing.
 */
#include "validate/drawing_checks.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tobrek::core::validate {
namespace {

using catalog::Hinge;
using catalog::Leaf;
using catalog::LeafKind;
using catalog::OpenDirection;
using Code = DiagnosticCode;
using Details = std::map<std::string, std::string>;

// One expected diagnostic; details defaults to empty for leaf-attribute findings, which carry
// none.
struct Expected {
  Code code;
  std::string path;
  Details details = {};
};

// A typology with a length input W, a length input H and a count input N.
catalog::System with_drawing(std::string width, std::string height, std::vector<Leaf> leaves) {
  catalog::Typology typology;
  typology.id = "t";
  // N has a count dimension, so naming it as width or height fails unless another length input
  // shares the name.
  typology.inputs = {{"W", catalog::InputDim::length, "400mm", "2400mm"},
                     {"H", catalog::InputDim::length, "400mm", "2400mm"},
                     {"N", catalog::InputDim::count, "1", "4"}};
  typology.drawing = catalog::DrawingDescriptor{std::move(width), std::move(height),
                                                std::move(leaves), catalog::SourceFictional{}};
  catalog::System system;
  system.typologies.push_back(catalog::Typology{}); // no drawing: nothing to check
  system.typologies.push_back(std::move(typology));
  return system;
}

TEST(DrawingChecks, InputsLeafCountAndLeafAttributes) {
  struct Case {
    const char *what;
    catalog::System system;
    std::vector<Expected> expected;
  };
  const Leaf door_left{LeafKind::door, Hinge::left, {}};
  // Each case lists its expected diagnostics in append order: width before height, and per leaf
  // hinge before opens.
  const Case cases[] = {
      {"two doors hinged left and right",
       with_drawing("W", "H", {door_left, {LeafKind::door, Hinge::right, {}}}),
       {}},
      {"width names a count input, height names nothing",
       with_drawing("N", "h", {door_left}),
       {{Code::E_DRAWING_INPUT_UNKNOWN, "typologies[1].drawing.width_input", {{"name", "N"}}},
        {Code::E_DRAWING_INPUT_UNKNOWN, "typologies[1].drawing.height_input", {{"name", "h"}}}}},
      {"no leaves",
       with_drawing("W", "H", {}),
       {{Code::E_DRAWING_LEAF_COUNT, "typologies[1].drawing.leaves", {{"max", "8"}}}}},
      {"nine bad leaves are counted, not judged",
       with_drawing("W", "H", std::vector<Leaf>(9, Leaf{LeafKind::door, {}, {}})),
       {{Code::E_DRAWING_LEAF_COUNT, "typologies[1].drawing.leaves", {{"max", "8"}}}}},
      {"eight fixed leaves",
       with_drawing("W", "H", std::vector<Leaf>(8, Leaf{LeafKind::fixed, {}, {}})),
       {}},
      {"each kind with the wrong attributes",
       with_drawing("W", "H",
                    {{LeafKind::door, {}, {}},
                     {LeafKind::fixed, Hinge::left, {}},
                     {LeafKind::casement, Hinge::handed, OpenDirection::left},
                     {LeafKind::sliding, Hinge::right, {}},
                     {LeafKind::sliding, {}, OpenDirection::right}}),
       {{Code::E_DRAWING_LEAF_INVALID, "typologies[1].drawing.leaves[0].hinge"},
        {Code::E_DRAWING_LEAF_INVALID, "typologies[1].drawing.leaves[1].hinge"},
        {Code::E_DRAWING_LEAF_INVALID, "typologies[1].drawing.leaves[2].opens"},
        {Code::E_DRAWING_LEAF_INVALID, "typologies[1].drawing.leaves[3].hinge"},
        {Code::E_DRAWING_LEAF_INVALID, "typologies[1].drawing.leaves[3].opens"}}},
  };
  for (const Case &c : cases) {
    std::vector<Diagnostic> got;
    check_drawings(got, c.system);
    // ASSERT stops the test on a size mismatch, so the indexed comparisons below never read past
    // either vector.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what << ::testing::PrintToString(got);
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].code, c.expected[k].code) << c.what;
      EXPECT_EQ(got[k].path, c.expected[k].path) << c.what;
      EXPECT_EQ(got[k].details, c.expected[k].details) << c.what;
      // check_drawings never sets a source span on what it reports.
      EXPECT_FALSE(got[k].span) << c.what;
    }
  }
}

TEST(DrawingChecks, AnotherInputOfTheSameNameCanMakeItALength) {
  catalog::System system = with_drawing("N", "H", {{LeafKind::fixed, {}, {}}});
  // Adding a length input also named N gives the width a length match, so nothing is reported.
  system.typologies[1].inputs.push_back({"N", catalog::InputDim::length, "1mm", "2mm"});
  std::vector<Diagnostic> got;
  check_drawings(got, system);
  EXPECT_TRUE(got.empty());
}

} // namespace
} // namespace tobrek::core::validate
