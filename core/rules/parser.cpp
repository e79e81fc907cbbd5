/*
 * Turns formula text into an expression tree by recursive descent over the tokens from `tokenize`,
 * giving each node the byte span of the text it came from. `parse_formula` runs the lexer first
 * and passes its findings on unchanged, then drives one `Parser`, whose cursor, nesting depth and
 * node count are shared across all the grammar methods. The grammar levels call down from
 * comparison to sum, product, unary and primary, so looser operators sit higher in the tree.
 * Numeric literals are scaled by the same unit table used for authored quantities. `children_of`
 * and `visit_expr` walk finished trees in pre-order.
 */
#include "numbers/quantity.hpp"
#include "rules/expr.hpp"

#include <algorithm>

namespace tobrek::core::rules {
namespace {

// Digit limits and scale of a literal come from the authored-quantity table,
// so formulas and typed values accept exactly the same numbers.
numbers::UnitSpec literal_spec(std::optional<LiteralUnit> unit) {
  // A unit with no entry in the suffix table falls back to the plain-number limits, just as a
  // literal without a suffix does.
  if (unit)
    if (auto unit_spec = numbers::unit_suffix_of(unit_text(*unit)))
      return *unit_spec;
  return numbers::plain_number_spec();
}

// Builds 10 to the exponent by repeated multiplication, so an exponent of 0 or less gives 1. The
// tests' "12mm" gives 12 × 10^6 = 12000000, and "2.5m2" gives 2.5 × 10^18.
Rational power_of_ten(std::int64_t exponent) {
  std::int64_t value = 1;
  for (std::int64_t i = 0; i < exponent; ++i)
    value *= 10;
  return Rational(value);
}

// Folds only the ASCII letters A to Z; any other byte, including the bytes of multibyte UTF-8
// characters, is returned unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// An exact, case-sensitive match against `reserved_words`.
bool is_reserved(std::string_view name) {
  return std::find(reserved_words.begin(), reserved_words.end(), name) != reserved_words.end();
}

// The reserved word this name imitates in another letter case, if any.
bool is_confusable(std::string_view name) {
  // The exact word itself is excluded, so "min" is reserved but not confusable, while "Min", "IF"
  // and "MM" are confusable.
  return std::any_of(reserved_words.begin(), reserved_words.end(), [&](std::string_view word) {
    return word != name && equals_ignoring_case(word, name);
  });
}

// "if" is deliberately absent here, because `call` builds an If node for it rather than a Call.
std::optional<FormulaFunction> function_of(std::string_view name) {
  if (name == "min")
    return FormulaFunction::min;
  if (name == "max")
    return FormulaFunction::max;
  if (name == "ceil")
    return FormulaFunction::ceil;
  if (name == "floor")
    return FormulaFunction::floor;
  return std::nullopt;
}

using Result = std::expected<ExprPtr, Diagnostic>;

// Holds the whole formula text so failures at the end can point past its last byte. `pos_` indexes
// the next unread token, `depth_` counts the open nesting levels (unary minus, parentheses and
// calls) against `max_depth`, and `nodes_` counts every node built against `max_nodes`.
class Parser {
public:
  Parser(std::string_view text, std::vector<Token> tokens)
      : text_(text), tokens_(std::move(tokens)) {}

  // Any token left after a complete comparison is a syntax error at that token, so "a b" fails at
  // {2, 3}.
  Result run() {
    auto root = comparison();
    if (!root)
      return root;
    if (pos_ < tokens_.size())
      return fail(DiagnosticCode::E_SYNTAX, tokens_[pos_].span);
    return root;
  }

private:
  // At most one comparison per level. In "a < b < c" the second "<" is refused at {6, 7}; chaining
  // works only inside parentheses, as in "(a<b)<c".
  Result comparison() {
    auto left = sum();
    if (!left || !at(TokenKind::Compare))
      return left;
    const CompareOp op = tokens_[pos_++].op;
    auto right = sum();
    if (!right)
      return right;
    auto node = make(Expr::Comparison{op, std::move(*left), std::move(*right)});
    if (node && at(TokenKind::Compare))
      return fail(DiagnosticCode::E_SYNTAX, tokens_[pos_].span);
    return node;
  }

  // The loop makes the operators left-associative: "a-b-c" becomes (- (- a b) c).
  Result sum() {
    auto left = product();
    while (left && (at(TokenKind::Plus) || at(TokenKind::Minus))) {
      const ArithOp op = tokens_[pos_++].kind == TokenKind::Plus ? ArithOp::add : ArithOp::sub;
      auto right = product();
      if (!right)
        return right;
      left = make(Expr::Arithmetic{op, std::move(*left), std::move(*right)});
    }
    return left;
  }

  // The same left-associative loop as `sum`, one level tighter, so "a/b*c" becomes (* (/ a b) c).
  Result product() {
    auto left = unary();
    while (left && (at(TokenKind::Star) || at(TokenKind::Slash))) {
      const ArithOp op = tokens_[pos_++].kind == TokenKind::Star ? ArithOp::mul : ArithOp::div;
      auto right = unary();
      if (!right)
        return right;
      left = make(Expr::Arithmetic{op, std::move(*left), std::move(*right)});
    }
    return left;
  }

