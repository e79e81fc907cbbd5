/*
 * Checks the quote body's text form. A full body is written to one exact JSON text and read back
 * equal. Stored texts are accepted or refused by digest, version and shape, optional members read
 * as absent, and snapshot articles are looked up by id. The reading cases build their bodies with
 * body_text and line_head, so each differs from a valid body in a single member.
 */
#include "quotes/body.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::quotes {
namespace {

using core::json::sha256_hex;

// A body that uses every kind of member: escapes and control bytes in the header, non-Latin text,
// nulls inside customer and project, one construction line with names, glass, a drawing and both
// component kinds, and one free line. Its totals agree: 31200 + 3000 = 34200, 12.5% of that is
// 4275, 34200 − 4275 = 29925, 20% of that is 5985, and 29925 + 5985 = 35910.
Body small_body() {
  Body body;
  body.number = "D2026-0001";
  body.issued_at = "2026-03-05T08:14:02.123456Z";
  body.header = "Atelier \"Nord\"\\\nRabat\t/\x01\x7f";
  body.footer = "شكرا";
  body.customer = {"Client", std::nullopt, "Rue 1"};
  body.project = {"Villa", "R-7", std::nullopt};
  body.show_drawing = true;
  BodyLine construction;
  construction.kind = "construction";
  construction.label = "A";
  construction.typology = Names{"Fenêtre", std::nullopt, "Window"};
  construction.size = "1200 × 1000";
  construction.glass = GlassArticle{"G", "Float"};
  // The quantity counts thousandths: 2000 is a quantity of 2, so 2 × 15600 gives the total of
  // 31200.
  construction.quantity_milli = 2000;
  construction.unit_price = 15600;
  construction.total = 31200;
  construction.drawing =
      core::json::parse_json(
          R"({"widthUm":1200000,"leaves":[{"xUm":0,"hinge":null,"kind":"fixed"}],"accessibleLabelKey":"k"})")
          .value();
  // One component has only a count and the other only a length text; the missing one must be
  // written as null.
  construction.components = {Component{"H", "Handle", 4, std::nullopt},
                             Component{"J", "Joint", std::nullopt, "3400"}};
  BodyLine free;
  free.kind = "free";
  free.label = "Pose";
  free.quantity_milli = 1500;
  free.unit_price = 2000;
  free.total = 3000;
  body.lines = {construction, free};
  body.totals = {34200, 1250, 4275, 29925, 2000, 5985, 35910};
  return body;
}

TEST(DevisBody, WritesTheExactTextAndReadsItBack) {
  const Body body = small_body();
  const std::string text = write_devis_body(body);
  // Members appear in a fixed order, and every absent optional is written as null. The drawing's
  // members and those of its leaves come out sorted by name. The free line carries no drawing or
  // components member at all.
  EXPECT_EQ(
      text,
      R"({"version":1,"number":"D2026-0001","issuedAt":"2026-03-05T08:14:02.123456Z","variant":null,)"
      R"("header":"Atelier \"Nord\"\\\nRabat\t/\u0001)"
      "\x7f"
      R"(","footer":"شكرا","logo":null,"customer":{"name":"Client","phone":null,"address":"Rue 1"},)"
      R"("project":{"name":"Villa","reference":"R-7","date":null},"showDrawing":true,)"
      R"("showComponents":false,"lines":[{"kind":"construction","label":"A","typology":)"
      R"({"fr":"Fenêtre","ar":null,"en":"Window"},"size":"1200 × 1000","glazing":null,)"
      R"("glassNotIncluded":false,"glass":{"code":"G","name":"Float"},"quantityMilli":2000,)"
      R"("unitPrice":15600,"total":31200,"drawing":{"accessibleLabelKey":"k","leaves":[{"hinge":)"
      R"(null,"kind":"fixed","xUm":0}],"widthUm":1200000},"components":[{"code":"H","name":)"
      R"("Handle","count":4,"length":null},{"code":"J","name":"Joint","count":null,"length":)"
      R"("3400"}]},{"kind":"free","label":"Pose","typology":null,"size":null,"glazing":null,)"
      R"("glassNotIncluded":false,"glass":null,"quantityMilli":1500,"unitPrice":2000,"total":3000}],)"
      R"("totals":{"totalHt":34200,"discountBp":1250,"discount":4275,)"
      R"("netHt":29925,"vatBp":2000,"vat":5985,"ttc":35910}})");
  // The digest is taken over the exact text, so this passes only if reading accepts what writing
  // produced and rebuilds an equal Body.
  auto read = read_devis_body("D2026-0001", text, sha256_hex(text));
  ASSERT_TRUE(read) << store::fmt_app_error(read.error());
  EXPECT_EQ(*read, body);
}

