/*
 * Table tests for the catalogue report's path locator and for checking one formula against the
 * example system. The first test runs locate_path over paths built against the example's own
 * typologies and compares whole Location values. The second opens a test workspace and calls
 * check_catalogue_formula for each case, expecting either no finding or exactly one finding with a
 * given code.
 */
#include "catalogue/formula_check.hpp"
#include "catalogue/report.hpp"

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "lines/testdata/workspace.hpp"

namespace tobrek::app::catalogue {
namespace {

TEST(ValidationReport, PathsBecomeEditorPlaces) {
  const auto example = core::catalog::example_system().value();
  const auto &ts = example.typologies;
  using L = Location;
  const std::optional<std::uint64_t> none;
  struct Case {
    std::string path;
    Location place;
  };
  const L fallback{"general", std::nullopt, "system", none, std::nullopt};
  // An index past the example's typologies is expected to keep section rules and row 0 but give no
  // typology id. Letters, an empty index, a minus sign, a lone plus, a number beyond uint64 and
  // trailing text all fall back, while a plus followed by digits reads, as typologies[+1] shows.
  // Only the first member after a row becomes the column, so bounds.min gives bounds.
  const Case cases[] = {
      {"typologies[2].rules[0].formula", L{"typologies", ts[2].id, "rules", 0, "formula"}},
      {"typologies[0].rules[3].bounds.min", L{"typologies", ts[0].id, "rules", 3, "bounds"}},
      {"typologies[1].names", L{"typologies", ts[1].id, "names", none, std::nullopt}},
      {"typologies[+1]", L{"typologies", ts[1].id, "typology", none, std::nullopt}},
      {"typologies[7].rules[0].formula", L{"typologies", std::nullopt, "rules", 0, "formula"}},
      {"constants[1].value", L{"constants", std::nullopt, "constants", 1, "value"}},
      {"derived[0]", L{"constants", std::nullopt, "derived", 0, std::nullopt}},
      {"profiles[2].code", L{"profiles", std::nullopt, "profiles", 2, "code"}},
      {"sources[3]", L{"general", std::nullopt, "sources", 3, std::nullopt}},
      {"supplier_name", L{"general", std::nullopt, "supplier_name", none, std::nullopt}},
      {"colour", fallback},
      {"", fallback},
      {"typologies[x].rules", fallback},
      {"typologies[].rules", fallback},
      {"typologies[-1]", fallback},
      {"typologies[+]", fallback},
      {"typologies[99999999999999999999]", fallback},
      {"typologies[1]x", fallback},
  };
  // Streaming the path into the failure message lets a mismatch name its case.
  for (const auto &c : cases)
    EXPECT_EQ(locate_path(c.path, ts), c.place) << c.path;
}

TEST(FormulaCheck, AFormulaIsCheckedAgainstTheNamesOfItsPlace) {
  lines::testdata::Workspace ws;
  const auto example = core::catalog::example_system().value();
  const auto check = [&](std::string typology, std::string field, std::string text) {
    return check_catalogue_formula(ws.conn, example, "example_system", typology, field, text);
  };
  struct Case {
    const char *what;
    std::string typology, field, text;
    std::string code; // of the one finding, empty for none
  };
  // The field names the place: derived:NAME takes no typology, while formula: and condition: name
  // a row inside fixed_window. Sh belongs to another typology, so it is unknown here. A
  // 600-character text passes the input limit but yields the formula-length finding.
  const Case cases[] = {
      {"a derived value cannot use itself", "", "derived:GLASS_ALLOWANCE", "GLASS_ALLOWANCE + 1mm",
       "E_UNKNOWN_VARIABLE"},
      {"a count given a length", "fixed_window", "formula:ft_n", "W - 10mm", "E_OUTPUT_KIND_DIM"},
      {"a condition on a length input", "fixed_window", "condition:ft_len", "W > 1000mm", ""},
      {"another typology's names are not in scope", "fixed_window", "formula:ft_len", "Sh - 1mm",
       "E_UNKNOWN_VARIABLE"},
      {"a text over the formula limit", "fixed_window", "formula:ft_len", std::string(600, 'W'),
       "E_FORMULA_TOO_LONG"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto found = check(c.typology, c.field, c.text);
    ASSERT_TRUE(found.has_value()) << store::fmt_app_error(found.error());
    if (c.code.empty()) {
      EXPECT_TRUE(found->empty());
    } else {
      ASSERT_EQ(found->size(), 1u);
      EXPECT_EQ((*found)[0].issue.code, c.code);
    }
  }
  // Above 4096 characters the text never reaches the checker: the call itself fails with
  // E_TEXT_TOO_LONG instead of returning a finding.
  EXPECT_EQ(check("", "derived:GLASS_ALLOWANCE", std::string(5000, 'x')).error(),
            (store::AppError{
                store::IssueError{"E_TEXT_TOO_LONG", {{"field", "text"}, {"limit", "4096"}}}}));
}

} // namespace
} // namespace tobrek::app::catalogue
