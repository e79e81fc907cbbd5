/*
 * Checks a parsed formula's dimensions against a scope of named variables and an expected output
 * kind, and turns it into a flat typed node table. A Checker first annotates the expression
 * bottom-up into its own node vector, resolving names and folding unit-less constant
 * subexpressions. It then settles each node's dimension from its children, judging chains of * and
 * / as a whole, and checks the root against the expected kind. A top-down pass then gives
 * unit-less numbers the dimension around them, scaling those in a length context as millimetres.
 * Findings are ranked so the lowest rank is reported, and only a formula passing every step is
 * copied into the table in pre-order.
 */
#include "rules/check.hpp"

#include <fmt/format.h>

namespace tobrek::core::rules {
namespace {

using Kind = DimensionNote::Kind;

// A node's own dimension during the check: a `Dim`, or not yet fixed by the
// formula (unit-less numbers, and products of them with counts).
enum class Own : std::uint8_t { length, area, dimensionless, boolean, bare };

// own_of and dim_of cast between Own and Dim directly, so Own's first four enumerators must keep
// the order and values of Dim's; bare comes after them and has no Dim counterpart.
Own own_of(Dim dim) { return static_cast<Own>(dim); }
// Bare is written "dimensionless" wherever a dimension is named.
Dim dim_of(Own own) { return own == Own::bare ? Dim::dimensionless : static_cast<Dim>(own); }
std::string own_name(Own own) { return std::string(numbers::dim_name(dim_of(own))); }

// Lower rank is reported first: arithmetic that cannot be carried out outranks an unknown name,
// which outranks a dimension clash, and so on down to a missing unit. Every code not listed shares
// rank 9.
int rank(DiagnosticCode code) {
  switch (code) {
  case DiagnosticCode::E_VALUE_TOO_COMPLEX:
  case DiagnosticCode::E_DIVISION_BY_ZERO:
    return 0;
  case DiagnosticCode::E_UNKNOWN_VARIABLE:
    return 1;
  case DiagnosticCode::E_DIMENSION:
    return 2;
  case DiagnosticCode::E_LITERAL_ONLY_COMPARISON:
    return 3;
  case DiagnosticCode::E_OUTPUT_KIND_DIM:
    return 4;
  case DiagnosticCode::E_UNIT_REQUIRED:
    return 5;
  default:
    return 9;
  }
}

// Keeps the finding of lowest rank; the first offered wins a tie.
class Best {
public:
  // Strict less-than keeps the earlier finding on equal rank, so of two clashes between sibling
  // operands the left one is reported.
  void offer(Diagnostic finding) {
    if (!best_ || rank(finding.code) < rank(best_->code))
      best_ = std::move(finding);
  }
  void offer(std::optional<Diagnostic> finding) {
    if (finding)
      offer(std::move(*finding));
  }
  explicit operator bool() const { return best_.has_value(); }
  std::optional<Diagnostic> take() { return std::move(best_); }

private:
  std::optional<Diagnostic> best_;
};

// The pattern is a run-time string, so fmt checks its placeholders only when formatting; this
// helper always supplies exactly one argument.
std::string format_text(std::string_view pattern, std::string_view a) {
  return fmt::format(fmt::runtime(pattern), a);
}

// Each side is named by the dimension its operand had; own_name reports bare as dimensionless.
Diagnostic dimension_finding(Span span, Own left, Own right,
                             const std::optional<std::string> &hint = std::nullopt) {
  Diagnostic finding = formula_finding(DiagnosticCode::E_DIMENSION, span);
  finding = core::with_detail(std::move(finding), "left", own_name(left));
  finding = core::with_detail(std::move(finding), "right", own_name(right));
  if (hint)
    finding = core::with_detail(std::move(finding), "hint", *hint);
  return finding;
}

bool is_sum(const Expr &expr) {
  const auto *arith = std::get_if<Expr::Arithmetic>(&expr.node);
  return arith && (arith->op == ArithOp::add || arith->op == ArithOp::sub);
}

bool is_comparison(const Expr &expr) { return std::holds_alternative<Expr::Comparison>(expr.node); }
bool is_arithmetic(const Expr &expr) { return std::holds_alternative<Expr::Arithmetic>(expr.node); }

std::string wrapped(std::string text, bool wrap) {
  return wrap ? "(" + std::move(text) + ")" : text;
}

// One display text from the node and its children's texts, so that the
// check builds every node's text once.
std::string compose_display(const Expr &expr, std::vector<std::string> child_texts) {
  // Parentheses are added only where left-to-right reading would lose the tree's shape: a sum
  // under a product, any sum or arithmetic on the right of a product, any sum on the right of + or
  // -, and comparisons nested anywhere. For example (w - 10) - 2 shows as "w - 10 - 2", while w -
  // (10 - 2) keeps its parentheses.
  return std::visit(
      [&](const auto &node) -> std::string {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Literal>)
          return node.text;
        else if constexpr (std::is_same_v<T, Expr::Variable>)
          return node.name;
        else if constexpr (std::is_same_v<T, Expr::Neg>) {
          const Expr &operand = *node.operand;
          // A negated operation or comparison is wrapped, "-(w - 10)"; a literal or name is not,
          // "-w".
          return "-" + wrapped(std::move(child_texts[0]),
                               is_arithmetic(operand) || is_comparison(operand));
        } else if constexpr (std::is_same_v<T, Expr::Arithmetic>) {
          const bool this_product = node.op == ArithOp::mul || node.op == ArithOp::div;
          const bool wrap_left = is_comparison(*node.left) || (is_sum(*node.left) && this_product);
          const bool wrap_right = is_comparison(*node.right) || is_sum(*node.right) ||
                                  (is_arithmetic(*node.right) && this_product);
          return wrapped(std::move(child_texts[0]), wrap_left) + " " +
                 std::string(arith_text(node.op)) + " " +
                 wrapped(std::move(child_texts[1]), wrap_right);
        } else if constexpr (std::is_same_v<T, Expr::Comparison>) {
          return wrapped(std::move(child_texts[0]), is_comparison(*node.left)) + " " +
                 std::string(compare_text(node.op)) + " " +
                 wrapped(std::move(child_texts[1]), is_comparison(*node.right));
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          std::string out(function_name(node.function));
          out += "(";
          for (std::size_t i = 0; i < child_texts.size(); ++i) {
            if (i > 0)
              out += ", ";
            out += child_texts[i];
          }
          return out + ")";
        } else {
          // The final branch is If, the only alternative left, and reads three child texts.
          return "if(" + child_texts[0] + ", " + child_texts[1] + ", " + child_texts[2] + ")";
        }
      },
      expr.node);
}

// The check's own view of a node, one per node after folding.
struct Annotated {
  // fold also turns computed constants into Literal nodes, so kind alone does not tell written
  // from computed constants; folded does.
  NodeKind kind = NodeKind::Literal; // Literal stands for any constant
  std::string text;                  // display text
  // Indices into nodes_, always lower than this node's own index because children are pushed
  // first.
  std::vector<int> children;
  Rational value;
  // Set only for literals written with a suffix; fold clears it.
  std::optional<LiteralUnit> unit;
  bool folded = false;
  // Marks a constant produced by ceil or floor. Its own is dimensionless, not bare, so it is never
  // folded further or scaled as millimetres.
  bool from_ceil_floor = false;
  std::string name;
  ArithOp arith_op = ArithOp::add;
  CompareOp compare_op = CompareOp::lt;
  FormulaFunction function = FormulaFunction::min;
  Span span;
  Own own = Own::bare;
  // True while the value is built only from unit-less numbers and count variables; a divisor or a
  // dimension clears it.
  bool pure_count = true;
  // Text attached to a dimension clash when this node is the dimensionless side facing a length.
  std::optional<std::string> hint;
  // The dimension fixed by the context pass; this, not own, is what goes into the output table.
  Dim effective = Dim::dimensionless;
  // Filled only for literals, by settle_constant.
  std::optional<DimensionNote> note;

