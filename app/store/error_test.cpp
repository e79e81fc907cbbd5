/*
 * Checks the store's error vocabulary. Each ErrorCode keeps its text at a fixed position and reads
 * back from its text, and entry errors map onto their codes. It also covers how AppError builders
 * attach and order parameters, the display text of each error kind, the text-length and trimming
 * helpers, and that every issue message names a known code and has English, French and Arabic
 * text. The tests call only free functions and share no state, so they may run in any order.
 */
#include "store/error.hpp"

#include <gtest/gtest.h>

#include "store/messages.hpp"

namespace tobrek::app::store {
namespace {

// A code's enum value is its position, so these pins catch any reordering of the enumeration. The
// second loop proves that every position below error_code_count has a text that reads back to the
// same code.
TEST(ErrorCode, TextsKeepTheirFixedPositions) {
  struct Case {
    std::size_t position;
    std::string_view text;
  };
  const Case cases[] = {{0, "E_NOT_FOUND"},
                        {4, "E_ENTRY_AMBIGUOUS"},
                        {10, "E_TEXT_TOO_LONG"},
                        {17, "E_ENTRY_NEGATIVE"},
                        {35, "E_MONEY_FORMAT"},
                        {58, "E_ITEM_KIND_CONFLICT"},
                        {85, "E_MANUAL_LINE_INVALID"},
                        {96, "E_BACKUP_UNKNOWN"},
                        {99, "E_RESTORE_INCOMPLETE"}};
  for (const auto &c : cases) {
    EXPECT_EQ(error_code_str(static_cast<ErrorCode>(c.position)), c.text) << c.position;
  }
  for (std::size_t i = 0; i < error_code_count; ++i) {
    auto code = static_cast<ErrorCode>(i);
    EXPECT_EQ(error_code_from_str(error_code_str(code)), code) << i;
  }
  // A text that names no code gives an empty result rather than some default code.
  EXPECT_FALSE(error_code_from_str("E_CANCELLED"));
}

TEST(ErrorCode, EntryErrorsMapOntoTheirRun) {
  EXPECT_EQ(entry_error_code(EntryError::Ambiguous), ErrorCode::E_ENTRY_AMBIGUOUS);
  EXPECT_EQ(entry_error_code(EntryError::Decimals), ErrorCode::E_ENTRY_DECIMALS);
  EXPECT_EQ(entry_error_code(EntryError::TextTooLong), ErrorCode::E_TEXT_TOO_LONG);
  // entry_error builds an Issue carrying the mapped code's text, with the field name as its one
  // parameter.
  auto e = entry_error(EntryError::TextTooLong, "name");
  ASSERT_TRUE(e.issue());
  EXPECT_EQ(e.issue()->code, "E_TEXT_TOO_LONG");
  EXPECT_EQ(e.issue()->params, (std::map<std::string, std::string>{{"field", "name"}}));
}

TEST(AppError, BuildersAndParameters) {
  // A code built from a bare position carries no parameters, and fmt_app_error shows only its
  // text.
  auto coded = coded_error(static_cast<ErrorCode>(10));
  EXPECT_EQ(fmt_app_error(coded), "E_TEXT_TOO_LONG");
  EXPECT_TRUE(coded.issue()->params.empty());

  // A parameter on a non-Issue error is dropped.
  auto db = AppError::db(19, "constraint failed");
  // A database error has no parameter map, so error_with_param returns it unchanged.
  EXPECT_EQ(error_with_param(db, "field", "x"), db);

  // The last value under one name wins; names are ordered by bytes.
  auto e = error_with_param(coded_error(ErrorCode::E_ENTRY_INVALID), "limit", "3");
  e = error_with_param(std::move(e), "field", "a");
  e = error_with_param(std::move(e), "field", "b");
  // Copying the map into a vector checks its iteration order: field comes before limit, and only
  // the last field value, b, survives.
  std::vector<std::pair<std::string, std::string>> params(e.issue()->params.begin(),
                                                          e.issue()->params.end());
  EXPECT_EQ(params,
            (std::vector<std::pair<std::string, std::string>>{{"field", "b"}, {"limit", "3"}}));

  // Builders write their number as decimal text, negative ids included.
  EXPECT_EQ(not_found_error(-5).issue()->params.at("id"), "-5");
  EXPECT_EQ(plan_corrupt_error(42).issue()->params.at("plan"), "42");
  EXPECT_EQ(internal_error().issue()->code, "E_INTERNAL");
  auto not_found = error_with_param(coded_error(ErrorCode::E_NOT_FOUND), "id", "7");
  // Parameters never reach fmt_app_error's text; only the code does.
  EXPECT_EQ(fmt_app_error(not_found), "E_NOT_FOUND");
}

TEST(AppError, DisplayTexts) {
  // Database and I/O errors show a kind prefix before their message, and their number does not
  // appear; an other error shows its message alone.
  EXPECT_EQ(fmt_app_error(AppError::db(1, "no such table: x")), "database error: no such table: x");
  EXPECT_EQ(fmt_app_error(AppError::io(2, "No such file or directory")),
            "io error: No such file or directory");
  EXPECT_EQ(fmt_app_error(AppError::other("database lock poisoned")), "database lock poisoned");
}

TEST(AppError, CheckTextLength) {
  // The limit is inclusive: 120 of 120 passes, while 121 gives E_TEXT_TOO_LONG with both field and
  // limit as parameters.
  EXPECT_FALSE(check_text_length("name", 120, 120));
  auto e = check_text_length("name", 121, 120);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->issue()->code, "E_TEXT_TOO_LONG");
  EXPECT_EQ(e->issue()->params,
            (std::map<std::string, std::string>{{"field", "name"}, {"limit", "120"}}));
}

TEST(AppError, TrimOptionalText) {
  struct Case {
    std::optional<std::string_view> input;
    std::uint64_t limit;
    std::optional<std::string> text; // when it succeeds
    bool too_long;
  };
  // Empty and white-space-only input become no text rather than an empty string. The limit counts
  // characters, not bytes, and applies only after trimming.
  const Case cases[] = {
      {std::nullopt, 10, std::nullopt, false},
      {"", 10, std::nullopt, false},
      {"   ", 10, std::nullopt, false},
      {"  abc  ", 10, "abc", false},
      {"\u00A0\u202F abc\u3000\n", 3, "abc", false}, // Unicode white space goes too
      {"abcd", 3, std::nullopt, true},
      {"é é", 3, "é é", false},     // 3 characters, 5 bytes
      {"  abc  ", 3, "abc", false}, // length counted after trimming
  };
  for (const auto &c : cases) {
    auto r = trim_optional_text(c.input, c.limit);
    if (c.too_long) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), EntryError::TextTooLong);
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, c.text);
    }
  }
}

TEST(IssueMessages, CoverKnownCodesInThreeLanguages) {
  for (const auto &m : issue_messages()) {
    // Besides codes ErrorCode knows, messages may exist for the cancelled code and for two codes
    // outside the enumeration; any other code fails.
    bool known = error_code_from_str(m.code) || m.code == cancelled_code ||
                 m.code == "E_INVALID_INCREMENT" || m.code == "E_NO_ROUNDING_POLICY";
    EXPECT_TRUE(known) << m.code;
    EXPECT_FALSE(m.en.empty() || m.fr.empty() || m.ar.empty()) << m.code;
  }
  const auto *m = find_issue_message("E_TEXT_TOO_LONG");
  ASSERT_NE(m, nullptr);
  // Interpolation replaces {{field}} with its value; the French text puts a space before the
  // colon.
  EXPECT_EQ(interpolate_message(issue_message_text(*m, Lang::fr), {{"field", "Nom"}}),
            "Nom : le texte est trop long.");
  // A placeholder with no value stays as written rather than vanishing.
  EXPECT_EQ(interpolate_message("{{a}} and {{b}}", {{"a", "1"}}), "1 and {{b}}");
}

} // namespace
} // namespace tobrek::app::store
