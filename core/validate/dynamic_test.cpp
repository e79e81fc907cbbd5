/*
 * Tests check_dynamic on a sound window fixture and on variants of it. Each variant is first
 * passed through the static phase by prepare, then its dynamic findings are compared in full. The
 * cases cover gaps, overlaps, reachable bounds, missing piece counts, division by zero and glass.
 * They also cover constant comparisons with their acknowledgements, what sampling can or cannot
 * prove, the fallback with many inputs, cancellation and models that do not pair. Two more tests
 * check the text of sample points and the expansion of output names, including that original node
 * indices are kept.
 */
#include "validate/dynamic.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <fmt/format.h>

#include "calc/testdata/fixture.hpp"
#include "rules/canonical.hpp"
#include "validate/acknowledgements.hpp"
#include "validate/binding_hash.hpp"
#include "validate/formula_checks.hpp"
#include "validate/testdata/formulas.hpp"

namespace tobrek::core::validate {
namespace {

using catalog::GlassPosition;
using catalog::InputDim;
using catalog::OutputKind;
using catalog::System;
using testfix::out;
using testfix::rule;
using testing::find_rule;
using testing::mm;
using testing::text_of;

// A system with its context filled the way the static phase leaves it.
struct Prepared {
  // On the heap, so moving a Prepared does not move the system the context was built from.
  std::unique_ptr<System> system;
  std::unique_ptr<ValidationContext> context;
};

// Fills the context the way the static phase would: constants and input ranges that fail to parse
// are left out, then the formula checks must pass and the models must build.
Prepared prepare(System system) {
  Prepared p{std::make_unique<System>(std::move(system)), nullptr};
  p.context = std::make_unique<ValidationContext>(*p.system);
  ValidationContext &ctx = *p.context;
  for (const catalog::Constant &c : p.system->constants) {
    if (auto q = numbers::parse_quantity(c.value, c.dim, true)) {
      ctx.constant_values.emplace(c.id, *q);
    }
  }
  for (std::size_t t = 0; t < p.system->typologies.size(); ++t) {
    for (std::size_t i = 0; i < p.system->typologies[t].inputs.size(); ++i) {
      const catalog::Input &input = p.system->typologies[t].inputs[i];
      const bool count = input.dim == InputDim::count;
      auto min = count ? numbers::parse_count(input.min)
                       : numbers::parse_quantity(input.min, numbers::Dim::length, false);
      auto max = count ? numbers::parse_count(input.max)
                       : numbers::parse_quantity(input.max, numbers::Dim::length, false);
      if (min && max) {
        ctx.set_input_range(t, i, {*min, *max, input.dim});
      }
    }
  }
  check_formulas(ctx);
  check_rule_formulas(ctx);
  EXPECT_TRUE(ctx.diagnostics.empty()) << ctx.diagnostics.front();
  EXPECT_TRUE(build_typology_models(ctx));
  return p;
}

// A null flag never cancels. On an error the test fails, and an empty list is returned, so callers
// can keep comparing.
std::vector<Diagnostic> dynamic_findings(System system, CancelFlag cancel = nullptr) {
  Prepared p = prepare(std::move(system));
  auto found = check_dynamic(*p.context, *p.system, cancel);
  EXPECT_TRUE(found.has_value()) << found.error();
  return found.value_or(std::vector<Diagnostic>{});
}

TEST(CheckDynamic, ASoundTypologyHasNoFinding) {
  auto found = dynamic_findings(testfix::window_system());
  EXPECT_TRUE(found.empty()) << text_of(found);
}

// Each case changes the sound window and names the findings it must give.
struct Case {
  std::string label;
  std::function<void(System &)> change;
  std::vector<Diagnostic> expected;
};

TEST(CheckDynamic, ReportsWhatGoesWrongSomewhereInTheRanges) {
  // Builds the role, output_kind and point details in the order used by with_slot_details and
  // slot_finding.
  auto slot = [](DiagnosticCode code, std::string path, std::string role, std::string kind,
                 std::string point) {
    return with_detail(
        with_detail(with_detail(make_diagnostic(code, std::move(path)), "role", role),
                    "output_kind", kind),
        "point", point);
  };
  const std::vector<Case> cases = {
      {"gap below 600mm",
       [](System &s) { find_rule(s, "frame_len").condition = "W >= 600mm"; },
       {slot(DiagnosticCode::E_RULE_GAP, "typologies[0].roles[0]", "frame", "cut_length",
             "H=300mm,W=300mm")}},
      {"overlap between 1000mm and 1200mm",
       [](System &s) {
         // The two rules both hold from 1000mm to 1200mm, and 1000mm is the first sample in that
         // band.
         find_rule(s, "frame_len").condition = "W <= 1200mm";
         catalog::Rule wide = find_rule(s, "frame_len");
         wide.id = "frame_len_wide";
         wide.condition = "W >= 1000mm";
         s.typologies[0].rules.push_back(wide);
       },
       {with_detail(slot(DiagnosticCode::E_RULE_OVERLAP_AT_POINT, "typologies[0].roles[0]", "frame",
                         "cut_length", "H=300mm,W=1000mm"),
                    "rules", "frame_len,frame_len_wide")}},
      {"a bound the range reaches",
       [](System &s) {
         // W reaches 3000mm, so the cut length passes 2500mm; the limit is written in nanometres
         // (2500mm times 1000000).
         find_rule(s, "frame_len").bounds =
             catalog::BoundsAuthored{std::nullopt, "2500mm", testfix::document()};
       },
       {with_detail(with_detail(with_detail(with_detail(slot(DiagnosticCode::W_BOUND_REACHABLE,
                                                             "typologies[0].roles[0]", "frame",
                                                             "cut_length", "H=300mm,W=3000mm"),
                                                        "rule", "frame_len"),
                                            "which", "exact"),
                                "bound", "max"),
                    "limit", "2500000000")}},
      {"a piece count without rule",
       [](System &s) {
         auto &rules = s.typologies[0].rules;
         // Gives two findings: the gap of the piece count, and frame_len, which needs that count,
         // blamed as a missing quantity rule.
         rules.erase(rules.begin() + 1); // frame_n
       },
       {slot(DiagnosticCode::E_RULE_GAP, "typologies[0].roles[0]", "frame", "piece_count",
             "H=300mm,W=300mm"),
        with_detail(with_detail(with_detail(make_diagnostic(DiagnosticCode::E_MISSING_QUANTITY_RULE,
                                                            "typologies[0].rules[0]"),
                                            "rule", "frame_len"),
                                "role", "frame"),
                    "point", "H=300mm,W=300mm")}},
      {"division by zero at a switching value",
       [](System &s) { find_rule(s, "frame_len").formula = "W - 1000mm * 1mm / (W - 500mm)"; },
       {[] {
         Diagnostic d =
             make_diagnostic(DiagnosticCode::E_DIVISION_BY_ZERO, "typologies[0].rules[0].formula");
         d.span = Span{20, 29}; // the divisor, as the evaluator blames it
         return with_detail(with_detail(std::move(d), "rule", "frame_len"), "point",
                            "H=300mm,W=500mm");
       }()}},
      {"required glass losing its height: a gap",
       [](System &s) { find_rule(s, "glass_h").condition = "H < 2000mm"; },
       {with_detail(slot(DiagnosticCode::E_RULE_GAP, "typologies[0].roles[1]", "glazing",
                         "glass_dimension", "H=2000mm,W=300mm"),
                    "position", "height")}},
      {"optional glass losing its height: incomplete, once for both dimensions",
       [](System &s) {
         // Optional glass makes the dimension failures incomplete glass, and their shared key
         // keeps only one.
         find_rule(s, "glass_h").condition = "H < 2000mm";
         s.typologies[0].roles[1].optional = true;
       },
       {with_detail(with_detail(make_diagnostic(DiagnosticCode::E_INCOMPLETE_GLASS,
                                                "typologies[0].roles[1]"),
                                "role", "glazing"),
                    "point", "H=2000mm,W=300mm")}},
  };
  for (const Case &c : cases) {
    // Each case starts from a fresh fixture, so no change leaks into the next case.
    System s = testfix::window_system();
    c.change(s);
    auto found = dynamic_findings(std::move(s));
    EXPECT_EQ(found, c.expected) << c.label << "\n" << text_of(found);
  }
}

TEST(CheckDynamic, ConstantComparisonsAndTheirAcknowledgements) {
  System s = testfix::window_system();
  // 100mm lies below the range of W, so the condition is true at every point.
  find_rule(s, "frame_len").condition = "W > 100mm"; // W is at least 300mm
  Prepared p = prepare(s);
  const ModelRule &model_rule = p.context->models[0].rules[0];
  // The hash is computed on the prepared model, as an acknowledgement must carry it to cover the
  // finding.
  const std::string hash = compute_binding_hash(*p.context, *p.system, 0, model_rule, 0, false);
  auto found = check_dynamic(*p.context, *p.system, nullptr);
  ASSERT_TRUE(found);
  Diagnostic constant =
      make_diagnostic(DiagnosticCode::E_CONDITION_CONSTANT, "typologies[0].rules[0].condition");
  // The span covers "W > 100mm", its nine characters.
  constant.span = Span{0, 9};
  constant = with_detail(std::move(constant), "value", "true");
  constant = with_detail(std::move(constant), "point", "H=300mm,W=300mm");
  constant =
      with_detail(std::move(constant), "condition", rules::canonical_text(*model_rule.condition));
  EXPECT_EQ(*found, std::vector{with_detail(constant, "binding_hash", hash)});
  // An unacknowledged constant condition blocks.
  EXPECT_TRUE(is_blocking(found->front()));

  struct AckCase {
    std::string label;
    std::vector<catalog::Acknowledgement> acks;
    std::vector<Diagnostic> expected;
  };
  auto stale = [](std::size_t k, std::string_view reason) {
    return with_detail(
        make_diagnostic(DiagnosticCode::E_STALE_ACKNOWLEDGEMENT,
                        fmt::format("typologies[0].rules[0].acknowledgements[{}]", k)),
        "reason", reason);
  };
  const std::string reason = "the frame is always wider than that";
  // A covering acknowledgement replaces binding_hash with acknowledged. A span or hash that does
  // not match makes the acknowledgement stale and leaves the finding blocking.
  const std::vector<AckCase> cases = {
      {"covering",
       {{reason, "W > 100mm", {0, 9}, hash}},
       {with_detail(constant, "acknowledged", reason)}},
      {"two covering, the first gives the reason",
       {{reason, "", {0, 9}, hash}, {"another reason here", "", {0, 9}, hash}},
       {with_detail(constant, "acknowledged", reason)}},
      {"span one byte off",
       {{reason, "", {0, 8}, hash}},
       {stale(0, stale_reason::no_span), with_detail(constant, "binding_hash", hash)}},
      {"hash of another situation",
       {{reason, "", {0, 9}, std::string(64, 'a')}},
       {stale(0, stale_reason::hash_differs), with_detail(constant, "binding_hash", hash)}},
  };
  for (const AckCase &c : cases) {
    System with = s;
    find_rule(with, "frame_len").acknowledgements = c.acks;
    auto got = dynamic_findings(std::move(with));
    EXPECT_EQ(got, c.expected) << c.label << "\n" << text_of(got);
    for (const Diagnostic &d : got) {
      if (d.code == DiagnosticCode::E_CONDITION_CONSTANT) {
        EXPECT_EQ(is_blocking(d), !d.details.contains("acknowledged")) << c.label;
      }
    }
  }

  // No longer always true: the acknowledgement is stale, nothing constant.
  System sometimes = s;
  // Splitting at 1000mm makes the condition true at some points and false at others, so only the
  // stale acknowledgement remains.
  find_rule(sometimes, "frame_len").condition = "W > 1000mm";
  find_rule(sometimes, "frame_len").acknowledgements = {{reason, "", {0, 10}, hash}};
  catalog::Rule narrow = find_rule(sometimes, "frame_len");
  narrow.id = "frame_len_narrow";
  narrow.condition = "W <= 1000mm";
  narrow.acknowledgements.clear();
  sometimes.typologies[0].rules.push_back(narrow);
  EXPECT_EQ(dynamic_findings(sometimes), std::vector{stale(0, stale_reason::not_always_true)});
}

TEST(CheckDynamic, UnprovenConstantsAreWarnings) {
  // A comparison inside the formula that holds wherever the rule applies.
  System s = testfix::window_system();
  // H is at least 300mm, so the test is always true; hinge_n is rule 6, and the span 3 to 12
  // covers "H > 100mm".
  find_rule(s, "hinge_n").formula = "if(H > 100mm, 3, 2)";
  auto found = dynamic_findings(s);
  ASSERT_EQ(found.size(), 1u) << text_of(found);
  EXPECT_EQ(found[0].code, DiagnosticCode::E_CONDITION_CONSTANT);
  EXPECT_EQ(found[0].path, "typologies[0].rules[6].formula");
  EXPECT_EQ(found[0].span, (Span{3, 12}));

  // Nine inputs: sampling falls back and proves nothing.
  for (int i = 0; i < 7; ++i) {
    s.typologies[0].inputs.push_back({"x" + std::to_string(i), InputDim::length, "1mm", "2mm"});
  }
  found = dynamic_findings(s);
  ASSERT_EQ(found.size(), 2u) << text_of(found);
  EXPECT_EQ(found[0].code, DiagnosticCode::W_SAMPLING_FALLBACK);
  EXPECT_EQ(found[0].details.at("points"), "37"); // 1 + 9 inputs * 4 other candidates
  // An unverified constant carries no binding hash, since it offers nothing to acknowledge.
  EXPECT_EQ(found[1].code, DiagnosticCode::W_CONDITION_CONSTANT_UNVERIFIED);
  EXPECT_EQ(found[1].path, "typologies[0].rules[6].formula");
  EXPECT_FALSE(found[1].details.contains("binding_hash"));
}

TEST(CheckDynamic, CancelStopsBeforeTheFirstPoint) {
  Prepared p = prepare(testfix::window_system());
  CancelFlag cancel = make_cancel_flag();
  // Set before the call, so no point is evaluated.
  cancel->store(true);
  auto found = check_dynamic(*p.context, *p.system, cancel);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), make_diagnostic(DiagnosticCode::E_CANCELLED));
}