  // Only literals without a suffix and not from rounding fold together: "2 * 3" folds, "2mm * 3"
  // and "ceil(2.5) * 3" stay as nodes.
  bool is_plain_constant() const { return kind == NodeKind::Literal && !unit && !from_ceil_floor; }
  bool is_product() const {
    return kind == NodeKind::Arithmetic && (arith_op == ArithOp::mul || arith_op == ArithOp::div);
  }
};

struct Factor {
  int node;
  bool above; // above the fraction line
};

class Checker {
public:
  // The scope is held by reference and must outlive the checker; check_dimensions creates and runs
  // the checker within one expression.
  Checker(const Scope &scope, ExpectedKind expected) : scope_(scope), expected_(expected) {
    nodes_.reserve(max_nodes);
  }

  std::expected<TypedFormula, Diagnostic> run(const Expr &expr) {
    // Annotation and settling return their failure at once. The root-kind check and the context
    // pass both run, and their findings compete by rank, the root check winning ties.
    auto root = annotate(expr);
    if (!root)
      return std::unexpected(std::move(root.error()));
    if (auto finding = settle(*root))
      return std::unexpected(std::move(*finding));
    Best best;
    best.offer(check_root(*root));
    Best context;
    // The root starts in a dimensionless context, so a bare root number is never scaled; a bare
    // root expected as a length or area is already reported by check_root.
    visit(*root, Dim::dimensionless, "", texts::label_root, context);
    best.offer(context.take());
    if (auto finding = best.take())
      return std::unexpected(std::move(*finding));
    TypedFormula formula;
    formula.nodes.reserve(nodes_.size());
    // compile walks from the root, so child nodes cut off by folding are not copied.
    compile(*root, formula);
    return formula;
  }

private:
  // ---- Step 1: annotate, look names up, fold unit-less constants. ----

