// The validated mark of a supplier system: granted on request when its
// latest published revision validates in full, cites only documents, and
// every typology has a sourced worked example that passes on it. The mark
// is a digest of the revision's content hash, the system's test cases and
// the workshop rounding; it holds only while those three stay as they were,
// and is recomputed whenever the status is asked.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "calc/rounding.hpp"
#include "catalogue/revisions.hpp"
#include "catalogue/test_cases.hpp"
#include "records/arguments.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "json/value.hpp"

namespace tobrek::app::catalogue {

enum class ValidationState : std::uint8_t { example, validated, unvalidated };
TOBREK_ENUM_NAMES(ValidationState, "example", "validated", "unvalidated")

struct ValidationStatus {
  std::string system;
  ValidationState state = ValidationState::unvalidated;
  std::optional<std::int64_t> revision; // the latest published revision
  bool operator==(const ValidationStatus &) const = default;
};
// {system, state, revision}.
template <class W> void write_json(W &w, const ValidationStatus &status);

// What the mark uses of the workspace thread, for one request.
struct MarkContext {
  store::Connection &conn;
  const store::Clock &clock;
  const core::catalog::System &example;
  const core::calc::WorkshopPolicies &rounding;
  // The same rounding as the page reads it, in the workspace's order.
  const std::vector<records::RoundingSetting> &rounding_settings;
};

// A case as the digest holds it: its stored texts read back and embedded as
// values, without ids or time stamps; the reader's message when a stored
// text does not read.
std::expected<core::json::Value, std::string> test_case_to_value(const TestCaseRow &row);

// The three parts joined by line feeds: the row's content hash, the
// canonical case list and the canonical rounding list.
std::expected<std::string, store::AppError>
validated_digest_text(store::Connection &conn, const CatalogueRevisionRow &row,
                      const std::vector<records::RoundingSetting> &rounding_settings);
// SHA-256 of that text in lowercase hexadecimal.
std::expected<std::string, store::AppError>
validated_digest(store::Connection &conn, const CatalogueRevisionRow &row,
                 const std::vector<records::RoundingSetting> &rounding_settings);

// "example" for the example; "unvalidated" without a published revision
// (an unknown system included); else "validated" exactly when the stored
// digest equals the one computed now. Writes nothing.
std::expected<ValidationStatus, store::AppError> validation_status(const MarkContext &ctx,
                                                                   std::string_view system);

// Checks every condition of the mark on the latest published revision and
// stores its digest when all are met: E_NOT_VALIDATABLE {conditions,
// typologies, cases} lists every unmet one and writes nothing.
std::expected<ValidationStatus, store::AppError>
mark_validated(const MarkContext &ctx, std::string_view system, const core::CancelFlag &cancel);

} // namespace tobrek::app::catalogue