TEST(CheckDynamic, AModelThatDoesNotPairIsNotPassedSilently) {
  Prepared p = prepare(testfix::window_system());
  // A changed id breaks the pairing, which gives a blocking structure finding instead of no check
  // at all.
  p.context->models[0].id = "other";
  auto found = check_dynamic(*p.context, *p.system, nullptr);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].code, DiagnosticCode::E_STRUCTURE);
  EXPECT_TRUE(is_blocking((*found)[0]));
}

TEST(DescribePoint, WritesMillimetresCountsAndNanometres) {
  const std::vector<CompiledInput> inputs = {{"width", InputDim::length, mm(1), mm(2)},
                                             {"leaves", InputDim::count, Rational(1), Rational(4)},
                                             {"height", InputDim::length, mm(1), mm(2)}};
  EXPECT_EQ(describe_point(
                inputs,
                {{"width", Rational(800'500'000)}, {"leaves", Rational(2)}, {"height", mm(1200)}}),
            "height=1200mm,leaves=2,width=800.5mm");
  EXPECT_EQ(describe_point(inputs, {{"width", Rational::from_fraction(1'000'000, 3)}}),
            "width=1000000/3nm");
  // Half a nanometre is exact in decimal, so it stays in millimetres.
  EXPECT_EQ(describe_point(inputs, {{"width", Rational::from_fraction(1, 2)}}),
            "width=0.0000005mm");
  // An empty point gives an empty text.
  EXPECT_EQ(describe_point(inputs, {}), "");
}

} // namespace
} // namespace tobrek::core::validate