  std::expected<int, Diagnostic> annotate(const Expr &expr) {
    std::vector<int> children;
    std::vector<std::string> child_texts;
    Best failed;
    // Every child is annotated even after one fails, so the failure returned is the lowest-ranked
    // among siblings rather than the first one met.
    for (const Expr *child : children_of(expr)) {
      auto index = annotate(*child);
      if (!index) {
        failed.offer(std::move(index.error()));
        continue;
      }
      children.push_back(*index);
      child_texts.push_back(nodes_[*index].text);
    }
    if (failed)
      return std::unexpected(std::move(*failed.take()));

    Annotated node;
    node.span = expr.span;
    // The display text is composed before fill, so a folded node keeps its written form, such as
    // "2 * 3", as its text.
    node.text = compose_display(expr, std::move(child_texts));
    node.children = std::move(children);
    std::optional<Diagnostic> finding =
        std::visit([&](const auto &payload) { return fill(node, payload); }, expr.node);
    if (finding)
      return std::unexpected(std::move(*finding));
    nodes_.push_back(std::move(node));
    // Post-order push: every child index is below its parent's, and the root is the last node.
    return static_cast<int>(nodes_.size() - 1);
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::Literal &literal) {
    node.kind = NodeKind::Literal;
    node.value = literal.value;
    node.unit = literal.unit;
    node.pure_count = !literal.unit;
    // A unit-less literal stays bare until the context pass; mm and m suffixes mean length and any
    // other suffix means area.
    if (!literal.unit)
      node.own = Own::bare;
    else if (*literal.unit == LiteralUnit::mm || *literal.unit == LiteralUnit::m)
      node.own = Own::length;
    else
      node.own = Own::area;
    return std::nullopt;
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::Variable &variable) {
    node.kind = NodeKind::Variable;
    node.name = variable.name;
    const auto entry = scope_.find(variable.name);
    if (entry == scope_.end())
      return core::with_detail(formula_finding(DiagnosticCode::E_UNKNOWN_VARIABLE, node.span),
                               "name", variable.name);
    const ScopeEntry &scoped = entry->second;
    node.own = own_of(scoped.dim);
    const bool dimensionless = scoped.dim == Dim::dimensionless;
    node.pure_count = dimensionless && scoped.is_count;
    // A dimensionless variable that is not a count gets a hint for a later clash with a length,
    // built from its value text when the scope gives one, else from its name.
    if (dimensionless && !scoped.is_count)
      node.hint = scoped.value_text ? format_text(texts::hint_write_mm, *scoped.value_text)
                                    : format_text(texts::hint_give_unit, variable.name);
    return std::nullopt;
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::Neg &) {
    const Annotated &operand = nodes_[node.children[0]];
    // Negating a plain constant folds at once: "-5" becomes the literal -5, which is why "w + -5"
    // reads "(w+-5000000#L)".
    if (operand.is_plain_constant())
      return fold(node, -operand.value, false);
    node.kind = NodeKind::Neg;
    return std::nullopt;
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::Arithmetic &arithmetic) {
    const Annotated &left = nodes_[node.children[0]];
    const Annotated &right = nodes_[node.children[1]];
    // Two plain constants combine by checked arithmetic: "2 * 3" folds to 6, later written as
    // 6000000#L in "w - 2 * 3".
    if (left.is_plain_constant() && right.is_plain_constant()) {
      std::expected<Rational, Diagnostic> value = [&] {
        switch (arithmetic.op) {
        case ArithOp::add:
          return numbers::checked_add(left.value, right.value);
        case ArithOp::sub:
          return numbers::checked_sub(left.value, right.value);
        case ArithOp::mul:
          return numbers::checked_mul(left.value, right.value);
        case ArithOp::div:
          break;
        }
        return numbers::checked_div(left.value, right.value);
      }();
      if (!value) {
        // An error from the number routines takes this node's span so it points at the whole
        // subexpression.
        value.error().span = node.span;
        return std::move(value.error());
      }
      return fold(node, std::move(*value), false);
    }
    node.kind = NodeKind::Arithmetic;
    node.arith_op = arithmetic.op;
    return std::nullopt;
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::Comparison &comparison) {
    node.kind = NodeKind::Comparison;
    node.compare_op = comparison.op;
    return std::nullopt;
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::Call &call) {
    const bool rounds =
        call.function == FormulaFunction::ceil || call.function == FormulaFunction::floor;
    // ceil and floor fold only a single plain-constant argument; ceil(2.5) becomes a literal 3
    // counted as dimensionless.
    if (rounds && node.children.size() == 1) {
      const Annotated &argument = nodes_[node.children[0]];
      if (argument.is_plain_constant()) {
        Rational value = call.function == FormulaFunction::ceil
                             ? numbers::rational_ceil(argument.value)
                             : numbers::rational_floor(argument.value);
        return fold(node, std::move(value), true);
      }
    }
    node.kind = NodeKind::Call;
    node.function = call.function;
    return std::nullopt;
  }

