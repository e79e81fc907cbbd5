/*
 * Tests the plan JSON writer and reader against a worked plan, hand-built group plans and mutated
 * copies. The worked plan must read and then write back byte for byte, and its group text must be
 * the exact slice plan_to_json embeds. Malformed text must give a single plan_json issue whose
 * only param is "detail", and a wrong version is reported only after an otherwise good reading. A
 * seeded PlanMaker builds group plans and near copies, so that compare_group_plan_texts and
 * compare_plan_keys can be checked against comparing the written texts themselves.
 */
#include "opt/plan_json.hpp"
#include "opt/testdata/support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tobrek::opt {
namespace {

// One new 6,000 mm bar cut into two 2,950 mm pieces, 82 mm of scrap.
constexpr std::string_view worked_plan =
    R"({"job_id":"7","optimizer_version":"0.2.0","groups":[{"key":{"profile":"EX-100","colour":"white"},"bars":[{"source":{"kind":"new","length":"6000000000"},"cuts":[{"demand":0,"instance":0,"label":"A1","length":"2950000000","start":"90","end":"90","convention":"long_point"},{"demand":0,"instance":1,"label":"A1","length":"2950000000","start":"90","end":"90","convention":"long_point"}],"leftover":{"kind":"scrap","length":"82000000"}}],"totals":{"new_bars":{"6000000000":1},"new_length":"6000000000","new_bar_count":1,"offcuts_used":0,"offcuts_produced":0,"scrap":"82000000","used":"5900000000","consumed":"6000000000","yield_num":"59","yield_den":"60"},"lower_bound":{"length":"6000000000","bars":1},"quality":{"kind":"proven_best"},"proven":true,"errors":[]}],"complete":true})";

// Replaces only the first occurrence of from. When from is absent the test fails through
// EXPECT_NE, but the text comes back unchanged so the caller's own assertions still run.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) {
    out.replace(at, from.size(), to);
  }
  return out;
}

// Every cut here is demand 0, instance 0, 1000 long, start "90", end "45", square, so tests that
// build plans from it vary only the label.
Cut cut_of(std::string label) {
  return Cut{0, 0, std::move(label), 1000, "90", "45", CutConvention::square};
}