// One reading of a stored body and its expected outcome: success, or an issue error with the given
// code and, for version errors, the version text found.
struct BodyReadCase {
  const char *what;
  std::string text;   // the stored body
  std::string digest; // empty: the body's own digest
  std::string code;   // empty: the body reads
  std::string found;  // E_DEVIS_VERSION only
};

// A body of version 1 with `lines` and `totals` replaced when given.
std::string body_text(std::string_view version, std::string_view lines = "[]",
                      std::string_view totals = R"({"totalHt":0,"discountBp":0,"discount":0,)"
                                                R"("netHt":0,"vatBp":0,"vat":0,"ttc":0})",
                      std::string_view extra = "") {
  // The version is spliced in verbatim, so a quoted text, a fraction or an absent member (empty)
  // can be tried. An empty totals leaves that member out, and extra lands just before the closing
  // brace.
  std::string out = "{";
  if (!version.empty())
    out += R"("version":)" + std::string(version) + ",";
  out += R"("number":"D1","issuedAt":"t","header":"","footer":"","customer":{"name":"C"},)"
         R"("project":{"name":"P"},"showDrawing":false,"showComponents":false,"lines":)";
  out += lines;
  if (!totals.empty())
    out += R"(,"totals":)" + std::string(totals);
  out += extra;
  out += "}";
  return out;
}

// The start of a free line, left open so that each case appends its own price, total and further
// members and then closes it.
constexpr std::string_view line_head =
    R"({"kind":"free","label":"L","glassNotIncluded":false,"quantityMilli":1000,)";

