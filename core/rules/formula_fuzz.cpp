// Any bytes through lexer, parser, dimension check, evaluation and canonical
// text: each step either succeeds or gives one coded finding with a span
// inside the text, and never crashes.
#include "rules/canonical.hpp"
#include "rules/eval.hpp"
#include "rules/slots.hpp"

#include <cstdlib>
#include <optional>

using namespace tobrek::core;
using namespace tobrek::core::rules;

namespace {

// Aborts, so the fuzzer records the input as a crash; unlike assert, it stays active when NDEBUG
// is defined.
void require(bool condition) {
  if (!condition)
    std::abort();
}

// A finding about formula text must have a span with start <= end <= size, and no path.
void require_span_inside(const Diagnostic &finding, std::size_t size) {
  require(finding.span.has_value());
  require(finding.span->start <= finding.span->end);
  require(finding.span->end <= size);
  require(finding.path.empty());
}

// Covers the length, area, dimensionless and boolean dimensions, with n marked as a count.
const Scope &scope() {
  static const Scope names = {
      {"w", {std::nullopt, false, numbers::Dim::length}},
      {"h", {std::nullopt, false, numbers::Dim::length}},
      {"n", {std::nullopt, true, numbers::Dim::dimensionless}},
      {"k", {std::nullopt, false, numbers::Dim::dimensionless}},
      {"c", {"25", false, numbers::Dim::dimensionless}},
      {"a", {std::nullopt, false, numbers::Dim::area}},
      {"b", {std::nullopt, false, numbers::Dim::boolean}},
  };
  return names;
}

// "k" is left out so that a missing binding is exercised too.
const Variables &bindings() {
  // a is a fraction with denominator 7, so area values are not whole numbers.
  static const Variables values = {
      {"w", numbers::Rational(1'250'000'000)},
      {"h", numbers::Rational(600'000'000)},
      {"n", numbers::Rational(3)},
      {"c", numbers::Rational(25)},
      {"a", numbers::Rational::from_fraction(750'000'000'000'000'001, 7)},
      {"b", numbers::Rational(0)},
  };
  return values;
}

// In a checked table, every child index is greater than its parent's index and inside the table.
// Node 0 is therefore the root, and no table can loop.
void check_table(const TypedFormula &formula) {
  require(!formula.nodes.empty());
  for (std::size_t i = 0; i < formula.nodes.size(); ++i)
    for (std::uint32_t child : formula.nodes[i].children)
      require(child > i && child < formula.nodes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The bytes are viewed as text without copying and need no terminator.
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  auto expr = parse_formula(text);
  if (!expr) {
    require_span_inside(expr.error(), size);
    return 0;
  }
  // The display text quotes the formula in hints: read back, it must be the
  // same formula (same findings, same canonical text).
  const std::string shown = display_text(**expr);
  std::optional<ExprPtr> reread;
  // Display text can be longer than the input. Past max_formula_bytes, tokenize rejects it
  // outright, so the round trip is tested only when it fits.
  if (shown.size() <= max_formula_bytes) {
    auto again = parse_formula(shown);
    require(again.has_value());
    require(display_text(**again) == shown);
    reread = std::move(*again);
  }
  // The original tree and its reread must agree on success for every kind. On failure they must
  // agree on code and details, but not on span, since the two texts differ.
  for (ExpectedKind kind :
       {ExpectedKind::length, ExpectedKind::area, ExpectedKind::count, ExpectedKind::boolean}) {
    auto formula = check_dimensions(**expr, scope(), kind);
    std::optional<std::expected<TypedFormula, Diagnostic>> echo;
    if (reread) {
      echo = check_dimensions(**reread, scope(), kind);
      require(echo->has_value() == formula.has_value());
    }
    if (!formula) {
      require_span_inside(formula.error(), size);
      if (echo) {
        require(echo->error().code == formula.error().code);
        require(echo->error().details == formula.error().details);
      }
      continue;
    }
    check_table(*formula);
    // The canonical text must be the same for both trees, nonempty, and free of spaces.
    const std::string canonical = canonical_text(*formula);
    if (echo)
      require(canonical_text(**echo) == canonical);
    require(!canonical.empty() && canonical.find(' ') == std::string::npos);
    auto traced = eval(*formula, bindings());
    auto fast = eval_value(*formula, bindings());
    require(traced.has_value() == fast.has_value());
    // Bound to slots (one per name, in name order), the same value or failure.
    std::vector<std::optional<Rational>> slots;
    for (const auto &[name, value] : bindings())
      slots.emplace_back(value);
    const SlotFormula bound(*formula, [](std::string_view name) {
      const auto it = bindings().find(name);
      return it == bindings().end()
                 ? SlotFormula::no_slot
                 : static_cast<std::uint32_t>(std::distance(bindings().begin(), it));
    });
    require(bound.eval_value(slots) == fast);
    // On failure, the traced and untraced findings must be the same Diagnostic, with a span inside
    // the input.
    if (!traced) {
      require_span_inside(traced.error(), size);
      require(traced.error() == fast.error());
      continue;
    }
    require(traced->value == *fast);
    // The trace has one entry per table node, and its root entry shows the untraced value as text.
    require(traced->trace.size() == formula->nodes.size());
    require(traced->trace.front().value == numbers::rational_to_text(*fast));
  }
  return 0;
}
