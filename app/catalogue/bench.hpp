// Running one worked example: the construction is calculated against the
// system's draft, a published revision or the example, and every computed
// output is compared exactly with what the case expects. Also the rule
// trace of one computed output, so the user sees why a value came out.
// Reads the workspace and writes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "calc/compiled.hpp"
#include "calc/line.hpp"
#include "calc/rounding.hpp"
#include "catalogue/test_cases.hpp"
#include "records/answer.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "json/value.hpp"

namespace tobrek::app::catalogue {

enum class OutputStatus : std::uint8_t { pass, fail, not_checked };
TOBREK_ENUM_NAMES(OutputStatus, "pass", "fail", "not_checked")

// One output of the run: a computed one, or an expected one nothing
// computed.
struct OutputRow {
  std::string role;
  core::catalog::OutputKind kind = core::catalog::OutputKind::cut_length;
  std::optional<core::catalog::GlassPosition> position;
  std::string key; // role:kind, and :width or :height for a glass side
  OutputStatus status = OutputStatus::not_checked;
  std::optional<std::string> expected;
  std::optional<std::string> computed;
  std::optional<std::string> difference;    // computed - expected, on a value mismatch
  std::optional<std::string> expected_ends; // "start/end"
  std::optional<std::string> computed_ends;
  bool operator==(const OutputRow &) const = default;
};
template <class W> void write_json(W &w, const OutputRow &row);

struct BenchRun {
  std::int64_t test_case = 0;
  std::uint64_t revision = 0;
  bool draft = false;
  std::vector<records::IssueView> issues;
  std::vector<OutputRow> outputs;
  bool passed = false; // no issue and no failed output
  bool operator==(const BenchRun &) const = default;
};
// {case, revision, draft, issues, outputs, passed}.
template <class W> void write_json(W &w, const BenchRun &run);

// What a run uses of the workspace thread, for one request.
struct BenchContext {
  store::Connection &conn;
  const core::catalog::System &example;
  const core::calc::WorkshopPolicies &rounding;
  const core::CancelFlag &cancel;
};

// The case's inputs read for its typology and the line calculated, or the
// findings that stop it.
std::expected<core::calc::LineResult, std::vector<core::Diagnostic>>
calculate_test_case(const core::calc::ValidatedSystem &system, const TestCaseRow &row,
                    const core::calc::WorkshopPolicies &rounding, const core::CancelFlag &cancel);

// Calculates the case on `system` and compares. E_CANCELLED, or the plain
// error of a stored expected text that no longer reads.
std::expected<BenchRun, store::AppError>
run_test_cases(const core::calc::ValidatedSystem &system, const TestCaseRow &row,
               const core::calc::WorkshopPolicies &rounding, const core::CancelFlag &cancel,
               std::uint64_t revision, bool draft);

// The case run on the working document (the draft, else the latest
// published revision) or on the published revision `revision`, narrowed to
// the case's typology.
std::expected<BenchRun, store::AppError> run_test(const BenchContext &ctx, std::string_view system,
                                                  std::int64_t test_case,
                                                  std::optional<std::uint64_t> revision);

// The rule trace of the computed output `output` of the case.
std::expected<core::json::Value, store::AppError>
trace_test(const BenchContext &ctx, std::string_view system, std::int64_t test_case,
           std::optional<std::uint64_t> revision, std::string_view output);

} // namespace tobrek::app::catalogue
