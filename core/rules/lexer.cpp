/*
 * Splits formula text into tokens from left to right, skipping spaces and tabs between them. The
 * first character decides the token: a digit starts a number with an optional fraction and unit
 * suffix, a letter or underscore starts an identifier, and anything else must be punctuation or a
 * comparison. The first error stops the scan with a finding whose span covers the offending bytes.
 * tokenize rejects text over max_formula_bytes before scanning, and run caps the token count.
 */
#include "rules/lexer.hpp"

namespace tobrek::core::rules {
namespace {

// ASCII-only tests that, unlike std::isdigit and friends, do not depend on the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_word(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

Span span_of(std::size_t start, std::size_t end) {
  return Span{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

// "e5" or "E10": exponent notation, which the language does not have.
bool is_exponent(std::string_view suffix) {
  if (suffix.size() < 2 || (suffix[0] != 'e' && suffix[0] != 'E'))
    return false;
  for (char c : suffix.substr(1))
    if (!is_digit(c))
      return false;
  return true;
}

class Lexer {
public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::expected<std::vector<Token>, Diagnostic> run() {
    std::vector<Token> tokens;
    while (true) {
      while (pos_ < text_.size() && is_blank(text_[pos_]))
        ++pos_;
      if (pos_ == text_.size())
        return tokens;
      auto token = next();
      if (!token)
        return std::unexpected(std::move(token.error()));
      // The cap is checked after the next token is read, so the finding spans the first token past
      // max_tokens, and an earlier lexical error takes precedence.
      if (tokens.size() == max_tokens)
        return std::unexpected(formula_finding(DiagnosticCode::E_TOO_MANY_TOKENS, token->span));
      tokens.push_back(std::move(*token));
    }
  }

private:
  // Called only with pos_ inside the text and on a character that is not blank.
  std::expected<Token, Diagnostic> next() {
    const std::size_t start = pos_;
    const char c = text_[pos_];
    if (is_digit(c))
      return number();
    if (is_letter(c) || c == '_') {
      while (pos_ < text_.size() && is_word(text_[pos_]))
        ++pos_;
      // The whole word is scanned first, so the too-long finding spans the entire identifier.
      if (pos_ - start > max_identifier_bytes)
        return fail(DiagnosticCode::E_IDENT_TOO_LONG, start, pos_);
      Token token = make(TokenKind::Ident, start, pos_);
      token.text = std::string(text_.substr(start, pos_ - start));
      return token;
    }
    // Consumes one character before the switch; two-character comparisons extend the span through
    // follows_equals.
    ++pos_;
    switch (c) {
    case '+':
      return make(TokenKind::Plus, start, pos_);
    case '-':
      return make(TokenKind::Minus, start, pos_);
    case '*':
      return make(TokenKind::Star, start, pos_);
    case '/':
      return make(TokenKind::Slash, start, pos_);
    case '(':
      return make(TokenKind::LParen, start, pos_);
    case ')':
      return make(TokenKind::RParen, start, pos_);
    case ',':
      return make(TokenKind::Comma, start, pos_);
    case '<':
      return compare(start, follows_equals() ? CompareOp::le : CompareOp::lt);
    case '>':
      return compare(start, follows_equals() ? CompareOp::ge : CompareOp::gt);
    case '=':
    case '!':
      // A lone = or ! is a syntax error; only == and != are operators.
      if (!follows_equals())
        return fail(DiagnosticCode::E_SYNTAX, start, start + 1);
      return compare(start, c == '=' ? CompareOp::eq : CompareOp::ne);
    default:
      return fail(DiagnosticCode::E_INVALID_CHARACTER, start, start + 1);
    }
  }

  // Digits, then an optional dot and more digits: "2." is accepted, while ".5" fails at the dot as
  // an invalid character. Every word character after the number is its suffix, and the token text
  // excludes it, so "2.5mm" gives "2.5" with unit mm.
  std::expected<Token, Diagnostic> number() {
    const std::size_t start = pos_;
    skip_digits();
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      skip_digits();
    }
    const std::size_t numeric_end = pos_;
    while (pos_ < text_.size() && is_word(text_[pos_]))
      ++pos_;
    const std::string_view suffix = text_.substr(numeric_end, pos_ - numeric_end);
    Token token = make(TokenKind::Number, start, pos_);
    token.text = std::string(text_.substr(start, numeric_end - start));
    if (suffix.empty())
      return token;
    if (suffix == "mm")
      token.unit = LiteralUnit::mm;
    else if (suffix == "m")
      token.unit = LiteralUnit::m;
    else if (suffix == "mm2")
      token.unit = LiteralUnit::mm2;
    else if (suffix == "m2")
      token.unit = LiteralUnit::m2;
    else if (is_exponent(suffix))
      return fail(DiagnosticCode::E_SYNTAX, start, pos_);
    else
      return fail(DiagnosticCode::E_INVALID_SUFFIX, numeric_end, pos_);
    return token;
  }

  void skip_digits() {
    while (pos_ < text_.size() && is_digit(text_[pos_]))
      ++pos_;
  }

  // Consumes the = when present, so the caller's span covers both characters.
  bool follows_equals() {
    if (pos_ < text_.size() && text_[pos_] == '=') {
      ++pos_;
      return true;
    }
    return false;
  }

  Token compare(std::size_t start, CompareOp op) {
    Token token = make(TokenKind::Compare, start, pos_);
    token.op = op;
    return token;
  }

  static Token make(TokenKind kind, std::size_t start, std::size_t end) {
    Token token;
    token.kind = kind;
    token.span = span_of(start, end);
    return token;
  }

  static std::unexpected<Diagnostic> fail(DiagnosticCode code, std::size_t start, std::size_t end) {
    return std::unexpected(formula_finding(code, span_of(start, end)));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

} // namespace

std::string_view unit_text(LiteralUnit unit) { return core::enum_name(unit); }

std::string_view compare_text(CompareOp op) { return core::enum_name(op); }

Diagnostic formula_finding(DiagnosticCode code, Span span) {
  Diagnostic finding = core::make_diagnostic(code);
  finding.span = span;
  return finding;
}

// The length limit comes first, with a span over the whole text, so oversized input is never
// scanned.
std::expected<std::vector<Token>, Diagnostic> tokenize(std::string_view text) {
  if (text.size() > max_formula_bytes)
    return std::unexpected(
        formula_finding(DiagnosticCode::E_FORMULA_TOO_LONG, span_of(0, text.size())));
  return Lexer(text).run();
}

} // namespace tobrek::core::rules