  // Only "-" is a prefix operator, so a leading "+" falls through to `primary` and is refused
  // there. Each minus holds one nesting level, and the depth is checked before the minus is
  // consumed, so the 17th minus itself is blamed.
  Result unary() {
    if (pos_ == tokens_.size())
      return fail_at_end();
    if (!at(TokenKind::Minus))
      return primary();
    const Span minus = tokens_[pos_].span;
    if (depth_ == max_depth)
      return fail(DiagnosticCode::E_TOO_DEEP, minus);
    ++pos_;
    ++depth_;
    auto operand = unary();
    --depth_;
    if (!operand)
      return operand;
    // The negation spans from its minus sign to the end of its operand.
    const Span span{minus.start, (*operand)->span.end};
    return make(Expr::Neg{std::move(*operand)}, span);
  }

  Result primary() {
    if (pos_ == tokens_.size())
      return fail_at_end();
    const Token &token = tokens_[pos_];
    switch (token.kind) {
    case TokenKind::Number:
      ++pos_;
      return literal(token);
    case TokenKind::Ident:
      ++pos_;
      return identifier(token);
    // Parentheses create no node: the inner node is returned with its own span, which is why
    // "(a+b)*c" spans {1, 7}.
    case TokenKind::LParen: {
      if (depth_ == max_depth)
        return fail(DiagnosticCode::E_TOO_DEEP, token.span);
      ++pos_;
      ++depth_;
      auto inner = comparison();
      if (!inner)
        return inner;
      // A missing ")" is blamed on whatever stands there: "(a,b)" fails at the comma {2, 3}, and
      // "(a" fails at the end {2, 2}.
      if (!at(TokenKind::RParen))
        return fail_here();
      ++pos_;
      --depth_;
      return inner;
    }
    default:
      return fail(DiagnosticCode::E_SYNTAX, token.span);
    }
  }

  // `parse_decimal` enforces the unit's digit limits and the numeral form. The tests expect
  // E_LITERAL_TOO_LONG for "1234567890" and E_SYNTAX for "007" and "1."; every such failure is
  // moved to the whole token's span.
  Result literal(const Token &token) {
    const numbers::UnitSpec unit_spec = literal_spec(token.unit);
    auto value = numbers::parse_decimal(token.text, false, unit_spec.max_int_digits,
                                        unit_spec.max_frac_digits);
    if (!value) {
      value.error().span = token.span;
      return std::unexpected(std::move(value.error()));
    }
    // The exact rational is scaled to the unit's base before it is stored, for example "1.50"
    // gives 3/2 and "0.000000001m" gives 1.
    auto scaled = numbers::checked_mul(*value, power_of_ten(unit_spec.scale_exp10));
    if (!scaled) {
      scaled.error().span = token.span;
      return std::unexpected(std::move(scaled.error()));
    }
    // The stored text is cut from the source by the span, so unlike `token.text` it keeps the
    // suffix, for example "12mm".
    std::string written(text_.substr(token.span.start, token.span.end - token.span.start));
    return make(Expr::Literal{std::move(written), std::move(*scaled), token.unit}, token.span);
  }

  // The confusable check runs before the call check, so "Min(a, b)" is refused as confusable, not
  // as an unknown function. A reserved name is allowed only when it is followed by "(", so bare
  // "mm", "if" and "min" are refused.
  Result identifier(const Token &token) {
    const std::string &name = token.text;
    if (is_confusable(name))
      return fail_named(DiagnosticCode::E_CONFUSABLE_NAME, token);
    if (at(TokenKind::LParen))
      return call(token);
    if (is_reserved(name))
      return fail_named(DiagnosticCode::E_RESERVED_WORD, token);
    return make(Expr::Variable{name}, token.span);
  }

