// The records of a self-test run: one per step, in the order the steps ran,
// the run's overall outcome, and the result file written from them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/error.hpp"
#include "json/reader.hpp"

namespace tobrek::app::selftest {

using store::AppError;

// A step's outcome: its success detail, or the error that stopped it.
using StepOutcome = std::expected<std::string, AppError>;

struct StepRecord {
  std::string step;
  bool ok = false;
  std::string detail; // the success detail, or the error's display text
  bool operator==(const StepRecord &) const = default;
};

struct RunRecords {
  bool ok = true; // every recorded step passed
  std::vector<StepRecord> steps;
};

// Appends the step's record; a failure makes the run fail.
void record_selftest_step(RunRecords &run, std::string_view step, const StepOutcome &outcome);

// The result file's text: an array of {"detail", "ok", "step"} indented by
// two spaces, no line feed at the end; nothing when a text is not UTF-8
// (a file that cannot be read back must not pass for a result).
std::optional<std::string> result_file_text(const std::vector<StepRecord> &steps);

// Writes "selftest.json" in `folder`; false when it could not be written.
bool write_result_file(const std::filesystem::path &folder, const std::vector<StepRecord> &steps);

// The exit code of a run: 0 only when every step passed and the file was
// written.
int selftest_exit_code(bool all_passed, bool file_written);

AppError other_error(std::string_view text);

// A reader's fault as Other, with its position when it has one.
template <class T>
std::expected<T, AppError> json_error_to_app_error(core::json::JsonResult<T> result) {
  if (!result)
    return std::unexpected(other_error(result.error().message()));
  return std::move(*result);
}

// The whole file; an Io error when it cannot be opened or read.
std::expected<std::string, AppError> read_file_bytes(const std::filesystem::path &path);

// The debug form of an optional text: None, or Some("...") with quotes and
// backslashes escaped.
std::string optional_debug(const std::optional<std::string> &text);

} // namespace tobrek::app::selftest