namespace tobrek::core::validate {
namespace {

TEST(ExpandResultReferences, KeepsTheOriginalNodeIndices) {
  System s = testfix::window_system();
  // Naming the frame's first output lets hinge_n refer to it by name.
  s.typologies[0].roles[0].outputs[0].name = "fw";
  find_rule(s, "hinge_n").formula = "if(fw > 1000mm, 3, 2)";
  Prepared p = prepare(s);
  // Runs the compilation steps by hand to get the compiled typology that expand_result_references
  // needs.
  auto graph =
      calc::check_references(p.system->typologies[0], calc::parsed_rule_refs(p.context->models[0]));
  ASSERT_TRUE(graph);
  auto compiled = calc::resolve_rule_fields(*p.system, 0, p.system->typologies[0],
                                            p.context->models[0], *graph);
  ASSERT_TRUE(compiled);
  const ModelRule &original = p.context->models[0].rules[6];
  bool gave_up = false;
  RuleExpressions expanded = expand_result_references(original, *compiled, gave_up);
  EXPECT_FALSE(gave_up);
  ASSERT_GT(expanded.formula.nodes.size(), original.formula.nodes.size());
  for (std::size_t i = 0; i < original.formula.nodes.size(); ++i) {
    const rules::FormulaNode &was = original.formula.nodes[i];
    const rules::FormulaNode &is = expanded.formula.nodes[i];
    // The fw node now roots the formula that computes it; every other node keeps its kind and
    // span.
    if (was.kind == rules::NodeKind::Variable && was.name == "fw") {
      EXPECT_EQ(rules::canonical_text(expanded.formula, i), "(W-JOINT)") << i;
    } else {
      EXPECT_EQ(is.kind, was.kind) << i;
      EXPECT_EQ(is.span, was.span) << i;
    }
  }
  // The comparison now switches at W = 1006mm, so sampling looks there.
  AnalysisContext context;
  // With W from 300mm to 3000mm and JOINT at 6mm, W - JOINT > 1000mm switches at 1006mm, which the
  // analysis finds as a breakpoint.
  context.ranges = {{"W", {testing::mm(300), testing::mm(3000)}}};
  context.constants = {{"JOINT", testing::mm(6)}};
  auto findings = analyse_formula(expanded.formula, context);
  EXPECT_EQ(findings[1].node_class, NodeClass::switching);
  EXPECT_EQ(context.breakpoints["W"], std::set<Rational>{testing::mm(1006)});
  // And a sound catalogue built this way is not refused.
  auto found = check_dynamic(*p.context, *p.system, nullptr);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty()) << text_of(*found);