  std::optional<Diagnostic> fill(Annotated &node, const Expr::If &) {
    node.kind = NodeKind::If;
    return std::nullopt;
  }

  static std::optional<Diagnostic> fold(Annotated &node, Rational value, bool by_rounding) {
    node.kind = NodeKind::Literal;
    node.value = std::move(value);
    node.unit.reset();
    node.folded = true;
    node.from_ceil_floor = by_rounding;
    // A rounded number is a whole count, no longer a number awaiting a unit.
    node.own = by_rounding ? Own::dimensionless : Own::bare;
    node.pure_count = true;
    // The children's entries stay in nodes_ but are no longer reachable from this node or the
    // root.
    node.children.clear();
    return std::nullopt;
  }

  // ---- Step 2: dimension rules, bottom-up. ----

  std::optional<Diagnostic> settle(int index) {
    // A product chain is handed whole to settle_product, which settles the chain's factors itself.
    if (nodes_[index].is_product())
      return settle_product(index);
    Best failed;
    // Children are settled first; among their failures the lowest rank is returned.
    for (int child : nodes_[index].children)
      failed.offer(settle(child));
    if (failed)
      return failed.take();

    Annotated &node = nodes_[index];
    switch (node.kind) {
    case NodeKind::Literal:
    case NodeKind::Variable:
      return std::nullopt;
    case NodeKind::Neg: {
      const Annotated &operand = nodes_[node.children[0]];
      // Negating a boolean is a dimension clash reported as boolean on both sides.
      if (operand.own == Own::boolean)
        return dimension_finding(node.span, Own::boolean, Own::boolean);
      node.own = operand.own;
      node.pure_count = operand.pure_count;
      return std::nullopt;
    }
    case NodeKind::Arithmetic:
    case NodeKind::Comparison:
      return same_dimension(index, node.children);
    case NodeKind::Call: {
      if (node.function == FormulaFunction::min || node.function == FormulaFunction::max)
        return same_dimension(index, node.children);
      // Any other function reads one argument that must be bare or dimensionless, so ceil(w) fails
      // with length on both sides; on success the result is a dimensionless count.
      const Own argument = nodes_[node.children[0]].own;
      if (argument != Own::bare && argument != Own::dimensionless)
        return dimension_finding(node.span, argument, argument);
      node.own = Own::dimensionless;
      node.pure_count = true;
      return std::nullopt;
    }
    case NodeKind::If: {
      // The condition must be boolean; only the two branches must match, and they give the if its
      // dimension.
      const Own condition = nodes_[node.children[0]].own;
      if (condition != Own::boolean)
        return dimension_finding(node.span, condition, Own::boolean);
      return same_dimension(index, {node.children[1], node.children[2]});
    }
    }
    return std::nullopt;
  }

