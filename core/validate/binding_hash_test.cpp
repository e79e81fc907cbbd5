/*
 * Tests the binding text and hash on a small catalogue built by Fixture, whose rules compile with
 * every name in compile_rule's scope declared as a length. The expected texts spell out each field
 * with its byte length, pinning the field order and format that stored hashes depend on. Further
 * tests walk enclosing ifs and subtrees, including tables whose child links loop or point outside
 * the table. The last test checks the path and details of the constant-condition diagnostic.
 */
#include "validate/binding_hash.hpp"

#include "rules/canonical.hpp"

#include <gtest/gtest.h>

#include "rules/testdata/compile.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tobrek::core::validate {
namespace {

using catalog::OutputKind;
using numbers::Rational;

// Input ranges are in nanometres, so 400 mm is 400000000 and the range field reads
// width=400000000..2400000000.
constexpr std::int64_t nm_per_mm = 1'000'000;

rules::TypedFormula compile_rule(const std::string &text, rules::ExpectedKind kind) {
  rules::Scope scope;
  // Every name a case formula uses must be in scope to compile, including the constant c, the
  // derived d and the named outputs frame_w, gw, gn and fp.
  for (const char *length : {"width", "height", "c", "d", "frame_w", "gw", "gn", "fp"}) {
    scope[length] = rules::ScopeEntry{{}, false, numbers::Dim::length};
  }
  return rules::testing::compile_for_test(text, scope, kind);
}

// The first node of the table whose canonical text is `text`.
std::uint32_t node_of(const rules::TypedFormula &formula, const std::string &text) {
  // Matching on canonical text lets a case name its site exactly as the expected cond field shows
  // it. The first match wins, so a repeated subexpression resolves to its lowest index.
  for (std::uint32_t n = 0; n < formula.nodes.size(); ++n) {
    if (rules::canonical_text(formula, n) == text) {
      return n;
    }
  }
  ADD_FAILURE() << "no node " << text;
  return 0;
}

struct AuthoredRule {
  std::string id;
  std::string role;
  OutputKind kind;
  catalog::Target target;
  std::string formula;
  std::optional<std::string> condition;
};

// One typology with the inputs width (400 to 2400 mm) and height (500 to
// 2000 mm), the constant c and the derived d = c + width, a role frame with
// the named cut length frame_w and a role glass with the named glass width gw
// and an unpositioned named glass output gn.
struct Fixture {
  catalog::System system;
  // system is declared before ctx, so it is already constructed when ctx is initialised from it.
  ValidationContext ctx{system};

  explicit Fixture(const std::vector<AuthoredRule> &rules_in, std::string derived = "c + width") {
    system.derived.push_back(
        {"d", numbers::Dim::length, std::move(derived), catalog::SourceFictional{}});
    catalog::Typology typology;
    typology.id = "t";
    // frame has the named cut length frame_w, an unnamed piece count, and fp, a cut length with a
    // glass position. glass has gw at the width position and the unpositioned gn.
    typology.roles = {
        {"frame",
         {{OutputKind::cut_length, {}, "frame_w"},
          {OutputKind::piece_count, {}, {}},
          {OutputKind::cut_length, catalog::GlassPosition::width, "fp"}},
         false,
         {}},
        {"glass",
         {{OutputKind::glass_dimension, catalog::GlassPosition::width, "gw"},
          {OutputKind::glass_dimension, {}, "gn"}},
         false,
         {}},
    };
    TypologyModel model;
    model.id = "t";
    model.inputs = {
        {"width", catalog::InputDim::length, Rational(400 * nm_per_mm), Rational(2400 * nm_per_mm)},
        {"height", catalog::InputDim::length, Rational(500 * nm_per_mm),
         Rational(2000 * nm_per_mm)}};
    // Each authored rule goes to the typology and, compiled, to the model at the same index, which
    // result_text relies on when it pairs them by position.
    for (const AuthoredRule &r : rules_in) {
      catalog::Rule rule;
      rule.id = r.id;
      rule.role = r.role;
      rule.output_kind = r.kind;
      rule.target = r.target;
      rule.formula = r.formula;
      rule.condition = r.condition;
      typology.rules.push_back(rule);
      const auto kind = r.kind == OutputKind::piece_count ? rules::ExpectedKind::count
                                                          : rules::ExpectedKind::length;
      ModelRule checked{r.id, r.role, r.kind, compile_rule(r.formula, kind), std::nullopt};
      if (r.condition) {
        checked.condition = compile_rule(*r.condition, rules::ExpectedKind::boolean);
      }
      model.rules.push_back(std::move(checked));
    }
    system.typologies.push_back(std::move(typology));
    // c is parsed from "6mm", and the binding writes it back as c=6mm.
    ctx.constant_values.emplace("c",
                                numbers::parse_quantity("6mm", numbers::Dim::length, true).value());
    ctx.models.push_back(std::move(model));
  }

