/*
 * Tests the cutting settings against a fresh workspace, and the two JSON readers on hand-written
 * texts. The fixture's rows() reads the raw table sorted by key, so a test can check that a
 * refused save left every row as it was. Within one test the cases run in order on one workspace,
 * so each save replaces the rows the previous case left.
 */
#include "cutting/settings.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {
namespace {

using store::AppError;
using store::IssueError;

using tobrek::app::testdata::issue;

class CuttingSettingsTest : public ::testing::Test {
protected:
  // One workspace per test; its conn is the store connection every call here uses.
  lines::testdata::Workspace ws;

  // Raw (key, value) rows sorted by key. Stepping stops at the last row or at a step error, since
  // value_or(false) treats an error as the end.
  std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<std::pair<std::string, std::string>> out;
    auto stmt = ws.conn.prepare("SELECT key, value FROM cutting_settings ORDER BY key");
    EXPECT_TRUE(stmt.has_value());
    while (stmt->step().value_or(false))
      out.emplace_back(stmt->column_text(0), stmt->column_text(1));
    return out;
  }
};

TEST_F(CuttingSettingsTest, ANewWorkspaceHasNoSettings) {
  auto view = get_cutting_settings(ws.conn);
  ASSERT_TRUE(view.has_value());
  // Field order is kerf, start trim, end trim, minimum offcut, ready, then the missing keys in
  // cutting_setting_keys order.
  EXPECT_EQ(*view, (CuttingSettingsView{std::nullopt,
                                        std::nullopt,
                                        std::nullopt,
                                        std::nullopt,
                                        false,
                                        {"kerf", "start_trim", "end_trim", "min_offcut"}}));
}

TEST_F(CuttingSettingsTest, SavingStoresTheNormalisedTexts) {
  struct Case {
    CuttingSettingsInput input;
    CuttingSettingsView stored;
  };
  // Normalisation examples: " 3,5 " becomes "3.5mm", because a comma is a decimal mark and
  // millimetres is the default unit. "0,3 m" keeps its metres as "0.3m", "0,500" keeps its
  // trailing zeros as "0.500mm", and a zero trim such as "0,0" becomes "0mm" through the zero-trim
  // path.
  const Case cases[] = {
      {{"3", "0", "0", "300"}, {"3mm", "0mm", "0mm", "300mm", true, {}}},
      {{" 3,5 ", " 3.5 MM ", "0 mm", "0,3 m"}, {"3.5mm", "3.5mm", "0mm", "0.3m", true, {}}},
      {{"0,500", "0,0", "0m", "1000000"}, {"0.500mm", "0mm", "0mm", "1000000mm", true, {}}},
      {{"0.123456789 m", "0.0", "0,00 mm", "6"}, {"0.123456789m", "0mm", "0mm", "6mm", true, {}}},
      // An empty text clears its setting.
      {{"3", "2", "  ", "300"}, {"3mm", "2mm", std::nullopt, "300mm", false, {"end_trim"}}},
      {{"", "", "", ""},
       {std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        false,
        {"kerf", "start_trim", "end_trim", "min_offcut"}}},
  };
  for (const auto &c : cases) {
    auto view = set_cutting_settings(ws.conn, c.input);
    ASSERT_TRUE(view.has_value()) << c.input.kerf << ": " << store::fmt_app_error(view.error());
    EXPECT_EQ(*view, c.stored) << c.input.kerf;
    // Reading again checks that the table, not just the returned view, holds the normalised texts.
    EXPECT_EQ(get_cutting_settings(ws.conn).value(), c.stored);
  }
}