  // Operands of +, -, comparisons, min, max and if branches share one
  // dimension.
  std::optional<Diagnostic> same_dimension(int index, const std::vector<int> &operands) {
    Annotated &node = nodes_[index];
    const bool comparison = node.kind == NodeKind::Comparison;
    int first = -1;
    // Bare operands fit any dimension and are skipped, so in "w - 10" only w decides.
    for (int operand : operands) {
      const Annotated &current = nodes_[operand];
      if (current.own == Own::bare)
        continue;
      if (first < 0) {
        first = operand;
        continue;
      }
      const Annotated &head = nodes_[first];
      if (current.own == head.own)
        continue;
      // When a length meets a dimensionless value, the dimensionless side's hint, if any, goes
      // with the finding.
      std::optional<std::string> hint;
      if (head.own == Own::length && current.own == Own::dimensionless)
        hint = current.hint;
      else if (head.own == Own::dimensionless && current.own == Own::length)
        hint = head.hint;
      return dimension_finding(node.span, head.own, current.own, hint);
    }
    if (first < 0) {
      // A comparison of unit-less sides only, such as "2 < 3", is refused; a sum of them stays
      // bare. "ceil(2.5) < 3" passes because the rounded constant is dimensionless, not bare.
      if (comparison)
        return formula_finding(DiagnosticCode::E_LITERAL_ONLY_COMPARISON, node.span);
      node.own = Own::bare;
      node.pure_count = true;
      return std::nullopt;
    }
    const Own common = nodes_[first].own;
    // Booleans cannot be added, compared, or serve as min/max arguments or if branches.
    if (common == Own::boolean)
      return dimension_finding(node.span, common, common);
    node.own = comparison ? Own::boolean : common;
    bool all_counts = true;
    for (int operand : operands)
      all_counts = all_counts && nodes_[operand].pure_count;
    // "n + 2" gives a dimensionless count, "w + 10" a length that is not a count.
    node.pure_count = all_counts && node.own == Own::dimensionless;
    return std::nullopt;
  }

  // A chain of * and / is judged as a whole: its factors above and below the
  // fraction line, their exponents summed.
  void collect_factors(int index, bool above, std::vector<Factor> &factors) const {
    const Annotated &node = nodes_[index];
    if (!node.is_product()) {
      factors.push_back({index, above});
      return;
    }
    collect_factors(node.children[0], above, factors);
    // The right side of a division flips sides: "a / (w / h)" gives a above, w below, h above. The
    // leftmost factor is always above.
    collect_factors(node.children[1], node.arith_op == ArithOp::mul ? above : !above, factors);
  }

  std::optional<Diagnostic> settle_product(int index) {
    std::vector<Factor> factors;
    collect_factors(index, true, factors);
    Best failed;
    // Only the factors are settled; the inner product nodes of the chain are never settled and
    // keep own as bare.
    for (const Factor &factor : factors)
      failed.offer(settle(factor.node));
    if (failed)
      return failed.take();

    bool all_bare = true;
    bool bare_above = false;
    bool bare_or_count = true;
    bool any_below = false;
    for (const Factor &factor : factors) {
      const Annotated &f = nodes_[factor.node];
      const bool bare = f.own == Own::bare;
      all_bare = all_bare && bare;
      bare_above = bare_above || (bare && factor.above);
      bare_or_count = bare_or_count && (bare || f.pure_count);
      any_below = any_below || !factor.above;
    }
    Annotated &node = nodes_[index];
    // The product stays bare when all factors are bare, or when a bare factor is above the line
    // and every factor is bare or a count: "n * 5" still awaits a unit from its context, "w / 500"
    // does not.
    if (all_bare || (bare_above && bare_or_count)) {
      node.own = Own::bare;
      node.pure_count = true;
      node.hint.reset();
      return std::nullopt;
    }

    int sum = 0;
    bool boolean = false;
    for (const Factor &factor : factors) {
      const Own own = nodes_[factor.node].own;
      boolean = boolean || own == Own::boolean;
      // Length counts 1, area 2, anything else 0, negated below the line: "w * h" sums to 2
      // (area), "a / w" to 1 (length), "w / 500mm" to 0.
      const int exponent = own == Own::length ? 1 : own == Own::area ? 2 : 0;
      sum += factor.above ? exponent : -exponent;
    }
    // A boolean factor or a sum outside 0 to 2 fails, as "w * a" sums to 3; the finding names the
    // first factor, which is always above, and the last one.
    if (boolean || sum < 0 || sum > 2) {
      Own left = Own::dimensionless;
      for (const Factor &factor : factors)
        if (factor.above) {
          left = nodes_[factor.node].own;
          break;
        }
      return dimension_finding(node.span, left, nodes_[factors.back().node].own);
    }
    node.own = sum == 0 ? Own::dimensionless : sum == 1 ? Own::length : Own::area;
    // A dimensionless product is a count only without a divisor: "w / 500mm" is dimensionless but
    // not a count.
    node.pure_count = sum == 0 && !any_below && bare_or_count;
    node.hint.reset();
    // A variable's hint wins; failing that, the first unit-less literal above the line gives a
    // hint built from its text.
    for (const Factor &factor : factors) {
      const Annotated &f = nodes_[factor.node];
      if (f.kind == NodeKind::Variable && f.hint) {
        node.hint = f.hint;
        return std::nullopt;
      }
    }
    for (const Factor &factor : factors) {
      const Annotated &f = nodes_[factor.node];
      if (factor.above && f.kind == NodeKind::Literal && f.own == Own::bare) {
        node.hint = format_text(texts::hint_write_mm, f.text);
        break;
      }
    }
    return std::nullopt;
  }

