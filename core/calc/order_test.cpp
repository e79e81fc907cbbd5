/*
 * Tests the output ordering of calc/order through compiled fixture systems. They cover the order
 * outputs are evaluated in, which outputs depend on which, the refusal of cycles and overlong
 * chains, and the display text of named and unnamed outputs. The helpers replace the first
 * typology of the window fixture with one role per named accessory count, so each formula can
 * reference other outputs by name.
 */
#include "calc/order.hpp"

#include <gtest/gtest.h>

#include "calc/testdata/fixture.hpp"

namespace tobrek::core::calc {
namespace {

using catalog::OutputKind;
using testfix::out;
using testfix::rule;

// Every rule that counts builds is aimed at this accessory target.
const catalog::Target H1 = catalog::TargetAccessory{"H1"};

// A typology of named accessory counts, one role each; formulas[i] computes
// the output named names[i].
catalog::System counts(const std::vector<std::pair<std::string, std::string>> &outputs) {
  // Starting from the window fixture keeps everything else in the system valid; only the first
  // typology's roles and rules are replaced.
  catalog::System s = testfix::window_system();
  catalog::Typology &t = s.typologies[0];
  t.roles.clear();
  t.rules.clear();
  for (const auto &[name, formula] : outputs) {
    t.roles.push_back(catalog::Role{
        "r" + name, {out(OutputKind::accessory_count, std::nullopt, name)}, false, {}});
    t.rules.push_back(rule("x" + name, "r" + name, OutputKind::accessory_count, formula, H1));
  }
  return s;
}

// chain(3) gives N0 = "1", N1 = "N0 + 1", N2 = "N1 + 1", a chain as deep as its length, so
// chain(16) sits at the limit and chain(18) passes it.
std::vector<std::pair<std::string, std::string>> chain(int length) {
  std::vector<std::pair<std::string, std::string>> outputs{{"N0", "1"}};
  for (int i = 1; i < length; ++i)
    outputs.emplace_back("N" + std::to_string(i), "N" + std::to_string(i - 1) + " + 1");
  return outputs;
}

// Compiled slots come in evaluation order. The labels leave out position, so both glazing glass
// dimensions read alike.
std::vector<std::string> order_of(const catalog::System &s) {
  std::vector<std::string> roles;
  const ValidatedSystem compiled = testfix::compile(s).value();
  for (const Slot &slot : compiled.typologies[0].slots)
    roles.push_back(slot.key.role + ":" + std::string(output_kind_display(slot.key.kind)));
  return roles;
}

TEST(CheckReferences, OrdersOutputsAfterWhatTheyNeed) {
  // The window: every counted output after its role's piece count; the gasket
  // and the hinges depend on nothing.
  EXPECT_EQ(
      order_of(testfix::window_system()),
      (std::vector<std::string>{"frame:PieceCount", "glazing:PieceCount", "gasket:GasketLength",
                                "hinges:AccessoryCount", "frame:CutLength",
                                "glazing:GlassDimension", "glazing:GlassDimension"}));
  // A lower-numbered output that waits comes after every output of earlier layers.
  EXPECT_EQ(
      order_of(counts({{"A", "B + 1"}, {"B", "1"}, {"C", "2"}})),
      (std::vector<std::string>{"rB:AccessoryCount", "rC:AccessoryCount", "rA:AccessoryCount"}));
  // Sixteen outputs is the longest chain accepted, and its deepest output, rN15, comes last.
  auto sixteen = testfix::compile(counts(chain(16)));
  ASSERT_TRUE(sixteen.has_value());
  EXPECT_EQ(sixteen->typologies[0].slots.back().key.role, "rN15");
}

// A three-role typology where one glass dimension reads the named frame cut length L, so it sits a
// layer deeper than its height partner.
TEST(CheckReferences, WhichOutputsDependOnWhich) {
  catalog::System s = testfix::window_system();
  catalog::Typology &t = s.typologies[0];
  const auto width = catalog::TargetGlass{catalog::GlassPosition::width};
  t.roles = {
      catalog::Role{"frame",
                    {out(OutputKind::cut_length, std::nullopt, "L"), out(OutputKind::piece_count)},
                    false,
                    {}},
      catalog::Role{
          "seal", {out(OutputKind::gasket_length), out(OutputKind::piece_count)}, false, {}},
      catalog::Role{"glazing",
                    {out(OutputKind::glass_dimension, catalog::GlassPosition::width),
                     out(OutputKind::glass_dimension, catalog::GlassPosition::height),
                     out(OutputKind::piece_count)},
                    false,
                    {}},
  };
  // The width formula uses L, a named output; the height formula's H names no output, so only the
  // piece count shapes it.
  t.rules = {
      rule("f", "frame", OutputKind::cut_length, "W", catalog::TargetProfile{"P1"}),
      rule("s", "seal", OutputKind::gasket_length, "2 * W", catalog::TargetAccessory{"G1"}),
      rule("gw", "glazing", OutputKind::glass_dimension, "L - 10mm", width),
      rule("gh", "glazing", OutputKind::glass_dimension, "H - 10mm",
           catalog::TargetGlass{catalog::GlassPosition::height}),
      // No gasket is declared on the glazing: this use of L shapes nothing.
      rule("stray", "glazing", OutputKind::gasket_length, "L", catalog::TargetAccessory{"G1"}),
  };
  const ValidatedSystem compiled = testfix::compile(s).value();
  const OutputGraph graph =
      collect_typology_references(compiled.system, compiled.models).value()[0];
  const SlotKey frame_cut{"frame", OutputKind::cut_length, SlotPosition::none};
  const SlotKey frame_count{"frame", OutputKind::piece_count, SlotPosition::none};
  const SlotKey seal{"seal", OutputKind::gasket_length, SlotPosition::none};
  const SlotKey glass_w{"glazing", OutputKind::glass_dimension, SlotPosition::width};
  const SlotKey glass_h{"glazing", OutputKind::glass_dimension, SlotPosition::height};
  const SlotKey glass_count{"glazing", OutputKind::piece_count, SlotPosition::none};
  // The frame cut length waits only on its own role's piece count.
  EXPECT_EQ(graph.dependencies.at(frame_cut), std::vector<SlotKey>{frame_count});
  EXPECT_TRUE(graph.dependencies.at(seal).empty()); // a gasket is not counted
  // Dependencies follow node order: frame_cut is declared before the glazing piece count.
  EXPECT_EQ(graph.dependencies.at(glass_w), (std::vector<SlotKey>{frame_cut, glass_count}));
  EXPECT_EQ(graph.dependencies.at(glass_h), std::vector<SlotKey>{glass_count});
  // The frame piece count has depth 1, the frame cut length 2 and the width glass dimension 3, so
  // it is evaluated last.
  EXPECT_EQ(graph.depths.at(glass_w), 3u);
  EXPECT_EQ(graph.order.back(), glass_w);
}

TEST(CheckReferences, RefusesCyclesAndLongChains) {
  struct Case {
    const char *what;
    catalog::System system;
    std::vector<Diagnostic> expected;
  };
  const auto cycle = [](std::string path, std::string text) {
    return with_detail(make_diagnostic(DiagnosticCode::E_DEPENDENCY_CYCLE, std::move(path)), "path",
                       std::move(text));
  };
  // Each finding carries the typology prefix that collect_typology_references adds to the relative
  // path.
  const Case cases[] = {
      {"two outputs",
       counts({{"A", "B + 1"}, {"B", "A + 1"}}),
       {cycle("typologies[0].roles[0].outputs[0]", "A -> B -> A")}},
      {"own name",
       counts({{"X", "X + 1"}}),
       {cycle("typologies[0].roles[0].outputs[0]", "X -> X")}},
      // The walk starts at A (unplaced, outside the loop) and falls into B <-> C.
      {"downstream of the start",
       counts({{"A", "B"}, {"B", "C"}, {"C", "B"}, {"D", "1"}}),
       {cycle("typologies[0].roles[1].outputs[0]", "B -> C -> B")}},
      {"eighteen outputs",
       counts(chain(18)),
       {with_detail(make_diagnostic(DiagnosticCode::E_DEPENDENCY_TOO_DEEP,
                                    "typologies[0].roles[16].outputs[0]"),
                    "max", "16")}},
  };
  // SCOPED_TRACE names the failing case in any assertion message.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto got = testfix::compile(c.system);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.expected);
  }
}

// Calls check_references directly with a hand-made parse instead of compiling a system.
TEST(CheckReferences, UnnamedOutputsDisplayByRoleAndKind) {
  catalog::Typology t;
  t.roles = {catalog::Role{"frame", {out(OutputKind::cut_length)}, false, {}}};
  t.rules = {rule("a", "frame", OutputKind::cut_length, "W", catalog::TargetProfile{"P1"})};
  // A hand-made parse whose formula names the role's own (unnamed) output is
  // no reference; with a name it is.
  t.roles[0].outputs[0].name = "F";
  rules::TypedFormula self;
  rules::FormulaNode variable;
  variable.kind = rules::NodeKind::Variable;
  variable.name = "F";
  self.nodes = {variable};
  // With the output named F, a formula reading F references itself and is refused as "F -> F".
  auto got = check_references(t, {ParsedRuleRef{&self, nullptr}});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()[0].details.at("path"), "F -> F");
  t.roles[0].outputs[0].name.reset();
  // Without the name, F matches no output and the same parse is accepted.
  EXPECT_TRUE(check_references(t, {ParsedRuleRef{&self, nullptr}}).has_value());
  t.roles = {};
  // No roles and no parsed rules give an empty graph rather than a failure.
  auto empty = check_references(t, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->order.empty());
}

} // namespace
} // namespace tobrek::core::calc