TEST(DevisBody, ReadingRefusesWhatWasNotWrittenAsIs) {
  const std::string good = body_text("1");
  std::string changed = good;
  // Renames project P to Q. The text stays valid version-1 JSON, so only the digest comparison can
  // catch the change.
  changed[changed.find("\"P\"") + 1] = 'Q'; // still JSON of version 1
  // The same digest in upper case; digests are compared exactly, so this reading must fail.
  std::string upper = sha256_hex(good);
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Unknown members anywhere, and a free line's unit of any type, are accepted. Text after the
  // JSON, a price with a fraction, a negative count and null components are corrupt. The version
  // is judged before the rest of the shape: a non-object or a missing version reports null as
  // found, and neither 1.0 nor "1" counts as version 1.
  const BodyReadCase cases[] = {
      {"as written", good, "", "", ""},
      {"a member of any name",
       body_text(
           "1", "[]",
           R"({"totalHt":0,"discountBp":0,"discount":0,"netHt":0,"vatBp":0,"vat":0,"ttc":0,"x":[1]})",
           R"(,"extra":{"a":1})"),
       "", "", ""},
      // Quotes issued for a while carried a free line's unit word; their
      // bodies read as they were stored, whatever the word.
      {"a free line's unit",
       body_text("1", std::string("[") + std::string(line_head) +
                          R"("unit":"jour","unitPrice":1,"total":1}])"),
       "", "", ""},
      {"a unit of another type",
       body_text("1", std::string("[") + std::string(line_head) +
                          R"("unit":5,"unitPrice":1,"total":1}])"),
       "", "", ""},
      {"one character changed", changed, sha256_hex(good), "E_DEVIS_CORRUPT", ""},
      {"the digest in capitals", good, upper, "E_DEVIS_CORRUPT", ""},
      {"not JSON", "{\"version\":1", "", "E_DEVIS_CORRUPT", ""},
      {"text after it", good + " x", "", "E_DEVIS_CORRUPT", ""},
      {"version 2", body_text("2"), "", "E_DEVIS_VERSION", "2"},
      {"no version", body_text(""), "", "E_DEVIS_VERSION", "null"},
      {"version as a text", body_text("\"1\""), "", "E_DEVIS_VERSION", "\"1\""},
      {"version 1.0", body_text("1.0"), "", "E_DEVIS_VERSION", "1.0"},
      {"not an object", "[1]", "", "E_DEVIS_VERSION", "null"},
      {"no totals", body_text("1", "[]", ""), "", "E_DEVIS_CORRUPT", ""},
      {"a price with a fraction",
       body_text("1",
                 std::string("[") + std::string(line_head) + R"("unitPrice":12.5,"total":1}])"),
       "", "E_DEVIS_CORRUPT", ""},
      {"a negative count",
       body_text(
           "1",
           std::string("[") + std::string(line_head) +
               R"("unitPrice":1,"total":1,"components":[{"code":"H","name":"N","count":-1}]}])"),
       "", "E_DEVIS_CORRUPT", ""},
      {"components null",
       body_text("1", std::string("[") + std::string(line_head) +
                          R"("unitPrice":1,"total":1,"components":null}])"),
       "", "E_DEVIS_CORRUPT", ""},
      {"no header", R"({"version":1,"number":"D1"})", "", "E_DEVIS_CORRUPT", ""},
  };
  for (const auto &c : cases) {
    // An empty digest stands for the text's own digest, so those cases pass or fail on content
    // alone.
    const std::string digest = c.digest.empty() ? sha256_hex(c.text) : c.digest;
    auto read = read_devis_body("D2026-0007", c.text, digest);
    if (c.code.empty()) {
      EXPECT_TRUE(read) << c.what;
      continue;
    }
    ASSERT_FALSE(read) << c.what;
    const store::IssueError *issue = read.error().issue();
    ASSERT_NE(issue, nullptr) << c.what;
    EXPECT_EQ(issue->code, c.code) << c.what;
    // The reported number is the one passed in, not the body's own D1, so an error names the quote
    // even when its text cannot be read.
    EXPECT_EQ(issue->params.at("number"), "D2026-0007") << c.what;
    if (!c.found.empty()) {
      EXPECT_EQ(issue->params.at("found"), c.found) << c.what;
    }
  }
}

TEST(DevisBody, MissingOptionalMembersReadAsAbsent) {
  // A null drawing and a left-out components, variant and logo all read as absent. Components
  // given as null, by contrast, is refused in the previous test.
  const std::string text = body_text("1", std::string("[") + std::string(line_head) +
                                              R"("unitPrice":1,"total":1,"drawing":null}])");
  auto read = read_devis_body("D1", text, sha256_hex(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->variant, std::nullopt);
  EXPECT_EQ(read->logo, std::nullopt);
  ASSERT_EQ(read->lines.size(), 1u);
  EXPECT_EQ(read->lines[0].drawing, std::nullopt);
  EXPECT_TRUE(read->lines[0].components.empty());
}

TEST(DevisBody, SnapshotArticlesAreFoundOnlyByADecimalId) {
  costing::Articles articles;
  articles[12].code = "H";
  // The id must be a JSON string holding a decimal integer, with an optional leading '+' and
  // nothing after it. A JSON number, a non-decimal text, an id beyond 64 bits, an id with no
  // article, and an element that is not an object all find nothing.
  const std::pair<const char *, bool> cases[] = {
      {R"({"articleId":"12"})", true},
      {R"({"articleId":"+12"})", true},
      {R"({"articleId":"12 "})", false},
      {R"({"articleId":"example/frame"})", false},
      {R"({"articleId":12})", false},
      {R"({"articleId":"13"})", false},
      {R"({"articleId":"99999999999999999999"})", false},
      {R"([])", false},
  };
  for (const auto &[element, found] : cases) {
    const auto value = core::json::parse_json(element).value();
    EXPECT_EQ(lookup_snapshot_article(articles, value) != nullptr, found) << element;
  }
}

} // namespace
} // namespace tobrek::app::quotes
