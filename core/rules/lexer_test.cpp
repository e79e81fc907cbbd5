/*
 * Table tests for `tokenize`: each case gives a formula text and checks either the tokens it
 * yields or the single finding it refuses with, including the exact byte span. Together they pin
 * down spans, literal suffixes, comparison pairs and the length, identifier and token-count limits
 * at their last accepted value.
 */
#include "rules/lexer.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::rules {
namespace {

// One refused text with the code and byte span it must fail with.
struct Fault {
  std::string text;
  DiagnosticCode code;
  Span span;
};

// A refusal carries only a code and a span: the loop also checks that no details and no path are
// attached.
TEST(Tokenize, RefusesTheFirstLexicalFaultWithItsSpan) {
  const std::vector<Fault> cases = {
      {"1.5.2", DiagnosticCode::E_INVALID_CHARACTER, {3, 4}},
      {"1e5", DiagnosticCode::E_SYNTAX, {0, 3}},
      {"x + 12E10", DiagnosticCode::E_SYNTAX, {4, 9}},
      {"1e", DiagnosticCode::E_INVALID_SUFFIX, {1, 2}},
      {"1E+5", DiagnosticCode::E_INVALID_SUFFIX, {1, 2}},
      {"2MM", DiagnosticCode::E_INVALID_SUFFIX, {1, 3}},
      {"1a", DiagnosticCode::E_INVALID_SUFFIX, {1, 2}},
      {"3e5mm", DiagnosticCode::E_INVALID_SUFFIX, {1, 5}},
      {"4_000", DiagnosticCode::E_INVALID_SUFFIX, {1, 5}},
      {"2cm", DiagnosticCode::E_INVALID_SUFFIX, {1, 3}},
      {".5", DiagnosticCode::E_INVALID_CHARACTER, {0, 1}},
      {"a = b", DiagnosticCode::E_SYNTAX, {2, 3}},
      {"a => b", DiagnosticCode::E_SYNTAX, {2, 3}},
      {"a !", DiagnosticCode::E_SYNTAX, {2, 3}},
      {"a\nb", DiagnosticCode::E_INVALID_CHARACTER, {1, 2}},
      {"a\r", DiagnosticCode::E_INVALID_CHARACTER, {1, 2}},
      {"\xc3\xa9", DiagnosticCode::E_INVALID_CHARACTER, {0, 1}},
      {"a ^ 2", DiagnosticCode::E_INVALID_CHARACTER, {2, 3}},
      {std::string("a\0b", 3), DiagnosticCode::E_INVALID_CHARACTER, {1, 2}},
      {std::string(49, 'x'), DiagnosticCode::E_IDENT_TOO_LONG, {0, 49}},
      {"1 + _" + std::string(49, 'y'), DiagnosticCode::E_IDENT_TOO_LONG, {4, 54}},
      {std::string(513, ' '), DiagnosticCode::E_FORMULA_TOO_LONG, {0, 513}},
      // The length is judged before anything else.
      {"\n" + std::string(600, 'a'), DiagnosticCode::E_FORMULA_TOO_LONG, {0, 601}},
  };
  // The trace is cut to 40 bytes because some cases are several hundred bytes of repeated
  // characters.
  for (const Fault &fault : cases) {
    SCOPED_TRACE(fault.text.substr(0, 40));
    const auto tokens = tokenize(fault.text);
    ASSERT_FALSE(tokens.has_value());
    EXPECT_EQ(tokens.error().code, fault.code);
    EXPECT_EQ(tokens.error().span, fault.span);
    EXPECT_TRUE(tokens.error().details.empty());
    EXPECT_TRUE(tokens.error().path.empty());
  }
}

// Spans are half-open byte offsets and count the tab as one byte. "2.50mm" starts at offset 7 and
// is six bytes long, so its span is {7, 13}, while its text keeps only "2.50".
TEST(Tokenize, FormsTokensWithSpansAndPayloads) {
  const auto tokens = tokenize("min(w,\t2.50mm)<=1. != 3m2 >b_1");
  ASSERT_TRUE(tokens.has_value());
  const std::vector<TokenKind> kinds = {TokenKind::Ident,   TokenKind::LParen,  TokenKind::Ident,
                                        TokenKind::Comma,   TokenKind::Number,  TokenKind::RParen,
                                        TokenKind::Compare, TokenKind::Number,  TokenKind::Compare,
                                        TokenKind::Number,  TokenKind::Compare, TokenKind::Ident};
  ASSERT_EQ(tokens->size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ((*tokens)[i].kind, kinds[i]) << i;
  const Token &length = (*tokens)[4];
  EXPECT_EQ(length.text, "2.50");
  EXPECT_EQ(length.unit, LiteralUnit::mm);
  EXPECT_EQ(length.span, (Span{7, 13}));
  EXPECT_EQ((*tokens)[6].op, CompareOp::le);
  EXPECT_EQ((*tokens)[7].text, "1.");
  EXPECT_FALSE((*tokens)[7].unit.has_value());
  EXPECT_EQ((*tokens)[8].op, CompareOp::ne);
  EXPECT_EQ((*tokens)[9].unit, LiteralUnit::m2);
  EXPECT_EQ((*tokens)[10].op, CompareOp::gt);
  EXPECT_EQ((*tokens)[11].text, "b_1");
}

// A suffix attaches only when it follows the digits directly, and a number without one has no unit
// at all.
TEST(Tokenize, UnitsAndOperatorPairs) {
  const auto units = tokenize("1mm 2m 3mm2 4m2 5 2 mm");
  ASSERT_TRUE(units.has_value());
  ASSERT_EQ(units->size(), 7u);
  EXPECT_EQ((*units)[0].unit, LiteralUnit::mm);
  EXPECT_EQ((*units)[1].unit, LiteralUnit::m);
  EXPECT_EQ((*units)[2].unit, LiteralUnit::mm2);
  EXPECT_EQ((*units)[3].unit, LiteralUnit::m2);
  EXPECT_FALSE((*units)[4].unit.has_value());
  // A blank ends the number: "2 mm" is a number and a name.
  EXPECT_EQ((*units)[6].kind, TokenKind::Ident);

  // "<>" is not an operator of its own: it splits into "<" and ">", and "<c>=d" gives "<" then
  // ">=", so five comparisons come out.
  const auto pairs = tokenize("a<>b<c>=d==e");
  ASSERT_TRUE(pairs.has_value());
  std::vector<CompareOp> ops;
  for (const Token &token : *pairs)
    if (token.kind == TokenKind::Compare)
      ops.push_back(token.op);
  EXPECT_EQ(ops, (std::vector<CompareOp>{CompareOp::lt, CompareOp::gt, CompareOp::lt, CompareOp::ge,
                                         CompareOp::eq}));
}

// Each limit is probed at its last value that passes.
TEST(Tokenize, LimitsAcceptTheirLastAllowedValue) {
  EXPECT_TRUE(tokenize("").value().empty());
  EXPECT_TRUE(tokenize(" \t  ").value().empty());
  EXPECT_EQ(tokenize(std::string(48, 'x')).value().size(), 1u);
  // 512 bytes fits the formula limit, so the identifier limit of 48 bytes is what refuses this
  // text.
  EXPECT_EQ(tokenize(std::string(512, 'a')).error().code, DiagnosticCode::E_IDENT_TOO_LONG);
  // Trailing blanks count toward the 512-byte limit but produce no tokens.
  EXPECT_TRUE(tokenize("a" + std::string(511, ' ')).has_value());

  // 256 tokens: "a" then 255 times "-"; one more "b" is the 257th.
  std::string text = "a" + std::string(255, '-');
  // The first over-limit token is blamed. The 256 bytes before it plus two blanks put "b" at
  // offset 258, hence the span {258, 259}.
  EXPECT_EQ(tokenize(text).value().size(), 256u);
  const auto over = tokenize(text + "  b");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code, DiagnosticCode::E_TOO_MANY_TOKENS);
  EXPECT_EQ(over.error().span, (Span{258, 259}));
  // A malformed 257th token reports its own fault.
  EXPECT_EQ(tokenize(text + "=").error().code, DiagnosticCode::E_SYNTAX);
}

} // namespace
} // namespace tobrek::core::rules
