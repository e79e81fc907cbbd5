// First phase of reading a formula: the text becomes a bounded list of tokens
// with byte spans. Grammar, names and dimensions are judged later.
#pragma once

#include "base/diagnostic.hpp"
#include "base/enum_names.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::core::rules {

// Limits of the language. Each has its own finding code, so a catalogue author
// learns which one was hit.
inline constexpr std::size_t max_formula_bytes = 512;
inline constexpr std::size_t max_tokens = 256;
inline constexpr std::size_t max_identifier_bytes = 48;

// The order is part of the language (scale table, stored codes).
enum class LiteralUnit : std::uint8_t { mm, m, mm2, m2 };
TOBREK_ENUM_NAMES(LiteralUnit, "mm", "m", "mm2", "m2")

// One order everywhere in the language: parser, canonical text, evaluation.
enum class CompareOp : std::uint8_t { lt, le, gt, ge, eq, ne };
TOBREK_ENUM_NAMES(CompareOp, "<", "<=", ">", ">=", "==", "!=")

std::string_view unit_text(LiteralUnit unit);
std::string_view compare_text(CompareOp op);

enum class TokenKind : std::uint8_t {
  Number,
  Ident,
  Plus,
  Minus,
  Star,
  Slash,
  LParen,
  RParen,
  Comma,
  Compare,
};

struct Token {
  TokenKind kind = TokenKind::Plus;
  // Number: the numeric part as written, without the suffix. Ident: the name.
  std::string text;
  // Number only.
  std::optional<LiteralUnit> unit;
  // Compare only.
  CompareOp op = CompareOp::lt;
  Span span;

  friend bool operator==(const Token &, const Token &) = default;
};

// The tokens of a formula text, or its first lexical fault. Blank and empty
// texts give an empty list.
std::expected<std::vector<Token>, Diagnostic> tokenize(std::string_view text);

// A finding of the formula language: code and span, no location.
Diagnostic formula_finding(DiagnosticCode code, Span span);

} // namespace tobrek::core::rules
