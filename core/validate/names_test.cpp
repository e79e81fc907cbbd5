/*
 * Unit tests for the name checks: each test feeds literal names or small typology lists and
 * compares the exact codes, paths and details produced.
 */
#include "validate/names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tobrek::core::validate {
namespace {

using Details = std::map<std::string, std::string>;

// Each name runs alone through check_identifier. A case without a code expects no finding; any
// other case expects exactly one, with that code, the fixed path, no span and the given details.
TEST(IdentifierCheck, FirstFailingTestDecides) {
  struct Case {
    std::string name;
    std::optional<DiagnosticCode> code;
    Details details;
  };
  // These sixty characters with a blank in the middle are both malformed and too long. The form
  // finding wins, quoting only the first 48 characters.
  const std::string long_with_blank = std::string(30, 'a') + " " + std::string(29, 'b');
  // This name is well-formed but one over the 48-character limit, so the too-long finding carries
  // "max" 48.
  const std::string letters_49(49, 'x');
  // The valid "rounds" shows that reserved words match whole names only, while "MM2" and "Round"
  // show the lowercase retry after the exact match misses.
  const Case cases[] = {
      {"_w", std::nullopt, {}},
      {"Width_2", std::nullopt, {}},
      {std::string(48, 'q'), std::nullopt, {}},
      {"rounds", std::nullopt, {}},
      {"2w", DiagnosticCode::E_INVALID_CHARACTER, {{"name", "2w"}}},
      {"w-2", DiagnosticCode::E_INVALID_CHARACTER, {{"name", "w-2"}}},
      {"h\xC3\xA9", DiagnosticCode::E_INVALID_CHARACTER, {{"name", "h\xC3\xA9"}}},
      {"", DiagnosticCode::E_INVALID_CHARACTER, {{"name", ""}}},
      // Only the first 48 characters are quoted, cut on a character boundary.
      {long_with_blank,
       DiagnosticCode::E_INVALID_CHARACTER,
       {{"name", long_with_blank.substr(0, 48)}}},
      {std::string(47, 'a') + "\xC3\xA9\xC3\xA9",
       DiagnosticCode::E_INVALID_CHARACTER,
       {{"name", std::string(47, 'a') + "\xC3\xA9"}}},
      {letters_49, DiagnosticCode::E_IDENT_TOO_LONG, {{"max", "48"}}},
      {"mm2", DiagnosticCode::E_RESERVED_WORD, {{"name", "mm2"}}},
      {"floor", DiagnosticCode::E_RESERVED_WORD, {{"name", "floor"}}},
      {"MM2", DiagnosticCode::E_CONFUSABLE_NAME, {{"name", "MM2"}}},
      {"Round", DiagnosticCode::E_CONFUSABLE_NAME, {{"name", "Round"}}},
  };
  for (const Case &c : cases) {
    std::vector<Diagnostic> out;
    check_identifier(out, c.name, "constants[0].id");
    if (!c.code) {
      EXPECT_TRUE(out.empty()) << c.name;
      continue;
    }
    // ASSERT stops this case before out[0] is read if the count is wrong.
    ASSERT_EQ(out.size(), 1U) << c.name;
    EXPECT_EQ(out[0].code, *c.code) << c.name;
    EXPECT_EQ(out[0].path, "constants[0].id");
    EXPECT_FALSE(out[0].span);
    EXPECT_EQ(out[0].details, c.details) << c.name;
  }
}

// Trace: "Width" is stored, "width" is confusable with it, "Width" again is a duplicate and
// "WIDTH" is confusable. The two non-ASCII spellings get distinct keys and are both stored, giving
// three findings and three keys.
TEST(IdentifierCheck, UniqueNamesFoldOnlyAsciiCase) {
  ValueNameMap names;
  std::vector<Diagnostic> out;
  check_unique_name(out, names, "Width", "constants[0].id");
  check_unique_name(out, names, "width", "derived[0].id");
  check_unique_name(out, names, "Width", "derived[1].id");
  check_unique_name(out, names, "WIDTH", "derived[2].id");
  // "É" is not folded, so these two are different names.
  check_unique_name(out, names, "\xC3\x89t", "derived[3].id");
  check_unique_name(out, names, "\xC3\xA9t", "derived[4].id");
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0], with_detail(with_detail(make_diagnostic(DiagnosticCode::E_CONFUSABLE_NAME,
                                                            "derived[0].id"),
                                            "name", "width"),
                                "other", "Width"));
  EXPECT_EQ(out[1], with_detail(make_diagnostic(DiagnosticCode::E_DUPLICATE_ID, "derived[1].id"),
                                "name", "Width"));
  // A reported name is not stored: the first spelling stays the reference.
  EXPECT_EQ(out[2].details.at("other"), "Width");
  EXPECT_EQ(names.size(), 3U);
}

TEST(IdentifierCheck, DuplicateIdsReportEveryRepeatButNotTheFirst) {
  std::vector<Diagnostic> out;
  // "p1" differs from "P1" in its bytes and passes. Positions 2 and 3 repeat position 0 and are
  // reported; position 0 is not.
  check_duplicate_ids(out, {{"P1", "profiles[0].id"},
                            {"p1", "profiles[1].id"},
                            {"P1", "profiles[2].id"},
                            {"P1", "profiles[3].id"}});
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0], with_detail(make_diagnostic(DiagnosticCode::E_DUPLICATE_ID, "profiles[2].id"),
                                "name", "P1"));
  EXPECT_EQ(out[1].path, "profiles[3].id");
}

// Typology 0 has names, and its role's names hold empty texts, which still count as present
// because only presence is tested. Typology 1 and both of its roles lack names, giving three
// warnings with the typology first.
TEST(NamesPresent, WarnsPerTypologyThenItsRoles) {
  std::vector<catalog::Typology> typologies(2);
  typologies[0].id = "named";
  typologies[0].names = catalog::Names{"f", "a", "e"};
  typologies[0].roles = {{"r0", {}, false, catalog::Names{"", "", ""}}};
  typologies[1].id = "bare";
  typologies[1].roles = {{"r0", {}, false, {}}, {"r1", {}, true, {}}};
  const auto w = [](std::string path, std::string id) {
    return with_detail(make_diagnostic(DiagnosticCode::W_NAME_MISSING, std::move(path)), "id", id);
  };
  EXPECT_EQ(check_names_present(typologies),
            (std::vector<Diagnostic>{w("typologies[1].names", "bare"),
                                     w("typologies[1].roles[0].names", "r0"),
                                     w("typologies[1].roles[1].names", "r1")}));
}

} // namespace
} // namespace tobrek::core::validate
