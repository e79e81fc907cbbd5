// One finding of the formula language, catalogue validation or line
// calculation: a code, where it was found and named detail texts. The core
// keeps no message words; the page translates a finding by its code name.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::core {

// Byte offsets into a formula text: start of the place, end just past it.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const Span &, const Span &) = default;
};

// The order is fixed (stored documents and the page rely on the names, tests
// on the indices); errors first, then warnings.
enum class DiagnosticCode : std::uint8_t {
  E_INVALID_CHARACTER,
  E_FORMULA_TOO_LONG,
  E_TOO_MANY_TOKENS,
  E_TOO_COMPLEX,
  E_TOO_DEEP,
  E_IDENT_TOO_LONG,
  E_LITERAL_TOO_LONG,
  E_INVALID_SUFFIX,
  E_RESERVED_WORD,
  E_CONFUSABLE_NAME,
  E_UNKNOWN_FUNCTION,
  E_ARITY,
  E_SYNTAX,
  E_DIMENSION,
  E_UNIT_REQUIRED,
  E_OUTPUT_KIND_DIM,
  E_LITERAL_ONLY_COMPARISON,
  E_VALUE_TOO_COMPLEX,
  E_DIVISION_BY_ZERO,
  E_UNKNOWN_VARIABLE,
  E_VARIABLE_NOT_IN_SCOPE,
  E_DEPENDENCY_CYCLE,
  E_DEPENDENCY_TOO_DEEP,
  E_CATALOGUE_TOO_LARGE,
  E_TOO_MANY_ITEMS,
  E_STRUCTURE,
  E_UNIT_DIM_MISMATCH,
  E_INVALID_INCREMENT,
  E_COUNT_NOT_INTEGER,
  E_NON_POSITIVE_OUTPUT,
  E_ROUNDS_TO_ZERO,
  E_OUT_OF_RANGE,
  E_SUB_NANOMETRE,
  E_NO_ROUNDING_POLICY,
  E_MISSING_QUANTITY_RULE,
  E_FIELD_NOT_APPLICABLE,
  E_DUPLICATE_ID,
  E_UNKNOWN_REFERENCE,
  E_REQUIRED,
  E_RULE_CONFLICT,
  E_RULE_GAP,
  E_RULE_OVERLAP_AT_POINT,
  E_CONDITION_CONSTANT,
  E_STALE_ACKNOWLEDGEMENT,
  E_WORKSHOP_RANGE_EXCEEDS_SUPPLIER,
  E_EXAMPLE_CANNOT_BE_VALIDATED,
  E_PROVENANCE,
  E_INVALID_ANGLE,
  E_NO_MEASURING_CONVENTION,
  E_INCOMPLETE_GLASS,
  E_OUT_OF_BOUNDS,
  E_DEPENDENCY_FAILED,
  E_TEST_FIXTURE_NOT_LOADABLE,
  E_SNAPSHOT_HASH_MISMATCH,
  E_CANCELLED,
  E_DRAWING_INPUT_UNKNOWN,
  E_DRAWING_LEAF_INVALID,
  E_DRAWING_LEAF_COUNT,
  W_CONDITION_CONSTANT_UNVERIFIED,
  W_NOT_APPLICABLE_IN_WORKSHOP_RANGE,
  W_GAP_CHECK_UNVERIFIED,
  W_SAMPLING_FALLBACK,
  W_BOUND_REACHABLE,
  W_NAME_MISSING,
};

inline constexpr std::size_t diagnostic_code_count = 64;

// Codes order by their names (byte order), never by their position, so any
// sorted list or map of codes reads alphabetically.
std::strong_ordering operator<=>(DiagnosticCode a, DiagnosticCode b);
inline bool operator<(DiagnosticCode a, DiagnosticCode b) { return (a <=> b) < 0; }
inline bool operator>(DiagnosticCode a, DiagnosticCode b) { return (a <=> b) > 0; }
inline bool operator<=(DiagnosticCode a, DiagnosticCode b) { return (a <=> b) <= 0; }
inline bool operator>=(DiagnosticCode a, DiagnosticCode b) { return (a <=> b) >= 0; }

// The code's name, e.g. "E_RULE_GAP"; never empty.
std::string_view code_name(DiagnosticCode code);
// The code of a name, or none for a text that names no code (exact match).
std::optional<DiagnosticCode> code_from_name(std::string_view name);
// True exactly for the codes whose name begins with "W_".
bool is_warning(DiagnosticCode code);

struct Diagnostic {
  DiagnosticCode code = DiagnosticCode::E_STRUCTURE;
  // Location in the catalogue document or the calculation's inputs, e.g.
  // "typologies[2].rules[0].formula"; empty when the emitter leaves it to
  // its caller.
  std::string path;
  // Set only for findings about a place inside the formula at `path`.
  std::optional<Span> span;
  // Ordered by key bytes, one value per key.
  std::map<std::string, std::string> details;

  friend bool operator==(const Diagnostic &, const Diagnostic &) = default;
};

// A new finding: no span, no details.
Diagnostic make_diagnostic(DiagnosticCode code, std::string path = {});

// Stores (or replaces) one detail and hands the diagnostic back, so calls
// chain: with_detail(with_detail(make_diagnostic(c), "name", n), "max", "48").
Diagnostic with_detail(Diagnostic diagnostic, std::string_view key, std::string_view value);

// An error that no acknowledgement covers; validation fails on these.
bool is_blocking(const Diagnostic &diagnostic);

// The one order of finding lists: path bytes, then code name bytes (never the
// code's index), stable for equal keys.
bool diagnostic_less(const Diagnostic &a, const Diagnostic &b);
void sort_diagnostics(std::vector<Diagnostic> &list);

// Readable one-line form for logs and test failures:
// CODE at path [start,end) {key=value, ...}
std::string to_debug_text(const Diagnostic &diagnostic);
std::ostream &operator<<(std::ostream &out, DiagnosticCode code);
std::ostream &operator<<(std::ostream &out, const Diagnostic &diagnostic);

} // namespace tobrek::core
