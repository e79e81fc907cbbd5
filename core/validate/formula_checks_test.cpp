/*
 * Tests the formula checks on the window fixture system with its derived values replaced. check
 * mirrors the static checks: it parses each constant into constant_values first, skipping any that
 * do not parse, and then runs check_formulas. Found reduces each finding to code, path and details
 * so whole lists can be compared. The table test pins cycle, depth, scope and syntax findings
 * together with the resulting failed_names, and the other tests trace computed values and the rule
 * pass.
 */
#include "validate/formula_checks.hpp"

#include <gtest/gtest.h>

#include "calc/testdata/fixture.hpp"

namespace tobrek::core::validate {
namespace {

using numbers::Dim;

struct Found {
  DiagnosticCode code;
  std::string path;
  std::map<std::string, std::string> details;
  friend bool operator==(const Found &, const Found &) = default;
  // Equality covers details too, but printing shows only code and path.
  friend std::ostream &operator<<(std::ostream &o, const Found &f) {
    return o << core::code_name(f.code) << " at " << f.path;
  }
};

// Runs the formula checks over the window system with these derived values
// (and the extra constants), as the static checks would.
struct Checked {
  catalog::System system;
  std::unique_ptr<ValidationContext> ctx;
  std::vector<Found> found() const {
    std::vector<Found> out;
    for (const Diagnostic &d : ctx->diagnostics)
      out.push_back({d.code, d.path, d.details});
    return out;
  }
};

// Extra constants are appended after the fixture's own, whose JOINT has the text 6mm.
Checked check(std::vector<catalog::Derived> derived,
              std::vector<catalog::Constant> constants = {}) {
  Checked c;
  c.system = testfix::window_system();
  c.system.derived = std::move(derived);
  c.system.constants.insert(c.system.constants.end(), constants.begin(), constants.end());
  c.ctx = std::make_unique<ValidationContext>(c.system);
  for (const catalog::Constant &constant : c.system.constants)
    if (auto q = numbers::parse_quantity(constant.value, constant.dim, true))
      c.ctx->constant_values.emplace(constant.id, *q);
  check_formulas(*c.ctx);
  return c;
}

catalog::Derived d(std::string id, std::string formula, Dim dim = Dim::length) {
  return catalog::Derived{std::move(id), dim, std::move(formula), testfix::fictional()};
}

// c0 is 1mm and each ci adds 1mm to c(i-1), so the last value's depth equals length.
std::vector<catalog::Derived> chain(int length) {
  std::vector<catalog::Derived> out{d("c0", "1mm")};
  for (int i = 1; i < length; ++i)
    out.push_back(d("c" + std::to_string(i), "c" + std::to_string(i - 1) + " + 1mm"));
  return out;
}

TEST(CheckFormulas, OrdersDerivedValuesAndRefusesCyclesAndDepth) {
  struct Case {
    const char *what;
    std::vector<catalog::Derived> derived;
    std::vector<Found> expected;
    std::vector<std::string> failed;
  };
  const auto cycle = [](std::string path, std::string text) {
    return Found{DiagnosticCode::E_DEPENDENCY_CYCLE, std::move(path), {{"cycle", std::move(text)}}};
  };
  // failed_names is compared in its set order, so names appear sorted; x fails through a in the
  // third case, and in the eighteen-deep chain only c16 is reported while c17 fails through it.
  const Case cases[] = {
      {"two values",
       {d("a", "b + 1mm"), d("b", "a - 1mm")},
       {cycle("derived[0].id", "a -> b -> a")},
       {"a", "b"}},
      {"itself", {d("a", "a + 1mm")}, {cycle("derived[0].id", "a -> a")}, {"a"}},
      {"reached through another",
       {d("x", "a"), d("a", "b"), d("b", "a")},
       {cycle("derived[1].id", "a -> b -> a")},
       {"a", "b", "x"}},
      {"sixteen deep", chain(16), {}, {}},
      {"eighteen deep",
       chain(18),
       {Found{DiagnosticCode::E_DEPENDENCY_TOO_DEEP, "derived[16].id", {{"max", "16"}}}},
       {"c16", "c17"}},
      {"input names of any typology, each occurrence",
       {d("a", "W + W")},
       {Found{DiagnosticCode::E_VARIABLE_NOT_IN_SCOPE, "derived[0].formula", {{"name", "W"}}},
        Found{DiagnosticCode::E_VARIABLE_NOT_IN_SCOPE, "derived[0].formula", {{"name", "W"}}}},
       {"a"}},
      {"syntax error reported once, users silent",
       {d("a", "1mm +"), d("b", "a * 2")},
       {Found{DiagnosticCode::E_SYNTAX, "derived[0].formula", {}}},
       {"a", "b"}},
      {"division by a zero constant",
       {d("a", "JOINT / (JOINT - JOINT) * 1mm")},
       {Found{DiagnosticCode::E_DIVISION_BY_ZERO, "derived[0].formula", {}}},
       {"a"}},
      {"an id of a constant is not evaluated", {d("JOINT", "1mm")}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Checked got = check(c.derived);
    std::vector<Found> found = got.found();
    // Syntax details come from the parser and are not pinned here.
    for (Found &f : found)
      if (f.code == DiagnosticCode::E_SYNTAX)
        f.details.clear(); // the parser's own details
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(std::vector<std::string>(got.ctx->failed_names.begin(), got.ctx->failed_names.end()),
              c.failed);
  }
  // Each occurrence of an input name is located at its own place.
  const Checked twice = check({d("a", "W + W")});
  // Two findings, one per occurrence of W, each with its own span.
  ASSERT_EQ(twice.ctx->diagnostics.size(), 2u);
  EXPECT_EQ(twice.ctx->diagnostics[0].span, (Span{0, 1}));
  EXPECT_EQ(twice.ctx->diagnostics[1].span, (Span{4, 5}));
}

TEST(CheckFormulas, EvaluatesInDependencyOrder) {
  const Checked got =
      check({d("b", "a * 2"), d("a", "JOINT + 1mm"), d("n", "3", Dim::dimensionless)});
  EXPECT_TRUE(got.ctx->diagnostics.empty());
  // JOINT is 6mm, so a is 7mm and b is 14mm; lengths compare as Rational in units where 1mm is
  // 1,000,000.
  EXPECT_EQ(got.ctx->derived_values.at("b"), numbers::Rational(14'000'000));
  EXPECT_EQ(got.ctx->derived_values.at("n"), numbers::Rational(3));
  EXPECT_EQ(got.ctx->value_scope.at("a").dim, Dim::length);
  // Constants keep their authored text in scope.
  EXPECT_EQ(got.ctx->value_scope.at("JOINT").value_text, "6mm");
  const auto values = named_values(*got.ctx);
  EXPECT_EQ(values.size(), 4u);
  // The constant keeps its id when a derived value repeats it.
  const Checked shadow = check({d("JOINT", "1mm"), d("x", "JOINT")});
  // x resolves JOINT to the constant's 6mm, not to the refused derived JOINT of 1mm.
  EXPECT_EQ(shadow.ctx->derived_values.at("x"), numbers::Rational(6'000'000));
}

TEST(CheckRuleFormulas, UsesTheTypologyScopeAndSkipsFailedNames) {
  // ALLOW evaluates, and a fails with the only syntax finding, so found[0] is that one and
  // found[1] comes from the rules.
  Checked got = check({d("ALLOW", "2*JOINT"), d("a", "1mm +")});
  catalog::Typology &t = got.system.typologies[0];
  t.rules[0].formula = "W - a";        // uses a failed name: silent
  t.rules[1].condition = "W > 1000mm"; // a condition
  t.rules[2].formula = "W - nope";     // unknown name
  // Rule 0 uses the failed a and gets no compiled formula and no finding; rule 2's unknown name is
  // reported at its formula path.
  check_rule_formulas(*got.ctx);
  std::vector<Found> found = got.found();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].code, DiagnosticCode::E_UNKNOWN_VARIABLE);
  EXPECT_EQ(found[1].path, "typologies[0].rules[2].formula");
  EXPECT_EQ(got.ctx->checked_formula(0, 0), nullptr);
  EXPECT_NE(got.ctx->checked_condition(0, 1), nullptr);
  EXPECT_EQ(got.ctx->checked_condition(0, 0), nullptr);
  // Rule 3 keeps its fixture formula, which compiles.
  EXPECT_NE(got.ctx->checked_formula(0, 3), nullptr);
  // One entry per rule, failed or not.
  EXPECT_EQ(got.ctx->rule_checks[0].size(), t.rules.size());
}

} // namespace
} // namespace tobrek::core::validate
