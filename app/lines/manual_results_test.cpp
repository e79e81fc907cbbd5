/*
 * Tests the manual-line checks and results against a fixed construction and four articles: a
 * profile with two readable bars and one junk bar, a profile with only a junk bar, an accessory
 * and a glass. The helpers build lines from a kind name and build pieces from a length and
 * optional angles. The tests cover the order in which one line's problems are reported, demand
 * conventions, a construction's status and results, the digest value and its hash, and thousandths
 * formatting.
 */
#include "lines/manual_results.hpp"

#include <gtest/gtest.h>

#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::app::lines {
namespace {

namespace json = core::json;

// Piece demands are multiplied by this quantity, so tests vary it to reach the optimiser's item
// limit.
Construction construction(std::int64_t quantity = 1) {
  Construction c;
  c.id = 57;
  c.kind = lines::ConstructionKind::manual;
  c.quantity = quantity;
  c.colour = "RAL 9016";
  c.inputs = R"({"H":"1.2m","W":"900mm"})";
  return c;
}

ManualLine line(std::string kind, std::optional<std::int64_t> item = std::nullopt) {
  ManualLine m;
  // A text that names no kind stands for a value outside the table.
  m.kind = core::enum_from_name<ManualLineKind>(kind).value_or(ManualLineKind{255});
  m.item_id = item;
  return m;
}

// Pieces always name article 1, the profile whose longest readable bar is 6500 mm; absent angles
// count as 90.
ManualLine piece(std::string length, std::optional<std::string> start = std::nullopt,
                 std::optional<std::string> end = std::nullopt) {
  ManualLine m = line("piece", 1);
  m.length = std::move(length);
  m.start_angle = std::move(start);
  m.end_angle = std::move(end);
  return m;
}

// Article 1's "junk" bar and article 2's only bar do not parse; tests use this to reach the
// longest-bar and no-bar cases.
LineItems articles() {
  return {{1,
           LineItem{
               1, pricing::ItemKind::profile, "PR-1", "Profile", {"6000mm", "6500mm", "junk"}, ""}},
          {2, LineItem{2, pricing::ItemKind::profile, "PR-2", "Bare", {"junk"}, ""}},
          {3, LineItem{3, pricing::ItemKind::accessory, "AC-3", "Hinge", {}, ""}},
          {4, LineItem{4, pricing::ItemKind::glass, "GL-4", "Clear 4mm", {}, ""}}};
}

// The issue every field check gives, with the 1-based line number as text.
IssueView invalid(int line, const char *field) {
  return IssueView{"E_MANUAL_LINE_INVALID", {{"field", field}, {"line", std::to_string(line)}}};
}

// Each case makes one step the first to fail, so the reported field shows the steps run in order.
// "6500mm" passes because only a piece longer than the longest bar fails. A 45-degree start with
// convention "square" fails on the convention. 20 pieces in a construction of quantity 600 break
// the optimiser's item limit while 1 piece does not, and a 260-character label breaks its text
// limit.
TEST(ManualLines, EachLineIsCheckedInTheOrderOfItsSteps) {
  ManualLine bad_convention = piece("1000mm", "45");
  bad_convention.convention = "square";
  ManualLine no_bars = piece("1000mm");
  no_bars.item_id = 2;
  ManualLine wide_label = piece("1000mm");
  wide_label.label = std::string(260, 'x');
  ManualLine other_with_label = line("other");
  other_with_label.label = "Silicone";
  struct Case {
    ManualLine line;
    std::int64_t construction_quantity;
    std::optional<IssueView> issue; // nothing: the line passes
    bool missing;
  };
  // Glass or accessory lines naming article 1 fail because it is a profile, and a kind outside the
  // table reports the kind field.
  const Case cases[] = {
      {line("piece"), 1, invalid(1, "article"), true},
      {line("piece", 3), 1, invalid(1, "article"), false},
      {line("piece", 99), 1, invalid(1, "article"), false},
      {line("piece", 1), 1, invalid(1, "length"), true},
      {piece("1000"), 1, invalid(1, "length"), false},
      {no_bars, 1, IssueView{"E_NO_BAR_LENGTH", {{"article", "PR-2"}, {"line", "1"}}}, false},
      {piece("6500mm"), 1, std::nullopt, false},
      {piece("6501mm"), 1,
       IssueView{"E_MANUAL_PIECE_TOO_LONG",
                 {{"article", "PR-1"}, {"length", "6501"}, {"line", "1"}, {"longest", "6500"}}},
       false},
      {piece("1000mm", "0"), 1, invalid(1, "start_angle"), false},
      {piece("1000mm", "45", "45mm"), 1, invalid(1, "end_angle"), false},
      {bad_convention, 1, invalid(1, "convention"), false},
      {piece("1000mm"), 600, std::nullopt, false},
      {[] {
         ManualLine m = piece("1000mm");
         m.quantity = 20;
         return m;
       }(),
       600, invalid(1, "quantity"), false},
      {wide_label, 1, invalid(1, "label"), false},
      {line("glass"), 1, invalid(1, "width"), true},
      {line("glass", 1), 1, invalid(1, "article"), false},
      {line("accessory"), 1, invalid(1, "article"), true},
      {line("accessory", 1), 1, invalid(1, "article"), false},
      {line("other"), 1, invalid(1, "label"), true},
      {other_with_label, 1, std::nullopt, false},
      {line("bolt"), 1, invalid(1, "kind"), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    auto entry =
        manual_lines_to_pieces(construction(c.construction_quantity), 1, c.line, articles());
    // Cases without an issue only need to succeed; when one fails, the error code is printed to
    // help.
    if (!c.issue) {
      EXPECT_TRUE(entry.has_value()) << "case " << i << ": " << entry.error().issue.code;
      continue;
    }
    ASSERT_FALSE(entry.has_value()) << "case " << i;
    EXPECT_EQ(entry.error().issue, *c.issue) << "case " << i;
    EXPECT_EQ(entry.error().missing, c.missing) << "case " << i;
  }
}

TEST(ManualLines, PiecesBecomeDemandsWithTheirConvention) {
  struct Case {
    std::optional<std::string> start, end, convention;
    opt::CutConvention expected;
  };
  const Case cases[] = {
      {"45", std::nullopt, std::nullopt, opt::CutConvention::long_point},
      {std::nullopt, "90", "short_point", opt::CutConvention::square},
      {"45", "45", "short_point", opt::CutConvention::short_point},
  };
  for (const auto &c : cases) {
    ManualLine m = piece("1200.5mm", c.start, c.end);
    m.convention = c.convention;
    m.quantity = 3;
    auto entry = manual_lines_to_pieces(construction(2), 4, m, articles());
    ASSERT_TRUE(entry.has_value());
    const auto &demand = std::get<opt::Demand>(entry->entry);
    EXPECT_EQ(demand.convention, c.expected);
    EXPECT_EQ(demand.label, "57 \u2013 Piece 4");
    EXPECT_EQ(demand.group, (opt::GroupKey{"1", "RAL 9016"}));
    EXPECT_EQ(demand.quantity, 6u);
    EXPECT_EQ(demand.length, (opt::LengthRatio{1200500000, 1}));
  }
}

TEST(ManualLines, ConstructionStatusAndResults) {
  const Construction c = construction();
  // No lines: incomplete without issues.
  auto none = build_manual_construction_view(c, {}, articles());
  EXPECT_EQ(std::get<ManualStatus>(none).status, RowStatus::incomplete);
  EXPECT_TRUE(std::get<ManualStatus>(none).issues.empty());

  // Only missing values: incomplete; one wrong value makes it errors.
  std::vector<ManualLine> lines{line("piece"), line("glass")};
  auto missing = std::get<ManualStatus>(build_manual_construction_view(c, lines, articles()));
  EXPECT_EQ(missing.status, RowStatus::incomplete);
  EXPECT_EQ(missing.issues, (std::vector{invalid(1, "article"), invalid(2, "width")}));
  lines.push_back(line("accessory", 1));
  auto wrong = std::get<ManualStatus>(build_manual_construction_view(c, lines, articles()));
  EXPECT_EQ(wrong.status, RowStatus::errors);
  EXPECT_EQ(wrong.issues.size(), 3u);

  // All valid: two accessory lines of one article give one article entry;
  // glass takes its article's name, else its number.
  ManualLine glass_named = line("glass", 4);
  glass_named.width = "1m";
  glass_named.height = "500.5mm";
  ManualLine glass_plain = line("glass");
  glass_plain.width = "300mm";
  glass_plain.height = "300mm";
  ManualLine other = line("other");
  other.label = "Foam";
  other.quantity = 1500;
  std::vector<ManualLine> ok{piece("1000mm"), line("accessory", 3), line("accessory", 3),
                             glass_named,     glass_plain,          other};
  auto results = std::get<ManualResults>(build_manual_construction_view(c, ok, articles()));
  EXPECT_EQ(results.pieces.size(), 1u);
  EXPECT_EQ(
      json::write_compact(results.results),
      R"({"accessories":[{"accessory":"item:3","articleId":"3","count":1,"role":"Accessory 2"},)"
      R"({"accessory":"item:3","articleId":"3","count":1,"role":"Accessory 3"}],)"
      R"("glass":[{"height":"500.5","quantity":1,"role":"Clear 4mm","width":"1000"},)"
      R"({"height":"300","quantity":1,"role":"Glass 5","width":"300"}],"lengthAccessories":[]})");
  EXPECT_EQ(json::write_compact(json::Value(results.articles)),
            R"([{"code":"AC-3","id":"3","name":"Hinge"}])");
  // The other line's description shows its 1500 thousandths as "1.5" and null for every field left
  // unset.
  ASSERT_EQ(results.lines.size(), 6u);
  EXPECT_EQ(
      json::write_compact(results.lines[5]),
      R"({"article":null,"convention":null,"endAngle":null,"height":null,"kind":"other",)"
      R"("label":"Foam","length":null,"n":6,"quantity":"1.5","startAngle":null,"width":null})");
  // The construction's inputs W "900mm" and H "1.2m" read as millimetre texts.
  EXPECT_EQ(results.width, "900");
  EXPECT_EQ(results.height, "1200");
}

// Only article 1 appears under items because line b names no article. Each line's stored texts
// appear unchanged, and quantity is the raw stored integer, 250 rather than "0.25".
TEST(ManualLines, DigestValueAndSeal) {
  lines::ProjectManualLines lines;
  ManualLine a = piece("1000mm");
  a.id = 8;
  a.construction_id = 57;
  ManualLine b = line("other");
  b.id = 9;
  b.construction_id = 57;
  b.label = "Foam";
  b.quantity = 250;
  lines[57] = {a, b};
  EXPECT_EQ(json::write_compact(manual_digest_value(lines, articles())),
            R"({"items":[[1,"profile","PR-1","Profile",["6000mm","6500mm","junk"]]],)"
            R"("lines":[[57,[[8,"piece",1,null,1,"1000mm",null,null,null,null,null],)"
            R"([9,"other",null,"Foam",250,null,null,null,null,null,null]]]]})");
  // An empty pair hashes exactly one zero byte.
  EXPECT_EQ(sha256_of_pair("", ""), core::json::sha256_hex(std::string(1, '\0')));
  EXPECT_EQ(sha256_of_pair("", ""),
            "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  // The separator keeps differently split inputs apart.
  EXPECT_NE(sha256_of_pair("ab", "c"), sha256_of_pair("a", "bc"));
}

// Covers zero, trimming of trailing zeros, padding of small remainders, negatives below one that
// keep their sign, the ',' mark, and INT64_MIN, whose magnitude needs unsigned arithmetic.
TEST(ManualLines, ThousandthsReadAsDecimals) {
  const struct {
    std::int64_t thousandths;
    char mark;
    const char *text;
  } cases[] = {
      {0, '.', "0"},
      {1000, '.', "1"},
      {1500, '.', "1.5"},
      {1005, '.', "1.005"},
      {250, '.', "0.25"},
      {-1500, '.', "-1.5"},
      {-500, '.', "-0.5"},
      {-7, '.', "-0.007"},
      {12340, '.', "12.34"},
      {1500, ',', "1,5"},
      {1, ',', "0,001"},
      {12000, ',', "12"},
      {1234567, ',', "1234,567"},
      {-500, ',', "-0,5"},
      {INT64_MIN, ',', "-9223372036854775,808"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(thousandths_text(c.thousandths, c.mark), c.text) << c.thousandths << c.mark;
}

} // namespace
} // namespace tobrek::app::lines