  // ---- Step 3: the root against the expected kind. ----

  std::optional<std::string> first_constant_text(int index) const {
    // Pre-order search for the first literal, skipping an if's condition, to name the number a
    // unit hint refers to, such as "5" in "n * 5".
    const Annotated &node = nodes_[index];
    if (node.kind == NodeKind::Literal)
      return node.text;
    const std::size_t skip = node.kind == NodeKind::If ? 1 : 0;
    for (std::size_t i = skip; i < node.children.size(); ++i)
      if (auto text = first_constant_text(node.children[i]))
        return text;
    return std::nullopt;
  }

  std::string constant_or_own_text(int index) const {
    // Without any literal the hint quotes the node's whole display text.
    return first_constant_text(index).value_or(nodes_[index].text);
  }

  std::optional<Diagnostic> check_root(int index) const {
    const Annotated &root = nodes_[index];
    const Own own = root.own;
    // A count accepts bare as well as dimensionless. For length and area a bare root becomes
    // E_UNIT_REQUIRED instead of a kind mismatch, so "6" expected as a length asks for a unit.
    switch (expected_) {
    case ExpectedKind::length:
      if (own == Own::length)
        return std::nullopt;
      if (own == Own::bare)
        return unit_required(root.span, texts::hint_length_unit, constant_or_own_text(index));
      return kind_mismatch(index);
    case ExpectedKind::area:
      if (own == Own::area)
        return std::nullopt;
      if (own == Own::bare)
        return unit_required(root.span, texts::hint_area_unit, constant_or_own_text(index));
      return kind_mismatch(index);
    case ExpectedKind::count:
      if (own == Own::dimensionless || own == Own::bare)
        return std::nullopt;
      return kind_mismatch(index);
    case ExpectedKind::boolean:
      if (own == Own::boolean)
        return std::nullopt;
      return kind_mismatch(index);
    }
    return std::nullopt;
  }

  static Diagnostic unit_required(Span span, std::string_view pattern, std::string_view text) {
    return core::with_detail(formula_finding(DiagnosticCode::E_UNIT_REQUIRED, span), "hint",
                             format_text(pattern, text));
  }

  Diagnostic kind_mismatch(int index) const {
    const Annotated &root = nodes_[index];
    Diagnostic finding = formula_finding(DiagnosticCode::E_OUTPUT_KIND_DIM, root.span);
    finding = core::with_detail(std::move(finding), "expected", expected_kind_name(expected_));
    // own_name reports bare as dimensionless. For "w / 500" expected as a count, 500 sits bare
    // below the line, the product settles as a length, and the divisor hint quotes "w" and "500".
    finding = core::with_detail(std::move(finding), "found", own_name(root.own));
    // "w / 500" for a count: the author meant a length divisor.
    if (expected_ == ExpectedKind::count && root.own == Own::length &&
        root.kind == NodeKind::Arithmetic && root.arith_op == ArithOp::div &&
        nodes_[root.children[1]].is_plain_constant())
      finding = core::with_detail(std::move(finding), "hint",
                                  fmt::format(fmt::runtime(texts::hint_count_divisor),
                                              nodes_[root.children[0]].text,
                                              nodes_[root.children[1]].text));
    return finding;
  }

  // ---- Step 4: context pass, top-down; unit-less numbers take the
  // dimension around them. ----

