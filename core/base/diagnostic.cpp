/*
 * Defines the finding codes' names, one per code in declared order, and builds every code
 * operation on those names rather than on the codes' indices. Compile-time checks tie the name
 * table to the enumeration's length. Ordering, warning status and lookup all go through
 * `code_name`, so a code's name decides how it sorts and whether it is a warning. Findings are
 * built with `make_diagnostic`, extended with `with_detail`, judged by `is_blocking`, ordered by
 * `sort_diagnostics` and printed by `to_debug_text`.
 */
#include "base/diagnostic.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include "base/enum_names.hpp"

namespace tobrek::core {

// In the enumeration's order.
TOBREK_ENUM_NAMES(
    DiagnosticCode, "E_INVALID_CHARACTER", "E_FORMULA_TOO_LONG", "E_TOO_MANY_TOKENS",
    "E_TOO_COMPLEX", "E_TOO_DEEP", "E_IDENT_TOO_LONG", "E_LITERAL_TOO_LONG", "E_INVALID_SUFFIX",
    "E_RESERVED_WORD", "E_CONFUSABLE_NAME", "E_UNKNOWN_FUNCTION", "E_ARITY", "E_SYNTAX",
    "E_DIMENSION", "E_UNIT_REQUIRED", "E_OUTPUT_KIND_DIM", "E_LITERAL_ONLY_COMPARISON",
    "E_VALUE_TOO_COMPLEX", "E_DIVISION_BY_ZERO", "E_UNKNOWN_VARIABLE", "E_VARIABLE_NOT_IN_SCOPE",
    "E_DEPENDENCY_CYCLE", "E_DEPENDENCY_TOO_DEEP", "E_CATALOGUE_TOO_LARGE", "E_TOO_MANY_ITEMS",
    "E_STRUCTURE", "E_UNIT_DIM_MISMATCH", "E_INVALID_INCREMENT", "E_COUNT_NOT_INTEGER",
    "E_NON_POSITIVE_OUTPUT", "E_ROUNDS_TO_ZERO", "E_OUT_OF_RANGE", "E_SUB_NANOMETRE",
    "E_NO_ROUNDING_POLICY", "E_MISSING_QUANTITY_RULE", "E_FIELD_NOT_APPLICABLE", "E_DUPLICATE_ID",
    "E_UNKNOWN_REFERENCE", "E_REQUIRED", "E_RULE_CONFLICT", "E_RULE_GAP", "E_RULE_OVERLAP_AT_POINT",
    "E_CONDITION_CONSTANT", "E_STALE_ACKNOWLEDGEMENT", "E_WORKSHOP_RANGE_EXCEEDS_SUPPLIER",
    "E_EXAMPLE_CANNOT_BE_VALIDATED", "E_PROVENANCE", "E_INVALID_ANGLE", "E_NO_MEASURING_CONVENTION",
    "E_INCOMPLETE_GLASS", "E_OUT_OF_BOUNDS", "E_DEPENDENCY_FAILED", "E_TEST_FIXTURE_NOT_LOADABLE",
    "E_SNAPSHOT_HASH_MISMATCH", "E_CANCELLED", "E_DRAWING_INPUT_UNKNOWN", "E_DRAWING_LEAF_INVALID",
    "E_DRAWING_LEAF_COUNT", "W_CONDITION_CONSTANT_UNVERIFIED", "W_NOT_APPLICABLE_IN_WORKSHOP_RANGE",
    "W_GAP_CHECK_UNVERIFIED", "W_SAMPLING_FALLBACK", "W_BOUND_REACHABLE", "W_NAME_MISSING")

namespace {

// Adding a code after W_NAME_MISSING without raising `diagnostic_code_count` fails here; the next
// check catches a missing name, which `enum_name` would otherwise quietly map to the first name.
static_assert(static_cast<std::size_t>(DiagnosticCode::W_NAME_MISSING) + 1 ==
              diagnostic_code_count);
static_assert(enum_names<DiagnosticCode>().size() == diagnostic_code_count);

} // namespace

std::string_view code_name(DiagnosticCode code) { return enum_name(code); }

std::optional<DiagnosticCode> code_from_name(std::string_view name) {
  return enum_from_name<DiagnosticCode>(name);
}

// Compares names, not indices: E_REQUIRED (index 38) orders before E_UNKNOWN_VARIABLE (index 19).
std::strong_ordering operator<=>(DiagnosticCode a, DiagnosticCode b) {
  return code_name(a) <=> code_name(b);
}

// A new warning code must be named with the W_ prefix, or it counts as an error and blocks
// validation.
bool is_warning(DiagnosticCode code) { return code_name(code).starts_with("W_"); }

Diagnostic make_diagnostic(DiagnosticCode code, std::string path) {
  Diagnostic d;
  d.code = code;
  d.path = std::move(path);
  return d;
}

// `insert_or_assign` keeps one value per key, so a repeated key overwrites the earlier value. The
// diagnostic is taken by value so that chained calls can move it through.
Diagnostic with_detail(Diagnostic diagnostic, std::string_view key, std::string_view value) {
  diagnostic.details.insert_or_assign(std::string(key), std::string(value));
  return diagnostic;
}

bool is_blocking(const Diagnostic &diagnostic) {
  // The "acknowledged" detail counts whatever its value, even an empty text; a warning never
  // blocks.
  return !is_warning(diagnostic.code) && !diagnostic.details.contains("acknowledged");
}

// Only path and code take part, not span or details, so two findings that differ only there
// compare equal and `stable_sort` keeps their input order.
bool diagnostic_less(const Diagnostic &a, const Diagnostic &b) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values, so this is plain byte order.
  if (const int c = a.path.compare(b.path); c != 0) {
    return c < 0;
  }
  return a.code < b.code; // by name
}

void sort_diagnostics(std::vector<Diagnostic> &list) {
  std::stable_sort(list.begin(), list.end(), diagnostic_less);
}

// With code E_ARITY, path "p", span {0,3} and details a=1, b=2, this gives "E_ARITY at p [0,3)
// {a=1, b=2}". An empty path, a missing span or empty details drop their part.
std::string to_debug_text(const Diagnostic &diagnostic) {
  std::ostringstream out;
  out << code_name(diagnostic.code);
  if (!diagnostic.path.empty()) {
    out << " at " << diagnostic.path;
  }
  if (diagnostic.span) {
    out << " [" << diagnostic.span->start << "," << diagnostic.span->end << ")";
  }
  if (!diagnostic.details.empty()) {
    out << " {";
    bool first = true;
    for (const auto &[key, value] : diagnostic.details) {
      out << (first ? "" : ", ") << key << "=" << value;
      first = false;
    }
    out << "}";
  }
  return out.str();
}

// Lets test assertions print codes and findings by name instead of as raw numbers.
std::ostream &operator<<(std::ostream &out, DiagnosticCode code) { return out << code_name(code); }

std::ostream &operator<<(std::ostream &out, const Diagnostic &diagnostic) {
  return out << to_debug_text(diagnostic);
}

} // namespace tobrek::core