// Lengths in the worked plan are 1,000,000 per millimetre: two 2950000000 cuts use 5900000000 of
// the 6000000000 bar, so the yield 5900000000/6000000000 is written reduced as 59/60.
TEST(PlanJson, WorkedPlanReadsAndWritesBackByteForByte) {
  auto plan = plan_from_json(worked_plan);
  ASSERT_TRUE(plan) << plan.error().params["detail"];
  EXPECT_EQ(plan_to_json(*plan), worked_plan);
  const GroupPlanScore score = group_plan_to_json(plan->groups.at(0));
  EXPECT_EQ(score.new_length, 6'000'000'000u);
  EXPECT_EQ(score.new_bar_count, 1u);
  EXPECT_EQ(score.scrap, 82'000'000u);
  EXPECT_EQ(score.offcuts_produced, 0u);
  // The group's text runs from its opening {"key": through its closing "errors":[]}, and the
  // score's json must equal that slice exactly.
  const auto from = worked_plan.find("{\"key\":");
  const auto to = worked_plan.find("\"errors\":[]}") + std::string_view("\"errors\":[]}").size();
  EXPECT_EQ(score.json, worked_plan.substr(from, to - from));
  // Recomputing the totals from the bars must give the stored totals, so the worked totals are
  // consistent with its cuts.
  EXPECT_EQ(group_totals(plan->groups[0].bars), plan->groups[0].totals);
}

// With no groups the writer still writes the empty array. A group with no bars writes yield "0"
// over "1", and issue params come out sorted by key ("expected" before "found") whatever order
// they were set in.
TEST(PlanJson, WritesEmptyAndRefusedPlans) {
  EXPECT_EQ(plan_to_json(Plan{"j", "0.2.0", {}, true}),
            R"({"job_id":"j","optimizer_version":"0.2.0","groups":[],"complete":true})");
  GroupPlan refused;
  refused.key = {"P", "C"};
  refused.quality = QualityRefused{};
  OptIssue issue = make_issue(OptIssueCode::plan_version, "optimizer_version");
  issue.params = {{"found", "0.1.0"}, {"expected", "0.2.0"}};
  refused.errors.push_back(issue);
  EXPECT_EQ(
      plan_to_json(Plan{"j", "0.2.0", {refused}, false}),
      R"({"job_id":"j","optimizer_version":"0.2.0","groups":[{"key":{"profile":"P","colour":"C"},"bars":[],"totals":{"new_bars":{},"new_length":"0","new_bar_count":0,"offcuts_used":0,"offcuts_produced":0,"scrap":"0","used":"0","consumed":"0","yield_num":"0","yield_den":"1"},"lower_bound":{"length":"0","bars":0},"quality":{"kind":"refused"},"proven":false,"errors":[{"code":"E_PLAN_VERSION","path":"optimizer_version","params":{"expected":"0.2.0","found":"0.1.0"}}]}],"complete":false})");
}

TEST(PlanJson, WritesVariantsNumbersAndTextsExactly) {
  GroupPlan group;
  group.key = {"P", "C"};
  // The label mixes bytes the writer must escape (quote, backslash, tab, 0x1f) with bytes it
  // writes raw (the two-byte é, "/" and 0x7f), and the leftover length is the largest 64-bit
  // value.
  group.bars.push_back(BarPlan{SourceNew{12'000'000'000},
                               {cut_of("a\"b\\c\td\x1f\xc3\xa9/\x7f")},
                               LeftoverOffcut{"J/P/C/0", 18'446'744'073'709'551'615ULL}});
  group.bars.push_back(BarPlan{SourceOffcut{"s1", 6'000'000'000}, {cut_of("x")}, LeftoverNone{}});
  group.bars.push_back(BarPlan{SourceNew{6'000'000'000}, {cut_of("y")}, LeftoverScrap{5}});
  group.totals = group_totals(group.bars);
  group.quality = QualityGap{7, 1};
  const std::string json = group_plan_to_json(group).json;
  EXPECT_NE(json.find(R"("label":"a\"b\\c\td\u001f)"
                      "\xc3\xa9/\x7f\""),
            std::string::npos)
      << json;
  // The new_bars keys are written in numeric order, 6000000000 before 12000000000, although as
  // text "12..." would sort first.
  EXPECT_NE(json.find(R"("new_bars":{"6000000000":1,"12000000000":1})"), std::string::npos);
  EXPECT_NE(json.find(R"({"kind":"offcut","id":"s1","length":"6000000000"})"), std::string::npos);
  EXPECT_NE(json.find(R"({"kind":"offcut","id":"J/P/C/0","length":"18446744073709551615"})"),
            std::string::npos);
  EXPECT_NE(json.find(R"("quality":{"kind":"gap","length":"7","bars":1})"), std::string::npos);
  EXPECT_NE(json.find(R"("convention":"square")"), std::string::npos);

  // A round trip through the text must give an equal Plan, so every variant written above is also
  // read back.
  const Plan plan{"J", "0.2.0", {group}, true};
  auto back = plan_from_json(plan_to_json(plan));
  ASSERT_TRUE(back) << back.error().params["detail"];
  EXPECT_EQ(*back, plan);
}

// An empty bar list gives default totals. In the two-bar case, consumed is 6,000 + 2,000 = 8,000,
// the two 1,000 cuts use 2,000, and the yield 2,000/8,000 is stored reduced as 1/4.
TEST(PlanJson, GroupTotalsSumsSaturateAndReduceTheYield) {
  EXPECT_EQ(group_totals({}), GroupTotals{});
  const std::vector<BarPlan> bars = {
      BarPlan{SourceNew{6'000}, {cut_of("a")}, LeftoverScrap{3}},
      BarPlan{SourceOffcut{"o", 2'000}, {cut_of("b")}, LeftoverOffcut{"x", 500}},
  };
  const GroupTotals totals = group_totals(bars);
  EXPECT_EQ(totals.new_bars, (std::map<std::uint64_t, std::uint64_t>{{6'000, 1}}));
  EXPECT_EQ(totals.new_length, 6'000u);
  EXPECT_EQ(totals.offcuts_used, 1u);
  EXPECT_EQ(totals.offcuts_produced, 1u);
  EXPECT_EQ(totals.scrap, 3u);
  EXPECT_EQ(totals.used, 2'000u);
  EXPECT_EQ(totals.consumed, 8'000u);
  EXPECT_EQ(totals.yield_num, 1u);
  EXPECT_EQ(totals.yield_den, 4u);
  // Two bars of the largest length: new_length stops at UINT64_MAX instead of wrapping round.
  const std::vector<BarPlan> huge = {BarPlan{SourceNew{UINT64_MAX}, {}, LeftoverNone{}},
                                     BarPlan{SourceNew{UINT64_MAX}, {}, LeftoverNone{}}};
  EXPECT_EQ(group_totals(huge).new_length, UINT64_MAX);
}

// The debug text quotes an offcut's id and escapes the quote and backslash inside it.
TEST(PlanJson, LeftoversShowAsInMessages) {
  const std::pair<Leftover, std::string_view> cases[] = {
      {LeftoverNone{}, "None"},
      {LeftoverScrap{82'000'000}, "Scrap { length: 82000000 }"},
      {LeftoverOffcut{R"(J"7\x/P/C/0)", 5}, R"(Offcut { id: "J\"7\\x/P/C/0", length: 5 })"},
  };
  for (const auto &[leftover, text] : cases) {
    EXPECT_EQ(leftover_debug_text(leftover), text);
  }
}

// The reader allows whitespace around the document and inside objects, members in any order, a
// leading "+" and leading zeros inside length texts, and the largest 64-bit value.
TEST(PlanJson, ReaderAcceptsWhitespaceSignsZerosAndLastDuplicateInMaps) {
  struct Case {
    std::string text;
    std::uint64_t scrap;
  };
  const Case cases[] = {
      {" \n\t" + std::string(worked_plan) + "\r\n ", 82'000'000},
      {replaced(worked_plan, R"("scrap","length":"82000000")", R"("scrap","length":"+0082000000")"),
       82'000'000},
      {replaced(worked_plan, R"({"kind":"scrap","length":"82000000"})",
                R"({ "length" : "18446744073709551615" , "kind" : "scrap" })"),
       UINT64_MAX},
  };
  for (const auto &c : cases) {
    auto plan = plan_from_json(c.text);
    ASSERT_TRUE(plan) << c.text << "\n" << plan.error().params["detail"];
    EXPECT_EQ(std::get<LeftoverScrap>(plan->groups[0].bars[0].leftover).length, c.scrap);
  }
  // Inside the new_bars map a repeated key is not refused: the later value (1) replaces the
  // earlier one (5). Repeated object members are refused, as the next test shows.
  auto repeated = plan_from_json(
      replaced(worked_plan, R"({"6000000000":1})", R"({"6000000000":5,"6000000000":1})"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->groups[0].totals.new_bars.at(6'000'000'000), 1u);
}

TEST(PlanJson, ReaderRefusesEveryMalformedPlan) {
  // Each pair is applied to the first match only. The "length":"82000000" patterns hit the scrap
  // leftover, and "+" is refused in a new_bars key though allowed inside a length text.
  const std::pair<std::string_view, std::string_view> mutations[] = {
      {R"("length":"82000000")", R"("length":"18446744073709551616")"},
      {R"("length":"82000000")", R"("length":82000000)"},
      {R"("bars":1})", R"("bars":"1"})"},
      {R"("length":"82000000")", R"("length":"")"},
      {R"("length":"82000000")", R"("length":"-82000000")"},
      {R"("length":"82000000")", R"("length":"8.2")"},
      {R"("length":"82000000")", R"("length":"82e6")"},
      {R"("length":"82000000")", R"("length":"++82")"},
      {R"("demand":0,)", R"("demand":0,"note":"x",)"},
      {R"("demand":0,)", ""},
      {R"("demand":0,)", R"("demand":0,"demand":0,)"},
      {R"({"kind":"scrap",)", R"({"kind":"scrap","kind":"scrap",)"},
      {R"({"kind":"scrap",)", "{"},
      {R"("kind":"scrap")", R"("kind":"Offcut")"},
      {R"("kind":"new")", R"("kind":"offcuts")"},
      {R"("kind":"proven_best")", R"("kind":"proven_best","length":"1")"},
      {R"("proven":true)", R"("proven":null)"},
      {R"("label":"A1")", R"("label":null)"},
      {R"("errors":[])", R"("errors":[{"code":"E_NOPE","path":"","params":{}}])"},
      {R"("errors":[])", R"("errors":[{"code":"E_OVERFLOW","path":"","params":{"a":1}}])"},
      {R"({"6000000000":1})", R"({"06000000000":1})"},
      {R"({"6000000000":1})", R"({"+6000000000":1})"},
      {R"({"6000000000":1})", R"({"6000000000":1.0})"},
      {R"("instance":1)", R"("instance":-1)"},
      {R"("instance":1)", R"("instance":1e0)"},
      {R"("convention":"long_point")", R"("convention":"Long_point")"},
      {R"("complete":true})", R"("complete":true}{})"},
      {R"("complete":true})", R"("complete":true} 1)"},
      {R"("groups":[)", R"("groups":{)"},
  };
  // Every refusal has the same shape: code plan_json, empty path, and exactly one param, a
  // non-empty "detail".
  for (const auto &[from, to] : mutations) {
    const std::string text = replaced(worked_plan, from, to);
    auto plan = plan_from_json(text);
    ASSERT_FALSE(plan) << to;
    EXPECT_EQ(plan.error().code, OptIssueCode::plan_json) << to;
    EXPECT_EQ(plan.error().path, "");
    EXPECT_EQ(plan.error().params.size(), 1u);
    EXPECT_FALSE(plan.error().params.at("detail").empty());
  }
  // A byte order mark before the plan, empty text, an array as the top value, and a cut-off object
  // are all refused.
  for (const std::string &text : {std::string("\xef\xbb\xbf") + std::string(worked_plan),
                                  std::string(), std::string("[]"), std::string("{")}) {
    auto plan = plan_from_json(text);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().code, OptIssueCode::plan_json);
  }
  // The detail names the unknown issue code and gives the position as a line and column.
  auto unknown = plan_from_json(replaced(worked_plan, R"("errors":[])",
                                         R"("errors":[{"code":"E_NOPE","path":"","params":{}}])"));
  EXPECT_NE(unknown.error().params.at("detail").find("unknown code E_NOPE"), std::string::npos);
  EXPECT_NE(unknown.error().params.at("detail").find(" at line 1 column "), std::string::npos);
}

TEST(PlanJson, OtherVersionsAreReportedAfterASuccessfulReading) {
  // The version must equal "0.2.0" exactly: an empty text and a trailing space are both reported,
  // with the text found passed on unchanged.
  for (const std::string_view version : {"0.1.0", "", "0.2.0 "}) {
    const std::string text =
        replaced(worked_plan, R"("optimizer_version":"0.2.0")",
                 std::string(R"("optimizer_version":")") + std::string(version) + "\"");
    auto plan = plan_from_json(text);
    ASSERT_FALSE(plan);
    OptIssue expected = make_issue(OptIssueCode::plan_version, "optimizer_version");
    expected.params = {{"expected", "0.2.0"}, {"found", std::string(version)}};
    EXPECT_EQ(plan.error(), expected);
  }
  // A reading fault wins over the version.
  auto both = plan_from_json(
      replaced(replaced(worked_plan, R"("0.2.0")", R"("9")"), R"("proven":true)", R"("proven":1)"));
  EXPECT_EQ(both.error().code, OptIssueCode::plan_json);
}

// Group plans drawn from few values, so that a plan and a changed copy share
// long prefixes and differ in one place: texts that need escaping, the space
// and "!" (they sort below the closing quotation mark), numbers of different
// lengths, arrays one item longer or emptied.
class PlanMaker {
public:
  // A fixed seed makes every run draw the same plans, so a failure can be reproduced.
  explicit PlanMaker(std::uint64_t seed) : rng_(seed) {}

  // Draws uniformly from 0 to n-1. Callers pass either a fixed count or a list size they have just
  // checked is non-zero; change_list passes size()+1.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  // Totals and lower bound are drawn apart from the bars, so the writer and the comparisons are
  // tested on values the bars need not explain.
  GroupPlan plan() {
    GroupPlan p;
    p.key = {text(), text()};
    for (std::size_t n = below(4); n > 0; --n)
      p.bars.push_back(bar());
    p.totals = totals();
    p.lower_bound = {number(), number()};
    p.quality = quality();
    p.proven = below(2) == 0;
    for (std::size_t n = below(3); n > 0; --n)
      p.errors.push_back(issue());
    return p;
  }

  // One change at a place drawn at random, mostly inside the bars.
  void change(GroupPlan &p) {
    // Cases 0 to 6 each have one chance in twelve; the default, five in twelve, changes a single
    // bar.
    switch (below(12)) {
    case 0:
      (below(2) == 0 ? p.key.profile : p.key.colour) = text();
      return;
    case 1:
      change_list(p.bars, [this] { return bar(); });
      return;
    case 2:
      p.totals = totals();
      return;
    case 3:
      p.lower_bound = below(2) == 0 ? LowerBound{number(), p.lower_bound.bars}
                                    : LowerBound{p.lower_bound.length, number()};
      return;
    case 4:
      p.quality = quality();
      return;
    case 5:
      p.proven = !p.proven;
      return;
    case 6:
      change_list(p.errors, [this] { return issue(); });
      return;
    default:
      if (p.bars.empty()) {
        p.bars.push_back(bar());
        return;
      }
      change_bar(p.bars[below(p.bars.size())]);
    }
  }

private:
  // Zero to three pieces per text, so empty texts occur and one text is often a prefix of another.
  std::string text() {
    static constexpr std::string_view pieces[] = {"a",  "b",        " ",    "!", "\"", "\\",
                                                  "\t", "\x01",     "\x1f", "0", "9",  "}",
                                                  ",",  "\xc3\xa9", "\x7f", "/"};
    std::string s;
    for (std::size_t n = below(4); n > 0; --n)
      s += pieces[below(std::size(pieces))];
    return s;
  }

  // Numbers with shared leading digits and different lengths make text order differ from numeric
  // order: 19 < 100, but "100" sorts before "19".
  std::uint64_t number() {
    static constexpr std::uint64_t values[] = {
        0, 1, 2, 9, 10, 11, 19, 100, 123, 6'000'000'000, 18'446'744'073'709'551'615ULL};
    return values[below(std::size(values))];
  }

  // The convention is drawn from the values 0 to 2.
  Cut cut() {
    return Cut{
        number(), number(), text(), number(), text(), text(), static_cast<CutConvention>(below(3))};
  }

  Source source() {
    if (below(2) == 0)
      return SourceNew{number()};
    return SourceOffcut{text(), number()};
  }

  Leftover leftover() {
    switch (below(3)) {
    case 0:
      return LeftoverNone{};
    case 1:
      return LeftoverOffcut{text(), number()};
    default:
      return LeftoverScrap{number()};
    }
  }

  BarPlan bar() {
    BarPlan b{source(), {}, leftover()};
    for (std::size_t n = below(4); n > 0; --n)
      b.cuts.push_back(cut());
    return b;
  }

  void change_bar(BarPlan &b) {
    switch (below(4)) {
    case 0:
      b.source = source();
      return;
    case 1:
      b.leftover = leftover();
      return;
    case 2:
      change_list(b.cuts, [this] { return cut(); });
      return;
    default:
      if (b.cuts.empty()) {
        b.cuts.push_back(cut());
        return;
      }
      Cut &c = b.cuts[below(b.cuts.size())];
      switch (below(4)) {
      case 0:
        c.demand = number();
        return;
      case 1:
        c.label = text();
        return;
      case 2:
        c.length = number();
        return;
      default:
        c.end = text();
      }
    }
  }

  // Only some members are drawn; the others keep their defaults.
  GroupTotals totals() {
    GroupTotals t;
    for (std::size_t n = below(3); n > 0; --n)
      t.new_bars[number()] = number();
    t.new_length = number();
    t.new_bar_count = number();
    t.scrap = number();
    t.used = number();
    t.yield_den = number();
    return t;
  }

  Quality quality() {
    switch (below(3)) {
    case 0:
      return QualityProvenBest{};
    case 1:
      return QualityRefused{};
    default:
      return QualityGap{number(), number()};
    }
  }

  // The code is drawn from every value below opt_issue_code_count.
  OptIssue issue() {
    OptIssue i = make_issue(static_cast<OptIssueCode>(below(opt_issue_code_count)), text());
    for (std::size_t n = below(3); n > 0; --n)
      i.params[text()] = text();
    return i;
  }

  // Adds, drops or replaces one item.
  template <class T, class Make> void change_list(std::vector<T> &items, Make make) {
    // The place is drawn from 0 to size, so an insert may go at the end. A drop or replace drawn
    // at size changes nothing, which is one source of the equal texts the test counts.
    const std::size_t at = below(items.size() + 1);
    switch (below(3)) {
    case 0:
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), make());
      return;
    case 1:
      if (at < items.size())
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
      return;
    default:
      if (at < items.size())
        items[at] = make();
    }
  }

  std::mt19937_64 rng_;
};

// Reduces an ordering to -1, 0 or 1 so that results can be compared and negated.
int sign(std::strong_ordering c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

TEST(PlanJson, PlansCompareInTheOrderOfTheirTexts) {
  PlanMaker make(5103);
  int before = 0;
  int after = 0;
  int same = 0;
  for (int round = 0; round < 20000; ++round) {
    const GroupPlan a = make.plan();
    GroupPlan b = a;
    // Every tenth round pairs two unrelated plans, which usually differ early; the others apply
    // one or two changes, so the texts share a long prefix.
    if (round % 10 == 0) {
      b = make.plan();
    } else {
      for (std::size_t n = 1 + make.below(2); n > 0; --n)
        make.change(b);
    }
    const GroupPlanScore x = group_plan_to_json(a);
    const GroupPlanScore y = group_plan_to_json(b);
    // std::string compares bytes as unsigned values, so é's first byte (0xc3) sorts above DEL
    // (0x7f), as in the byte order the comparisons must follow.
    const int expected = sign(x.json <=> y.json);
    ASSERT_EQ(sign(compare_group_plan_texts(a, b)), expected) << x.json << "\n" << y.json;
    ASSERT_EQ(sign(compare_group_plan_texts(b, a)), -expected) << x.json << "\n" << y.json;
    // compare_plan_keys must agree with the score's own ordering, which holds the four numbers and
    // the text.
    ASSERT_EQ(sign(compare_plan_keys(a, b)), sign(x <=> y)) << x.json << "\n" << y.json;
    (expected < 0 ? before : (expected > 0 ? after : same)) += 1;
  }
  // Both outcomes often, and equal texts from changes that undo nothing.
  EXPECT_GT(before, 5000);
  EXPECT_GT(after, 5000);
  EXPECT_GT(same, 100);
}

} // namespace
} // namespace tobrek::opt