  void visit(int index, Dim context, std::string_view from, std::string_view label, Best &best) {
    // A node with its own dimension sets the context for itself and below; a bare node takes the
    // incoming one. A bare node in an area context is refused and its subtree is left unvisited,
    // so no number is ever scaled to area.
    Annotated &node = nodes_[index];
    if (node.own != Own::bare) {
      context = dim_of(node.own);
    } else if (context == Dim::area) {
      best.offer(unit_required(node.span, texts::hint_write_m2, constant_or_own_text(index)));
      return;
    }
    node.effective = context;
    switch (node.kind) {
    case NodeKind::Literal:
      settle_constant(node, context, from, label, best);
      return;
    case NodeKind::Variable:
      return;
    case NodeKind::Neg:
      visit(node.children[0], context, from, label, best);
      return;
    case NodeKind::Arithmetic:
      // Products go through visit_product, which visits factors directly and never the chain's
      // inner nodes.
      if (node.is_product())
        visit_product(index, context, from, label, best);
      else
        visit_group(index, node.children, context, from, label, texts::label_sum, best);
      return;
    case NodeKind::Comparison: {
      // Operands take the dimension of the first non-bare operand, not the comparison's boolean,
      // so in "w > 100" the 100 gets a length context.
      Dim operands = Dim::dimensionless;
      for (int child : node.children)
        if (nodes_[child].own != Own::bare) {
          operands = dim_of(nodes_[child].own);
          break;
        }
      visit_group(index, node.children, operands, from, label, texts::label_comparison, best);
      return;
    }
    case NodeKind::Call:
      // min and max pass the context on to every argument; any other call visits its single
      // argument in a fresh dimensionless context with no source text.
      if (node.function == FormulaFunction::min || node.function == FormulaFunction::max)
        visit_group(index, node.children, context, from, label, texts::label_min_max, best);
      else
        visit(node.children[0], Dim::dimensionless, "", texts::label_ceil_floor, best);
      return;
    case NodeKind::If: {
      const std::vector<int> branches = {node.children[1], node.children[2]};
      // The condition starts fresh in a dimensionless context; only the branches inherit the if's
      // context.
      visit(node.children[0], Dim::dimensionless, "", texts::label_if_condition, best);
      visit_group(index, branches, context, from, label, texts::label_if_branches, best);
      return;
    }
    }
  }

  void settle_constant(Annotated &node, Dim context, std::string_view from, std::string_view label,
                       Best &best) {
    DimensionNote note;
    // The note prefers folded, then suffixed, then inherited; a folded constant keeps its written
    // text as original.
    if (node.folded) {
      note.kind = Kind::Folded;
      note.original = node.text;
    } else if (node.unit) {
      note.kind = Kind::Suffixed;
    } else if (context == Dim::length) {
      note.kind = Kind::Inherited;
      note.from = std::string(from);
      note.context = std::string(label);
    } else {
      note.kind = Kind::BareNumber;
    }
    node.note = std::move(note);
    // A unit-less number in a length context means millimetres, whether it
    // was written as one number or folded from several ("w - 2 * 3").
    if (!node.unit && node.own == Own::bare && context == Dim::length) {
      // The 10 in "w - 10" becomes 10000000 in the test table. Rounded constants are
      // dimensionless, not bare, and suffixed ones are skipped, so neither is scaled. On overflow
      // the finding is offered and the value stays unscaled.
      auto scaled = numbers::checked_mul(node.value, Rational(numbers::nm_per_mm));
      if (!scaled) {
        scaled.error().span = node.span;
        best.offer(std::move(scaled.error()));
        return;
      }
      node.value = std::move(*scaled);
    }
  }

  void visit_group(int index, const std::vector<int> &operands, Dim context, std::string_view from,
                   std::string_view label, std::string_view own_label, Best &best) {
    const Annotated &node = nodes_[index];
    std::string child_from(from);
    std::string_view child_label = label;
    // A group with its own dimension labels its operands with its own label and names its first
    // non-bare operand as their source, such as "w" for the 10 in "w - 10"; a bare group passes
    // its caller's source and label down.
    if (node.own != Own::bare) {
      child_label = own_label;
      child_from.clear();
      for (int operand : operands)
        if (nodes_[operand].own != Own::bare) {
          child_from = nodes_[operand].text;
          break;
        }
    }
    for (int operand : operands)
      visit(operand, context, child_from, child_label, best);
  }

