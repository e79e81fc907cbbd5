/*
 * Checks one formula text against the names visible at its place in the working catalogue
 * document. check_catalogue_formula first bounds the input lengths and loads the working system.
 * It then resolves `field` to a derived value or a typology rule, builds the scope with
 * build_formula_scope (adding the typology's inputs and named outputs for rules) and chooses the
 * expected kind. Finally it parses the text and checks its dimensions, returning at most one
 * finding as an IssueView with its span, which write_json renders.
 */
#include "catalogue/formula_check.hpp"

#include <algorithm>

#include "catalogue/issues.hpp"
#include "catalogue/revisions.hpp"
#include "numbers/quantity.hpp"
#include "rules/expr.hpp"
#include "store/try.hpp"
#include "validate/formula_checks.hpp"

namespace tobrek::app::catalogue {

namespace cat = core::catalog;
namespace rules = core::rules;
using core::numbers::Dim;
using core::validate::expected_for;
using core::validate::is_length_output;
using store::AppError;

namespace {

AppError unknown_field(std::string_view field) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_UNKNOWN_FIELD), "field",
                                 field);
}

// Inputs, then named role outputs; a name already there keeps its meaning.
void add_typology_names(rules::Scope &scope, const cat::Typology &typology) {
  // try_emplace keeps an existing entry, and this runs after build_formula_scope. So a constant or
  // derived value with the same name as an input or output shadows it.
  for (const auto &input : typology.inputs) {
    // Count inputs enter as dimensionless with the flag set; every other input enters as a length.
    const bool count = input.dim == cat::InputDim::count;
    scope.try_emplace(input.name, rules::ScopeEntry{std::nullopt, count,
                                                    count ? Dim::dimensionless : Dim::length});
  }
  for (const auto &role : typology.roles)
    for (const auto &output : role.outputs) {
      // Unnamed outputs cannot be referred to and are skipped. A length output enters as a length,
      // any other kind as dimensionless with the flag set.
      if (!output.name)
        continue;
      const bool length = is_length_output(output.kind);
      scope.try_emplace(*output.name, rules::ScopeEntry{std::nullopt, !length,
                                                        length ? Dim::length : Dim::dimensionless});
    }
}

} // namespace

rules::Scope build_formula_scope(const cat::System &system,
                                 std::optional<std::string_view> excluded) {
  rules::Scope scope;
  for (const auto &constant : system.constants) {
    // A constant whose value text does not parse is left out of the scope entirely.
    auto quantity = core::numbers::parse_quantity(constant.value, constant.dim, true);
    if (quantity)
      scope.insert_or_assign(constant.id,
                             rules::ScopeEntry{quantity->authored, false, quantity->dim});
  }
  for (const auto &derived : system.derived) {
    // Boolean derived values never enter the scope. The excluded id is left out so a derived
    // value's formula cannot name itself. try_emplace keeps a constant of the same id over a
    // derived value.
    if (derived.dim == Dim::boolean || (excluded && derived.id == *excluded))
      continue;
    scope.try_emplace(derived.id, rules::ScopeEntry{std::nullopt, false, derived.dim});
  }
  return scope;
}

std::expected<std::vector<FormulaFinding>, AppError>
check_catalogue_formula(store::Connection &conn, const cat::System &example,
                        std::string_view system_id, std::string_view typology,
                        std::string_view field, std::string_view text) {
  // Lengths are checked in the order typology, field, text, and only the first one over its limit
  // is reported. This happens before any database read.
  const struct {
    std::string_view name;
    std::size_t size, limit;
  } limits[] = {
      {"typology", typology.size(), 48}, {"field", field.size(), 128}, {"text", text.size(), 4096}};
  for (const auto &l : limits)
    if (auto too_long = store::check_text_length(l.name, l.size, l.limit))
      return std::unexpected(std::move(*too_long));
  auto working = load_working_system(conn, example, system_id, std::nullopt);
  TOBREK_TRY(working);
  const cat::System &system = working->system;
  // The split is at the first colon: "derived:a:b" gives kind "derived" and id "a:b". A field
  // without a colon is E_UNKNOWN_FIELD.
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos)
    return std::unexpected(unknown_field(field));
  const std::string_view kind = field.substr(0, colon);
  const std::string_view id = field.substr(colon + 1);
  rules::Scope scope;
  rules::ExpectedKind expected = rules::ExpectedKind::length;
  if (kind == "derived") {
    auto d = std::find_if(system.derived.begin(), system.derived.end(),
                          [&](const cat::Derived &x) { return x.id == id; });
    // A boolean derived value is treated as unknown, matching its absence from the scope.
    if (d == system.derived.end() || d->dim == Dim::boolean)
      return std::unexpected(unknown_field(field));
    scope = build_formula_scope(system, id);
    expected = expected_for(d->dim);
  } else if (kind == "formula" || kind == "condition") {
    auto t = std::find_if(system.typologies.begin(), system.typologies.end(),
                          [&](const cat::Typology &x) { return x.id == typology; });
    // An unknown typology is E_NOT_FOUND naming the typology. An unknown rule inside a known
    // typology is E_UNKNOWN_FIELD naming the whole field.
    if (t == system.typologies.end())
      return std::unexpected(store::error_with_param(
          store::coded_error(store::ErrorCode::E_NOT_FOUND), "id", typology));
    auto r = std::find_if(t->rules.begin(), t->rules.end(),
                          [&](const cat::Rule &x) { return x.id == id; });
    if (r == t->rules.end())
      return std::unexpected(unknown_field(field));
    // Rules see every non-boolean derived value, with none excluded, plus the typology's own
    // names.
    scope = build_formula_scope(system, std::nullopt);
    add_typology_names(scope, *t);
    // A condition must be boolean whatever the rule's output. A quantity formula must match the
    // rule's output kind: a length output expects a length, any other kind a count.
    if (kind == "condition")
      expected = rules::ExpectedKind::boolean;
    else
      expected = is_length_output(r->output_kind) ? rules::ExpectedKind::length
                                                  : rules::ExpectedKind::count;
  } else {
    return std::unexpected(unknown_field(field));
  }
  std::optional<core::Diagnostic> finding;
  auto expr = rules::parse_formula(text);
  // A parse error skips the dimension check, so there is never more than one finding.
  if (!expr) {
    finding = std::move(expr.error());
  } else if (auto typed = rules::check_dimensions(**expr, scope, expected); !typed) {
    finding = std::move(typed.error());
  }
  std::vector<FormulaFinding> out;
  // No finding gives an empty list, meaning the text would be accepted. A null typology means
  // E_OUT_OF_RANGE bounds are not converted to millimetres.
  if (finding)
    out.push_back({issue_from_diagnostic(*finding, nullptr), finding->span});
  return out;
}

template <class W> void write_json(W &w, const FormulaFinding &finding) {
  w.begin_object();
  w.key("code").string(finding.issue.code);
  w.key("params");
  records::put_text_map(w, finding.issue.params);
  w.key("span");
  put_span(w, finding.span);
  w.end_object();
}
TOBREK_ANSWER_WRITER(FormulaFinding);

} // namespace tobrek::app::catalogue