TEST_F(CuttingSettingsTest, TheFirstRefusalIsTheAnswerAndNothingIsWritten) {
  // A first good save gives rows() something to compare after each refusal.
  ASSERT_TRUE(set_cutting_settings(ws.conn, {"3", "0", "0", "300"}).has_value());
  const auto before = rows();
  struct Case {
    CuttingSettingsInput input;
    std::string code, field;
  };
  // Traced example: for {"3", "-0", "0", "300"} kerf passes; start_trim is not positive and is a
  // trim, but the '-' stops it counting as zero, so the answer is E_ENTRY_NEGATIVE for start_trim.
  // For {"-2", "abc", ...} kerf is refused first, so the invalid start trim is never reported.
  const Case cases[] = {
      {{"1,500", "0", "0", "300"}, "E_ENTRY_AMBIGUOUS", "kerf"},
      {{"1 500", "0", "0", "300"}, "E_ENTRY_THOUSANDS", "kerf"},
      {{"1.2.3", "0", "0", "300"}, "E_ENTRY_THOUSANDS", "kerf"},
      {{"3x", "0", "0", "300"}, "E_ENTRY_INVALID", "kerf"},
      {{"03", "0", "0", "300"}, "E_ENTRY_INVALID", "kerf"},
      {{"0", "0", "0", "300"}, "E_ENTRY_NOT_POSITIVE", "kerf"},
      {{"-3", "0", "0", "300"}, "E_ENTRY_NOT_POSITIVE", "kerf"},
      {{"3", "-1", "0", "300"}, "E_ENTRY_NEGATIVE", "start_trim"},
      {{"3", "-0", "0", "300"}, "E_ENTRY_NEGATIVE", "start_trim"},
      {{"3", "0", "-0,0 mm", "300"}, "E_ENTRY_NEGATIVE", "end_trim"},
      {{"3", "0", "0", "0"}, "E_ENTRY_NOT_POSITIVE", "min_offcut"},
      {{"0.1234567", "0", "0", "300"}, "E_ENTRY_DECIMALS", "kerf"},
      {{"3", "0", "0", "1000001"}, "E_ENTRY_INVALID", "min_offcut"},
      {{"3", "0", "0", "1000000000 mm"}, "E_ENTRY_INVALID", "min_offcut"},
      {{"3", "0", "0", "1001 m"}, "E_ENTRY_INVALID", "min_offcut"},
      // Several bad keys: the first in key order is the answer, alone.
      {{"x", "0", "-2", "300"}, "E_ENTRY_INVALID", "kerf"},
      {{"-2", "abc", "0", "0"}, "E_ENTRY_NOT_POSITIVE", "kerf"},
      {{"3", "-1", "1,500", "0"}, "E_ENTRY_NEGATIVE", "start_trim"},
  };
  for (const auto &c : cases) {
    auto view = set_cutting_settings(ws.conn, c.input);
    ASSERT_FALSE(view.has_value()) << c.input.kerf << " " << c.input.min_offcut;
    EXPECT_EQ(view.error(), issue(c.code, {{"field", c.field}}))
        << c.input.kerf << " " << c.input.start_trim << " " << c.input.end_trim << " "
        << c.input.min_offcut;
    // Every refusal must leave the rows exactly as the first save wrote them.
    EXPECT_EQ(rows(), before);
  }
}

TEST_F(CuttingSettingsTest, SettingsInNanometresForAJob) {
  // Besides the four real keys, this map holds extra keys so that each refusal path of
  // cutting_setting_nm gets one case; keys ending in "trim" take the trim rules.
  const CuttingSettings stored{{"kerf", "3mm"},
                               {"start_trim", "0mm"},
                               {"end_trim", "0.3m"},
                               {"min_offcut", "1000000mm"},
                               {"bad_trim", "1000001mm"},
                               {"negative", "-3mm"},
                               {"unitless", "3"},
                               {"zero", "0mm"},
                               {"fraction_trim", "0.0000001mm"}};
  struct Case {
    std::string key;
    std::optional<std::uint64_t> nm;
    std::string code = {};
  };
  // Worked values: "0.3m" is 300'000'000 nm and "1000000mm" is 10^12 nm, the largest accepted.
  // "1000001mm" is just above that, and "3", which has no unit, is refused too.
  const Case cases[] = {
      {"kerf", 3'000'000},
      {"start_trim", 0},
      {"end_trim", 300'000'000},
      {"min_offcut", 1'000'000'000'000},
      {"bad_trim", std::nullopt, "E_INTERNAL"},
      {"negative", std::nullopt, "E_INTERNAL"},
      {"unitless", std::nullopt, "E_INTERNAL"},
      // Only a trim may be zero.
      {"zero", std::nullopt, "E_INTERNAL"},
      {"fraction_trim", std::nullopt, "E_INTERNAL"},
      {"absent_trim", std::nullopt, "E_CUTTING_SETTING_MISSING"},
  };
  for (const auto &c : cases) {
    auto nm = cutting_setting_nm(stored, c.key);
    if (c.nm) {
      ASSERT_TRUE(nm.has_value()) << c.key;
      EXPECT_EQ(*nm, *c.nm) << c.key;
    } else {
      ASSERT_FALSE(nm.has_value()) << c.key;
      EXPECT_EQ(nm.error(), issue(c.code, {{"field", c.key}})) << c.key;
    }
  }
}