  // Counts literals in a subtree, counting only an if's branches, so visit_product can pick the
  // factor holding the most numbers.
  int constant_leaves(int index) const {
    const Annotated &node = nodes_[index];
    if (node.kind == NodeKind::Literal)
      return 1;
    if (node.kind == NodeKind::Variable)
      return 0;
    if (node.kind == NodeKind::If)
      return constant_leaves(node.children[1]) + constant_leaves(node.children[2]);
    int count = 0;
    for (int child : node.children)
      count += constant_leaves(child);
    return count;
  }

  void visit_product(int index, Dim context, std::string_view from, std::string_view, Best &best) {
    std::vector<Factor> factors;
    collect_factors(index, true, factors);
    int chosen = -1;
    // A bare product in a length context ("n * 5" in "w - n * 5"): one
    // unit-less factor carries the millimetres, the others stay multipliers.
    if (nodes_[index].own == Own::bare && context == Dim::length) {
      // Only bare factors above the line compete, and the strict > keeps the first on a tie. In "w
      // - n * 5", n is a count, not bare, so 5 is chosen and becomes 5000000#L.
      int most = -1;
      for (const Factor &factor : factors) {
        if (!factor.above || nodes_[factor.node].own != Own::bare)
          continue;
        const int leaves = constant_leaves(factor.node);
        if (leaves > most) {
          most = leaves;
          chosen = factor.node;
        }
      }
    }
    const std::string incoming(from);
    // Other factors, and every factor of a non-bare product, get a dimensionless context, which
    // visit replaces for factors with their own dimension; so in "w * (2 + 3)" the folded 5 stays
    // 5#D.
    for (const Factor &factor : factors)
      visit(factor.node, factor.node == chosen ? Dim::length : Dim::dimensionless, incoming,
            texts::label_count_product, best);
    // Inner product nodes are never visited, so this copies the chain top's effective dimension
    // and count flag onto them.
    mark_chain(index, nodes_[index].effective, nodes_[index].pure_count);
  }

  void mark_chain(int index, Dim effective, bool pure_count) {
    Annotated &node = nodes_[index];
    // Stops at the first non-product node, so factors keep what their own visit set.
    if (!node.is_product())
      return;
    node.effective = effective;
    node.pure_count = pure_count;
    for (int child : node.children)
      mark_chain(child, effective, pure_count);
  }

  // ---- Step 6: the flat table in pre-order. ----

  std::uint32_t compile(int index, TypedFormula &formula) const {
    const Annotated &node = nodes_[index];
    // The node is pushed before its children, giving pre-order indices; its child list is filled
    // after the recursion through the index at, since later push_back calls can invalidate a
    // reference into the vector.
    const auto at = static_cast<std::uint32_t>(formula.nodes.size());
    FormulaNode out;
    out.kind = node.kind;
    // Only literals carry text and value into the table.
    if (node.kind == NodeKind::Literal) {
      out.text = node.text;
      out.value = node.value;
    }
    out.name = node.name;
    out.arith_op = node.arith_op;
    out.compare_op = node.compare_op;
    out.function = node.function;
    out.unit = node.unit;
    out.span = node.span;
    out.dim = node.effective;
    // A node is marked as a count only when its effective dimension is dimensionless: a bare "n *
    // 5" under a length is a count inside the checker but not in the table.
    out.pure_count = node.pure_count && node.effective == Dim::dimensionless;
    out.note = node.note;
    formula.nodes.push_back(std::move(out));
    std::vector<std::uint32_t> children;
    children.reserve(node.children.size());
    for (int child : node.children)
      children.push_back(compile(child, formula));
    formula.nodes[at].children = std::move(children);
    return at;
  }

  const Scope &scope_;
  ExpectedKind expected_;
  std::vector<Annotated> nodes_;
};

} // namespace

std::string_view expected_kind_name(ExpectedKind kind) { return core::enum_name(kind); }

// Builds the same display text as the checker, straight from the expression tree, without a scope
// or folding.
std::string display_text(const Expr &expr) {
  std::vector<std::string> child_texts;
  for (const Expr *child : children_of(expr))
    child_texts.push_back(display_text(*child));
  return compose_display(expr, std::move(child_texts));
}

std::expected<TypedFormula, Diagnostic> check_dimensions(const Expr &expr, const Scope &scope,
                                                         ExpectedKind expected) {
  // A fresh Checker per call, so its node vector never carries over between formulas.
  return Checker(scope, expected).run(expr);
}

} // namespace tobrek::core::rules