  // A name computed by more than plain arithmetic is not expanded.
  find_rule(s, "frame_len").formula = "min(W, 2900mm) - JOINT";
  Prepared q = prepare(s);
  auto g2 =
      calc::check_references(q.system->typologies[0], calc::parsed_rule_refs(q.context->models[0]));
  auto c2 =
      calc::resolve_rule_fields(*q.system, 0, q.system->typologies[0], q.context->models[0], *g2);
  ASSERT_TRUE(c2);
  gave_up = false;
  expanded = expand_result_references(q.context->models[0].rules[6], *c2, gave_up);
  EXPECT_TRUE(gave_up);
  EXPECT_EQ(expanded.formula.nodes.size(), q.context->models[0].rules[6].formula.nodes.size());
}

TEST(CheckDynamic, UndecidedConditionsWithoutGapAreWarnedAbout) {
  System s = testfix::window_system();
  // A product of inputs leaves the condition undecided by the analysis. The two rules meet
  // exactly, so no gap is seen, but none is proven absent either.
  find_rule(s, "frame_len").condition = "W * H > 1m2";
  catalog::Rule small = find_rule(s, "frame_len");
  small.id = "frame_len_small";
  small.condition = "W * H <= 1m2";
  s.typologies[0].rules.push_back(small);
  auto found = dynamic_findings(s);
  ASSERT_EQ(found.size(), 1u) << text_of(found);
  EXPECT_EQ(found[0],
            with_detail(with_detail(make_diagnostic(DiagnosticCode::W_GAP_CHECK_UNVERIFIED,
                                                    "typologies[0].roles[0]"),
                                    "role", "frame"),
                        "output_kind", "cut_length"));
  // A slot that did show a gap gets no such warning.
  find_rule(s, "frame_len_small").condition = "W * H < 0.5m2";
  found = dynamic_findings(s);
  ASSERT_EQ(found.size(), 1u) << text_of(found);
  EXPECT_EQ(found[0].code, DiagnosticCode::E_RULE_GAP);
}

} // namespace
} // namespace tobrek::core::validate

