// The test bench's worked examples: per catalogue system, a typology, the
// input values of one construction and the outputs the supplier's document
// gives for them. Stored in `catalogue_tests`, tied to the system id (not a
// revision), checked against the system's current typologies when saved.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/cancel.hpp"
#include "base/diagnostic.hpp"
#include "calc/compiled.hpp"
#include "catalogue/revisions.hpp"
#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"
#include "records/arguments.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

using records::Expected;
using records::TestCaseInput;

// One stored case as read; the time stamps are never read back.
struct TestCaseRow {
  std::int64_t id = 0;
  std::string system_id;
  std::string typology_id;
  std::string name;
  std::string inputs;   // stored JSON object of texts
  std::string expected; // stored JSON array of expected outputs
  std::string source_document;
  std::string source_page;
  std::optional<std::string> note;
  bool operator==(const TestCaseRow &) const = default;
};

// One listed case.
struct TestCaseView {
  std::int64_t id = 0;
  std::string system;
  std::string typology;
  std::string name;
  std::map<std::string, std::string> inputs;
  std::vector<Expected> expected;
  std::string source_document;
  std::string source_page;
  std::optional<std::string> note;
  bool operator==(const TestCaseView &) const = default;
};
// {id, system, typology, name, inputs, expected, sourceDocument,
// sourcePage, note}; each expected output as it is stored.
template <class W> void write_json(W &w, const TestCaseView &view);

// The first typology of that id, byte for byte, or null.
const core::catalog::Typology *find_typology(const core::catalog::System &system,
                                             std::string_view id);

// ---- Value readers (on texts already trimmed). ----

// A length input above zero, or a whole count (zero allowed); the reader's
// finding, E_COUNT_NOT_INTEGER for a count that is not whole.
std::expected<core::numbers::Quantity, core::Diagnostic>
read_input_value(core::catalog::InputDim dim, std::string_view text);
// A count of one to nine ASCII digits, or a length above zero in
// nanometres; none when the text does not read for the kind.
std::optional<core::numbers::Rational> read_expected_value(core::catalog::OutputKind kind,
                                                           std::string_view text);
// Degrees as a plain unsigned decimal; none when it does not read.
std::optional<core::numbers::Rational> read_end_angle(std::string_view text);

// ---- Stored texts. ----

std::string inputs_to_stored(const std::map<std::string, std::string> &inputs);
// Compact, "position" null when absent, "ends" only when present.
std::string expected_to_stored(const std::vector<Expected> &expected);
// The stored inputs object back, or the reader's message.
std::expected<std::map<std::string, std::string>, std::string>
read_stored_inputs(std::string_view text);
// The stored expected list back by the rules of the argument record, or
// the reader's message.
std::expected<std::vector<Expected>, std::string> read_expected_list(std::string_view text);

// ---- Rows. ----

// The case of `system`, or E_NOT_FOUND {id} when it is unknown or belongs
// to another system.
std::expected<TestCaseRow, store::AppError> load_test_row(store::Connection &conn,
                                                          std::string_view system, std::int64_t id);
// Every case of the system, by id.
std::expected<std::vector<TestCaseRow>, store::AppError> load_system_tests(store::Connection &conn,
                                                                           std::string_view system);

// ---- Handlers. ----

// Every case of the system by id; an unknown system has none. A stored
// text that no longer reads fails the whole list.
std::expected<std::vector<TestCaseView>, store::AppError> list_tests(store::Connection &conn,
                                                                     std::string_view system);

// Inserts (no id) or replaces a case after checking it against the
// system's working document; the case id.
std::expected<std::int64_t, store::AppError>
save_test(store::Connection &conn, const store::Clock &clock, const core::catalog::System &example,
          std::string_view system, std::optional<std::int64_t> id, const TestCaseInput &input);

std::expected<void, store::AppError> delete_test(store::Connection &conn, std::string_view system,
                                                 std::int64_t id);

// ---- What the run shares. ----

// The findings of a case that cannot run, or the one-typology copy of the
// system validated for it.
using PreparedCase = std::variant<core::calc::ValidatedSystem, std::vector<core::Diagnostic>>;

// The system narrowed to the case's typology and validated: an unknown
// typology is one E_UNKNOWN_REFERENCE finding {typology}; a refusal gives
// the blocking findings; E_CANCELLED when validation was cancelled.
std::expected<PreparedCase, store::AppError> prepare_case_system(const WorkingSystem &working,
                                                                 std::string_view typology_id,
                                                                 const core::CancelFlag &cancel);

// E_CANCELLED when any finding is E_CANCELLED, else E_NOT_FOUND {id: key}.
store::AppError output_not_found_error(std::string_view key,
                                       const std::vector<core::Diagnostic> &findings);

// E_NOT_FOUND {id: text}.
store::AppError not_found_error(std::string_view text);

} // namespace tobrek::app::catalogue