// Extra fields such as "x" are ignored, and a negative id or an empty code is still a valid pair.
TEST(SnapshotPositionCodes, OnePairPerConstructionOrNone) {
  auto read = [](std::string_view text) {
    return snapshot_position_codes(core::json::parse_json(text).value());
  };
  using Pairs = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(read(R"([{"id":3,"positionCode":"A1","x":1},{"id":-1,"positionCode":""}])"),
            (Pairs{{3, "A1"}, {-1, ""}}));
  EXPECT_EQ(read("[]"), Pairs{});
  // Bad inputs in turn: an element with no code, a text id, a fractional id, a null code, a
  // non-object element, an object instead of an array, and null.
  for (const char *bad :
       {R"([{"id":3,"positionCode":"A1"},{"id":4}])", R"([{"id":"3","positionCode":"A"}])",
        R"([{"id":3.5,"positionCode":"A"}])", R"([{"id":3,"positionCode":null}])", R"([1])",
        R"({"id":3,"positionCode":"A"})", "null"})
    EXPECT_EQ(read(bad), std::nullopt) << bad;
}

// The input may come as an object with camelCase names, where unknown fields such as "x" are
// ignored, or as an array of exactly four strings in key order.
TEST(CuttingSettingsInput, ReadsTheObjectOrAnArrayOfFour) {
  auto read = [](std::string_view text) -> std::expected<CuttingSettingsInput, std::string> {
    core::json::Reader r(text);
    CuttingSettingsInput out;
    if (auto s = read_cutting_settings_input(r, out); !s)
      return std::unexpected(s.error().description);
    return out;
  };
  const CuttingSettingsInput typed{"3", "0", "1", "300"};
  EXPECT_EQ(read(R"({"kerf":"3","startTrim":"0","endTrim":"1","minOffcut":"300","x":5})").value(),
            typed);
  EXPECT_EQ(read(R"(["3","0","1","300"])").value(), typed);
  EXPECT_EQ(read(R"({"kerf":"3","startTrim":"0","endTrim":"1"})").error(),
            "missing field `minOffcut`");
  EXPECT_EQ(
      read(R"({"kerf":"3","kerf":"3","startTrim":"0","endTrim":"1","minOffcut":"3"})").error(),
      "duplicate field `kerf`");
  EXPECT_EQ(read(R"({"kerf":3,"startTrim":"0","endTrim":"1","minOffcut":"3"})").error(),
            "invalid type: integer `3`, expected a string");
  EXPECT_EQ(read(R"(["3","0","1"])").error(),
            "invalid length 3, expected struct CuttingSettingsInput with 4 elements");
  EXPECT_EQ(read(R"(["3","0","1","2","5"])").error(),
            "invalid length 5, expected struct CuttingSettingsInput with 4 elements");
  // A bare string is neither form and is refused.
  EXPECT_FALSE(read("\"3\"").has_value());
}

} // namespace
} // namespace tobrek::app::cutting