namespace tobrek::core::validate {
namespace {

TEST(CheckDynamic, WhatSamplingCanAndCannotProveOfAConstantComparison) {
  struct Case {
    std::string label;
    std::function<void(System &)> change;
    std::vector<std::pair<std::string, std::string>> expected; // code, path
  };
  const std::vector<Case> cases = {
      {"undecided by the analysis, but every value of a small count is sampled",
       [](System &s) {
         // N takes only 1 and 2, both of which are sampled, so every name in the test is sampled
         // in full.
         s.typologies[0].inputs.push_back({"N", InputDim::count, "1", "2"});
         find_rule(s, "hinge_n").formula = "if(N * N >= N, 3, 2)";
       },
       {{"E_CONDITION_CONSTANT", "typologies[0].rules[6].formula"}}},
      {"an equality on a length is never proven",
       [](System &s) { find_rule(s, "hinge_n").formula = "if(W != 1234.5mm + H - H, 3, 2)"; },
       {{"W_CONDITION_CONSTANT_UNVERIFIED", "typologies[0].rules[6].formula"}}},
      {"the rule applied where its formula was not evaluated (an overlap)",
       [](System &s) {
         find_rule(s, "hinge_n").formula = "if(H > 100mm, 3, 2)";
         catalog::Rule more = find_rule(s, "hinge_n");
         more.id = "hinge_n_wide";
         more.formula = "4";
         // Where W > 2000mm both rules apply and hinge_n's formula is not evaluated. This makes
         // the rule fail where applied, and leaves its formula sites unverified.
         more.condition = "W > 2000mm";
         s.typologies[0].rules.push_back(more);
       },
       {{"E_RULE_OVERLAP_AT_POINT", "typologies[0].roles[3]"},
        {"W_CONDITION_CONSTANT_UNVERIFIED", "typologies[0].rules[6].formula"}}},
      {"a condition never evaluated gives no constant finding",
       [](System &s) {
         // W - W is always zero, so the condition is never evaluated: no witnesses, no constant
         // finding, and no decided bounds for the gap check.
         find_rule(s, "frame_len").condition = "W / (W - W) > 0";
         catalog::Rule next = find_rule(s, "frame_len");
         next.id = "frame_len_next";
         next.condition = "W > 100mm";
         s.typologies[0].rules.push_back(next);
       },
       // The failing condition has no bounds either, so gaps are not proven.
       {{"W_GAP_CHECK_UNVERIFIED", "typologies[0].roles[0]"},
        {"E_DIVISION_BY_ZERO", "typologies[0].rules[0].condition"}}},
  };
  for (const Case &c : cases) {
    System s = testfix::window_system();
    c.change(s);
    auto found = dynamic_findings(std::move(s));
    std::vector<std::pair<std::string, std::string>> got;
    for (const Diagnostic &d : found) {
      got.emplace_back(code_name(d.code), d.path);
    }
    EXPECT_EQ(got, c.expected) << c.label << "\n" << text_of(found);
  }
}

} // namespace
} // namespace tobrek::core::validate