  std::string text(std::size_t rule, const std::string &site, bool in_formula) const {
    const ModelRule &checked = ctx.models[0].rules[rule];
    const rules::TypedFormula &table = in_formula ? checked.formula : *checked.condition;
    return binding_text(ctx, system, 0, checked, node_of(table, site), in_formula);
  }
};

const catalog::Target frame_target = catalog::TargetProfile{"frame"};
// Rules aimed at glass_width match only the output positioned at width. A frame_target rule on a
// glass output matches only the unpositioned one, as the gw and gn cases show.
const catalog::Target glass_width = catalog::TargetGlass{catalog::GlassPosition::width};

TEST(BindingHash, WorkedExampleIsByteExact) {
  const Fixture f(
      {{"r", "frame", OutputKind::cut_length, frame_target, "width", "width > 1000mm"}});
  const ModelRule &rule = f.ctx.models[0].rules[0];
  // cond:20 counts the bytes of the canonical comparison, and range:27 the bytes of
  // width=400000000..2400000000. No other field appears, because the site lies in the condition
  // and uses only width.
  EXPECT_EQ(binding_text(f.ctx, f.system, 0, rule, 0, false),
            "v:17:tobrek-binding-v1;cond:20:(width>1000000000#L);"
            "range:27:width=400000000..2400000000;");
  EXPECT_EQ(compute_binding_hash(f.ctx, f.system, 0, rule, 0, false),
            "b00b07f1646d325ec2f818d355241dfc40890d6887293b761a989158ee577c95");

  // Another way of writing the same comparison pins the same hash.
  const Fixture g(
      {{"r", "frame", OutputKind::cut_length, frame_target, "width", "1000 < (width)"}});
  // "1000 < (width)" has the same canonical text as "width > 1000mm", so the cond field and thus
  // the whole text are equal.
  EXPECT_EQ(compute_binding_hash(g.ctx, g.system, 0, g.ctx.models[0].rules[0], 0, false),
            compute_binding_hash(f.ctx, f.system, 0, rule, 0, false));

  // A changed range of a used input changes it.
  Fixture h({{"r", "frame", OutputKind::cut_length, frame_target, "width", "width > 1000mm"}});
  // Only the maximum of width changes, from 2400 to 2500 mm, which alters the range field.
  h.ctx.models[0].inputs[0].max = Rational(2500 * nm_per_mm);
  EXPECT_NE(compute_binding_hash(h.ctx, h.system, 0, h.ctx.models[0].rules[0], 0, false),
            compute_binding_hash(f.ctx, f.system, 0, rule, 0, false));
}

TEST(BindingHash, FieldsFollowTheirFixedOrder) {
  struct Case {
    const char *what;
    std::vector<AuthoredRule> rules;
    // The formula of d. The unreadable case passes "c +", which is written but not followed, so
    // neither c nor width appears.
    std::string derived;
    std::size_t rule;
    std::string site;
    bool in_formula;
    std::string expected;
  };
  // Height sorts before width, so range_h precedes range_w wherever both appear.
  const std::string v = "v:17:tobrek-binding-v1;";
  const std::string range_w = "range:27:width=400000000..2400000000;";
  const std::string range_h = "range:28:height=500000000..2000000000;";
  // In the nested case the site is the condition of the innermost if, which is the then value of
  // the middle if, itself the else value of the outer one; the if fields therefore run else, then,
  // cond. For frame_w, rule q is skipped by its kind, r1 and r2 give the 60-byte result text, and
  // the width range enters only through their names.
  const Case cases[] = {
      {"a comparison in the formula of a conditioned rule",
       {{"r", "frame", OutputKind::cut_length, frame_target, "if(width > 1000mm, width, height)",
         "height < 2000mm"}},
       "c + width",
       0,
       "(width>1000000000#L)",
       true,
       v +
           "cond:20:(width>1000000000#L);rule:21:(height<2000000000#L);"
           "if-cond:20:(width>1000000000#L);" +
           range_h + range_w},
      {"nested ifs, outermost first",
       {{"r", "frame", OutputKind::cut_length, frame_target,
         "if(height > 1500mm, width, if(width > 800mm, if(height > 900mm, width, height), height))",
         std::nullopt}},
       "c + width",
       0,
       "(height>900000000#L)",
       true,
       v +
           "cond:20:(height>900000000#L);if-else:21:(height>1500000000#L);"
           "if-then:19:(width>800000000#L);if-cond:20:(height>900000000#L);" +
           range_h + range_w},
      {"a derived value pulls in its constant and input",
       {{"r", "frame", OutputKind::cut_length, frame_target, "width", "d > 1000mm"}},
       "c + width",
       0,
       "(d>1000000000#L)",
       false,
       v + "cond:16:(d>1000000000#L);" + range_w + "const:5:c=6mm;derived:11:d=c + width;"},
      {"an unreadable derived formula is written, not followed",
       {{"r", "frame", OutputKind::cut_length, frame_target, "width", "d > 1000mm"}},
       "c +",
       0,
       "(d>1000000000#L)",
       false,
       v + "cond:16:(d>1000000000#L);derived:5:d=c +;"},
      {"a named output gathers the rules of its slot",
       {{"r1", "frame", OutputKind::cut_length, frame_target, "width - 10mm", "width > 1500mm"},
        {"r2", "frame", OutputKind::cut_length, frame_target, "width", std::nullopt},
        {"q", "frame", OutputKind::piece_count, frame_target, "2", std::nullopt},
        {"use", "glass", OutputKind::glass_dimension, glass_width, "width", "frame_w > 1000mm"}},
       "c + width",
       3,
       "(frame_w>1000000000#L)",
       false,
       v + "cond:22:(frame_w>1000000000#L);" + range_w +
           "result:60:frame_w=r1:(width>1500000000#L)|(width-10000000#L)|r2:width|;"},
      {"a positioned glass output takes only glass rules at its position",
       {{"gw1", "glass", OutputKind::glass_dimension, glass_width, "width - 1mm", std::nullopt},
        {"gh1", "glass", OutputKind::glass_dimension,
         catalog::TargetGlass{catalog::GlassPosition::height}, "height", std::nullopt},
        {"gp", "glass", OutputKind::glass_dimension, frame_target, "height - 2mm", std::nullopt},
        {"use", "frame", OutputKind::cut_length, frame_target, "width", "gw > 1000mm"}},
       "c + width",
       3,
       "(gw>1000000000#L)",
       false,
       v + "cond:17:(gw>1000000000#L);" + range_w + "result:25:gw=gw1:(width-1000000#L)|;"},
      {"an unpositioned glass output takes the rules not aimed at glass",
       {{"gw1", "glass", OutputKind::glass_dimension, glass_width, "width - 1mm", std::nullopt},
        {"gp", "glass", OutputKind::glass_dimension, frame_target, "height - 2mm", std::nullopt},
        {"use", "frame", OutputKind::cut_length, frame_target, "width", "gn > 1000mm"}},
       "c + width",
       2,
       "(gn>1000000000#L)",
       false,
       v + "cond:17:(gn>1000000000#L);" + range_h + "result:25:gn=gp:(height-2000000#L)|;"},
      {"a positioned output of another kind matches no rule",
       {{"r", "frame", OutputKind::cut_length, frame_target, "width", "fp > 1mm"}},
       "c + width",
       0,
       "(fp>1000000#L)",
       false,
       v + "cond:14:(fp>1000000#L);result:3:fp=;"},
  };
  // fp is a positioned cut length whose rule targets a profile, so no rule fits its slot and its
  // result field is just fp= with length 3.
  for (const Case &c : cases) {
    const Fixture f(c.rules, c.derived);
    EXPECT_EQ(f.text(c.rule, c.site, c.in_formula), c.expected) << c.what;
  }
}

TEST(BindingHash, NamesThatAreInputsAndEmptyConditions) {
  Fixture f({{"r", "frame", OutputKind::cut_length, frame_target, "if(c > 1mm, width, height)",
              "width > 1mm"}});
  // An input that is also a constant counts as the input only.
  f.ctx.constant_values.emplace("width",
                                numbers::parse_quantity("1mm", numbers::Dim::length, true).value());
  // A condition without nodes still writes its (empty) rule field.
  f.ctx.models[0].rules[0].condition = rules::TypedFormula{};
  const ModelRule &rule = f.ctx.models[0].rules[0];
  // The site c > 1mm is the if's own condition, so cond and if-cond match. Nothing below it and
  // nothing in the empty condition names width, so only c is resolved.
  EXPECT_EQ(binding_text(f.ctx, f.system, 0, rule, node_of(rule.formula, "(c>1000000#L)"), true),
            "v:17:tobrek-binding-v1;cond:13:(c>1000000#L);rule:0:;if-cond:13:(c>1000000#L);"
            "const:5:c=6mm;");
  // The first node whose text is width is the then value. Its if-then field adds c, while width
  // resolves to a range and not to the 1mm constant.
  EXPECT_EQ(binding_text(f.ctx, f.system, 0, rule, node_of(rule.formula, "width"), true),
            "v:17:tobrek-binding-v1;cond:5:width;rule:0:;if-then:13:(c>1000000#L);"
            "range:27:width=400000000..2400000000;const:5:c=6mm;");
}

TEST(BindingHash, EnclosingBranchesOutermostFirst) {
  const rules::TypedFormula table = compile_rule(
      "if(height > 1500mm, width, if(width > 800mm, if(height > 900mm, width, height), height))",
      rules::ExpectedKind::length);
  const std::uint32_t site = node_of(table, "(height>900000000#L)");
  const auto around = enclosing_branches(table, site);
  // The site is the innermost if's condition, that if is the middle if's then value, and the
  // middle if is the root's else value.
  ASSERT_EQ(around.size(), 3U);
  EXPECT_EQ(around[0], std::make_pair(std::uint32_t{0}, Branch::otherwise));
  EXPECT_EQ(around[1].second, Branch::then);
  EXPECT_EQ(around[2].second, Branch::cond);
  EXPECT_EQ(table.nodes[around[2].first].children[0], site);
  // The root has no parent, so it has no enclosing ifs.
  EXPECT_TRUE(enclosing_branches(table, 0).empty());
}

TEST(BindingHash, TreeWalksTolerateDamagedTables) {
  rules::TypedFormula table;
  table.nodes.resize(3);
  table.nodes[0].kind = rules::NodeKind::If;
  // Index 7 lies outside the three nodes: parent building ignores it, and the subtree walk appends
  // it without reading it.
  table.nodes[0].children = {1, 2, 7};
  table.nodes[1].kind = rules::NodeKind::Variable;
  table.nodes[1].name = "a";
  table.nodes[2].kind = rules::NodeKind::If;
  table.nodes[2].children = {0}; // a loop
  // Nodes 0 and 2 are each other's parent, so only the step bound ends the walk upward from node
  // 1.
  EXPECT_LE(enclosing_branches(table, 1).size(), table.nodes.size());
  std::set<std::string> names;
  // collect_subtree skips child 0 of node 2 because it does not follow its parent, so only a is
  // found.
  collect_variable_names(table, 0, names);
  EXPECT_EQ(names, (std::set<std::string>{"a"}));
  names.clear();
  // An index past the table yields no names.
  collect_variable_names(table, 9, names);
  EXPECT_TRUE(names.empty());
}

TEST(BindingHash, ConstantConditionFinding) {
  // The site is node 4 of the condition with span 10..25, so the path ends in condition because
  // in_formula is false.
  const Diagnostic d =
      constant_condition_finding(0, 3, {4, {10, 25}, false}, true, "W=400mm", "(W>100000000#L)",
                                 DiagnosticCode::E_CONDITION_CONSTANT);
  EXPECT_EQ(d.path, "typologies[0].rules[3].condition");
  EXPECT_EQ(d.span, (Span{10, 25}));
  EXPECT_EQ(d.details,
            (std::map<std::string, std::string>{
                {"condition", "(W>100000000#L)"}, {"point", "W=400mm"}, {"value", "true"}}));
  EXPECT_EQ(constant_condition_finding(2, 0, {0, {0, 5}, true}, false, "p", "x",
                                       DiagnosticCode::W_CONDITION_CONSTANT_UNVERIFIED)
                .path,
            "typologies[2].rules[0].formula");
}

} // namespace
} // namespace tobrek::core::validate
