/*
 * Pins the finding codes' names to their fixed indices, and checks that each name reads back to
 * its code and that warnings are exactly the last six codes. Codes and finding lists must order by
 * name bytes, not by index. A new finding must have no span and no details, and details must
 * replace by key. Equality must cover every field, and only unacknowledged errors may block.
 */
#include "base/diagnostic.hpp"

#include <gtest/gtest.h>

namespace tobrek::core {
namespace {

using C = DiagnosticCode;

// Stored documents and the page depend on these names at these positions.
TEST(DiagnosticCode, NamesKeepTheirFixedPositions) {
  // Samples positions across the table, including both ends and the first warning; each index is
  // cast straight to a code.
  const struct {
    std::size_t index;
    std::string_view name;
  } cases[] = {
      {0, "E_INVALID_CHARACTER"},
      {6, "E_LITERAL_TOO_LONG"},
      {12, "E_SYNTAX"},
      {17, "E_VALUE_TOO_COMPLEX"},
      {18, "E_DIVISION_BY_ZERO"},
      {19, "E_UNKNOWN_VARIABLE"},
      {23, "E_CATALOGUE_TOO_LARGE"},
      {25, "E_STRUCTURE"},
      {26, "E_UNIT_DIM_MISMATCH"},
      {28, "E_COUNT_NOT_INTEGER"},
      {31, "E_OUT_OF_RANGE"},
      {40, "E_RULE_GAP"},
      {44, "E_WORKSHOP_RANGE_EXCEEDS_SUPPLIER"},
      {47, "E_INVALID_ANGLE"},
      {52, "E_TEST_FIXTURE_NOT_LOADABLE"},
      {54, "E_CANCELLED"},
      {57, "E_DRAWING_LEAF_COUNT"},
      {58, "W_CONDITION_CONSTANT_UNVERIFIED"},
      {63, "W_NAME_MISSING"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(code_name(static_cast<C>(c.index)), c.name) << c.index;
  }
}

// Codes 58 to 63 are the only warnings, so six of the 64 codes. Lookup is exact and
// case-sensitive: a lower-case name and the empty text find nothing.
TEST(DiagnosticCode, EveryNameReadsBackAndOnlyWarningsStartWithW) {
  std::size_t warnings = 0;
  for (std::size_t i = 0; i < diagnostic_code_count; ++i) {
    const auto code = static_cast<C>(i);
    const auto name = code_name(code);
    ASSERT_TRUE(name.starts_with("E_") || name.starts_with("W_")) << name;
    EXPECT_EQ(code_from_name(name), code) << name;
    EXPECT_EQ(is_warning(code), i >= 58) << name;
    warnings += is_warning(code) ? 1 : 0;
  }
  EXPECT_EQ(warnings, 6u);
  EXPECT_EQ(code_from_name("E_NO_SUCH_CODE"), std::nullopt);
  EXPECT_EQ(code_from_name("e_syntax"), std::nullopt);
  EXPECT_EQ(code_from_name(""), std::nullopt);
}

// Map keys follow name order too, so E_ARITY comes first and E_SYNTAX last although E_SYNTAX has
// the lower index of the two.
TEST(DiagnosticCode, OrdersByNameNotByPosition) {
  // E_UNKNOWN_VARIABLE (19) comes before E_REQUIRED (38) in the table.
  EXPECT_LT(C::E_REQUIRED, C::E_UNKNOWN_VARIABLE);
  EXPECT_GT(C::W_BOUND_REACHABLE, C::E_VALUE_TOO_COMPLEX);
  EXPECT_LE(C::E_ARITY, C::E_ARITY);
  const std::map<C, int> by_code = {{C::E_SYNTAX, 0}, {C::E_ARITY, 1}, {C::E_DIMENSION, 2}};
  EXPECT_EQ(by_code.begin()->first, C::E_ARITY);
  EXPECT_EQ(std::prev(by_code.end())->first, C::E_SYNTAX);
}

TEST(Diagnostic, NewFindingHasNoSpanAndNoDetails) {
  const Diagnostic d = make_diagnostic(C::E_SYNTAX, "derived[3].formula");
  EXPECT_EQ(d.code, C::E_SYNTAX);
  EXPECT_EQ(d.path, "derived[3].formula");
  EXPECT_FALSE(d.span.has_value());
  EXPECT_TRUE(d.details.empty());
}

// The second "name" replaces the first, which leaves two keys; iteration is by key bytes, so
// "name" comes before "reason".
TEST(Diagnostic, DetailsReplaceByKeyAndIterateInKeyOrder) {
  Diagnostic d = with_detail(make_diagnostic(C::E_DUPLICATE_ID), "reason", "r");
  d = with_detail(with_detail(std::move(d), "name", "first"), "name", "second");
  ASSERT_EQ(d.details.size(), 2u);
  EXPECT_EQ(d.details.begin()->first, "name");
  EXPECT_EQ(d.details.at("name"), "second");
  EXPECT_EQ(std::next(d.details.begin())->first, "reason");
}

// Map equality ignores insertion order, so the two build orders are equal. A change to any one of
// code, path, span, a detail value, or dropping all details breaks equality.
TEST(Diagnostic, EqualityComparesEveryField) {
  const Diagnostic base =
      with_detail(with_detail(make_diagnostic(C::E_ARITY, "p"), "a", "1"), "b", "2");
  const Diagnostic reordered =
      with_detail(with_detail(make_diagnostic(C::E_ARITY, "p"), "b", "2"), "a", "1");
  EXPECT_EQ(base, reordered);
  EXPECT_NE(base, with_detail(base, "b", "3"));
  EXPECT_NE(base, make_diagnostic(C::E_ARITY, "p"));
  Diagnostic other_code = base;
  other_code.code = C::E_SYNTAX;
  EXPECT_NE(base, other_code);
  Diagnostic other_path = base;
  other_path.path = "q";
  EXPECT_NE(base, other_path);
  Diagnostic spanned = base;
  spanned.span = Span{0, 3};
  EXPECT_NE(base, spanned);
  Diagnostic spanned_elsewhere = spanned;
  spanned_elsewhere.span = Span{0, 4};
  EXPECT_NE(spanned, spanned_elsewhere);
  EXPECT_EQ(spanned, spanned);
}

// An acknowledgement with an empty value still lifts the block; a warning stays non-blocking
// either way.
TEST(Diagnostic, BlockingNeedsAnUnacknowledgedError) {
  const auto constant = make_diagnostic(C::E_CONDITION_CONSTANT);
  const auto warning = make_diagnostic(C::W_BOUND_REACHABLE);
  EXPECT_TRUE(is_blocking(constant));
  EXPECT_FALSE(is_blocking(with_detail(constant, "acknowledged", "")));
  EXPECT_FALSE(is_blocking(warning));
  EXPECT_FALSE(is_blocking(with_detail(warning, "acknowledged", "")));
}

// The empty path comes first and "a" precedes its extension "ab". At "a", names order E_REQUIRED,
// E_UNKNOWN_VARIABLE, W_NAME_MISSING. The two "ab" findings keep input order 1, 2 because details
// are not compared. "typologies[10]" precedes "typologies[2]" since byte '1' is less than '2',
// with no numeric reading.
TEST(Diagnostic, SortsByPathBytesThenCodeNameStably) {
  std::vector<Diagnostic> list = {
      make_diagnostic(C::E_DUPLICATE_ID, "typologies[2].id"),
      make_diagnostic(C::E_RESERVED_WORD, "typologies[10].id"),
      make_diagnostic(C::E_CONFUSABLE_NAME, "typologies[2].id"),
      // Warnings sort after errors at one path; by name, not table index
      // (E_UNKNOWN_VARIABLE has a lower index than E_REQUIRED).
      make_diagnostic(C::W_NAME_MISSING, "a"),
      make_diagnostic(C::E_UNKNOWN_VARIABLE, "a"),
      make_diagnostic(C::E_REQUIRED, "a"),
      // A prefix sorts first; equal keys keep their order.
      with_detail(make_diagnostic(C::E_SYNTAX, "ab"), "n", "1"),
      make_diagnostic(C::E_SYNTAX, ""),
      with_detail(make_diagnostic(C::E_SYNTAX, "ab"), "n", "2"),
  };
  sort_diagnostics(list);
  std::vector<std::string> got;
  for (const auto &d : list) {
    got.push_back(d.path + " " + std::string(code_name(d.code)) +
                  (d.details.contains("n") ? " " + d.details.at("n") : ""));
  }
  const std::vector<std::string> want = {
      " E_SYNTAX",
      "a E_REQUIRED",
      "a E_UNKNOWN_VARIABLE",
      "a W_NAME_MISSING",
      "ab E_SYNTAX 1",
      "ab E_SYNTAX 2",
      "typologies[10].id E_RESERVED_WORD",
      "typologies[2].id E_CONFUSABLE_NAME",
      "typologies[2].id E_DUPLICATE_ID",
  };
  EXPECT_EQ(got, want);
}

// Byte 0xc3 read as unsigned exceeds 'z' (0x7a); a signed comparison would make it negative and
// put it first.
TEST(Diagnostic, PathsCompareAsUnsignedBytes) {
  // A non-ASCII byte (UTF-8 lead byte) orders after every ASCII byte.
  std::vector<Diagnostic> list = {make_diagnostic(C::E_SYNTAX, "\xc3\xa9"),
                                  make_diagnostic(C::E_SYNTAX, "z")};
  sort_diagnostics(list);
  EXPECT_EQ(list.front().path, "z");
}

} // namespace
} // namespace tobrek::core