  // Only "if" and the four known functions are accepted. Any other name is refused at the name's
  // span, as a reserved word when the name is reserved (like "round") and as unknown otherwise
  // (like "sqrt").
  Result call(const Token &name) {
    const bool is_if = name.text == "if";
    const std::optional<FormulaFunction> function = function_of(name.text);
    if (!is_if && !function)
      return fail_named(is_reserved(name.text) ? DiagnosticCode::E_RESERVED_WORD
                                               : DiagnosticCode::E_UNKNOWN_FUNCTION,
                        name);
    if (depth_ == max_depth)
      return fail(DiagnosticCode::E_TOO_DEEP, name.span);
    ++depth_;
    ++pos_; // "("
    std::vector<ExprPtr> args;
    // An empty list is accepted only directly after "(", so "min(a,)" fails at ")" when a
    // comparison was due.
    if (!at(TokenKind::RParen)) {
      while (true) {
        auto arg = comparison();
        if (!arg)
          return arg;
        args.push_back(std::move(*arg));
        if (!at(TokenKind::Comma))
          break;
        ++pos_;
      }
    }
    // A missing separator shows here, so "min(a b)" is refused at "b".
    if (!at(TokenKind::RParen))
      return fail_here();
    const Span span{name.span.start, tokens_[pos_].span.end};
    ++pos_;
    --depth_;
    // The call is counted after its arguments, which is post-order, and before its argument count
    // is judged. This is why an exhausted node count wins over a wrong arity.
    if (++nodes_ > max_nodes)
      return fail(DiagnosticCode::E_TOO_COMPLEX, span);
    auto node = std::make_unique<Expr>();
    node->span = span;
    if (is_if) {
      // Every wrong argument count of `if` is a syntax error spanning the whole call, as in "if()"
      // at {0, 4}.
      if (args.size() != 3)
        return fail(DiagnosticCode::E_SYNTAX, span);
      node->node = Expr::If{std::move(args[0]), std::move(args[1]), std::move(args[2])};
      return node;
    }
    const std::size_t count = args.size();
    // min and max take 2 to 8 arguments, ceil and floor exactly one. A miss is reported as E_ARITY
    // with the actual count under "got".
    const bool two_to_eight = count >= 2 && count <= 8;
    const bool fits = (*function == FormulaFunction::min || *function == FormulaFunction::max)
                          ? two_to_eight
                          : count == 1;
    if (!fits)
      return std::unexpected(core::with_detail(formula_finding(DiagnosticCode::E_ARITY, span),
                                               "got", std::to_string(count)));
    node->node = Expr::Call{*function, std::move(args)};
    return node;
  }

  // Binary nodes span from their left operand to their right one.
  template <typename Binary> Result make(Binary binary) {
    const Span span{binary.left->span.start, binary.right->span.end};
    return make(std::move(binary), span);
  }

  // Every node built goes through here or through `call`, so `nodes_` counts every node. The node
  // that would exceed `max_nodes` is refused with its own span.
  template <typename Node> Result make(Node payload, Span span) {
    if (++nodes_ > max_nodes)
      return fail(DiagnosticCode::E_TOO_COMPLEX, span);
    auto node = std::make_unique<Expr>();
    node->node = std::move(payload);
    node->span = span;
    return node;
  }

  // Returns false at the end of the tokens, so callers may test a kind without checking the cursor
  // first.
  bool at(TokenKind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

  static std::unexpected<Diagnostic> fail(DiagnosticCode code, Span span) {
    return std::unexpected(formula_finding(code, span));
  }

  std::unexpected<Diagnostic> fail_named(DiagnosticCode code, const Token &token) const {
    return std::unexpected(
        core::with_detail(formula_finding(code, token.span), "name", token.text));
  }

  // Where an operand or ")" was due: the token found there, or the end.
  std::unexpected<Diagnostic> fail_here() const {
    if (pos_ < tokens_.size())
      return fail(DiagnosticCode::E_SYNTAX, tokens_[pos_].span);
    return fail_at_end();
  }

  // The empty span sits at the text's byte length, past any trailing blanks, so "a + " is refused
  // at {4, 4}.
  std::unexpected<Diagnostic> fail_at_end() const {
    const auto end = static_cast<std::uint32_t>(text_.size());
    return fail(DiagnosticCode::E_SYNTAX, Span{end, end});
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t nodes_ = 0;
};

} // namespace

std::string_view arith_text(ArithOp op) { return core::enum_name(op); }

std::string_view function_name(FormulaFunction function) { return core::enum_name(function); }

// A blank or empty text tokenizes to nothing, and `unary` then fails at the end: "" gives {0, 0}
// and "   " gives {3, 3}.
std::expected<ExprPtr, Diagnostic> parse_formula(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens)
    return std::unexpected(std::move(tokens.error()));
  return Parser(text, std::move(*tokens)).run();
}

// Children come in source order. Literals and variables have none.
std::vector<const Expr *> children_of(const Expr &expr) {
  return std::visit(
      [](const auto &node) -> std::vector<const Expr *> {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Neg>)
          return {node.operand.get()};
        else if constexpr (std::is_same_v<T, Expr::Arithmetic> ||
                           std::is_same_v<T, Expr::Comparison>)
          return {node.left.get(), node.right.get()};
        else if constexpr (std::is_same_v<T, Expr::Call>) {
          std::vector<const Expr *> out;
          for (const auto &arg : node.args)
            out.push_back(arg.get());
          return out;
        } else if constexpr (std::is_same_v<T, Expr::If>)
          return {node.condition.get(), node.then.get(), node.otherwise.get()};
        else
          return {};
      },
      expr.node);
}

// Pre-order: the parent first, then each child's whole subtree in turn. A name that occurs twice
// is visited twice.
void visit_expr(const Expr &expr, const std::function<void(const Expr &)> &visitor) {
  visitor(expr);
  for (const Expr *child : children_of(expr))
    visit_expr(*child, visitor);
}

} // namespace tobrek::core::rules
