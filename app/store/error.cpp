/*
 * Builds the AppError values the store layer returns. Coded errors are Issues that hold the text
 * of an ErrorCode or a core finding code, plus named string params. Every param helper here goes
 * through error_with_value. EntryError kinds map onto ErrorCode by position, so the two enums'
 * orders must stay aligned. fmt_app_error turns any kind into display text.
 */
#include "store/error.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace tobrek::app::store {

// Adding a code to the X-list without raising error_code_count stops the build here.
static_assert(core::enum_names<ErrorCode>().size() == error_code_count);

std::string_view error_code_str(ErrorCode code) { return core::enum_name(code); }

std::optional<ErrorCode> error_code_from_str(std::string_view text) {
  return core::enum_from_name<ErrorCode>(text);
}

ErrorCode entry_error_code(EntryError kind) {
  // Ambiguous (0) becomes position 4, E_ENTRY_AMBIGUOUS; TextTooLong (6) becomes 10,
  // E_TEXT_TOO_LONG.
  return static_cast<ErrorCode>(static_cast<std::size_t>(kind) + 4);
}

AppError coded_error(ErrorCode code) {
  return AppError{IssueError{std::string(error_code_str(code)), {}}};
}

AppError finding_error(core::DiagnosticCode code) {
  return AppError{IssueError{std::string(core::code_name(code)), {}}};
}

AppError cancelled_error() { return AppError{IssueError{std::string(cancelled_code), {}}}; }

bool has_code(const AppError &error, ErrorCode code) {
  const IssueError *issue = error.issue();
  // The match is on the code's text, so Issues built from finding codes or cancelled_code never
  // match any ErrorCode.
  return issue != nullptr && issue->code == error_code_str(code);
}

AppError error_with_value(AppError error, std::string_view name, std::string value) {
  if (auto *issue = std::get_if<IssueError>(&error.value)) {
    // A param already set under the same name is overwritten, not duplicated.
    issue->params.insert_or_assign(std::string(name), std::move(value));
  }
  return error;
}

AppError error_with_param(AppError error, std::string_view name, std::string_view value) {
  return error_with_value(std::move(error), name, std::string(value));
}

AppError field_error(ErrorCode code, std::string_view field) {
  return error_with_param(coded_error(code), "field", field);
}

AppError not_found_error(std::int64_t id) {
  return error_with_value(coded_error(ErrorCode::E_NOT_FOUND), "id", fmt::format("{}", id));
}

AppError internal_error() { return coded_error(ErrorCode::E_INTERNAL); }

AppError plan_corrupt_error(std::int64_t plan) {
  return error_with_value(coded_error(ErrorCode::E_PLAN_CORRUPT), "plan", fmt::format("{}", plan));
}

AppError entry_error(EntryError kind, std::string_view field) {
  return error_with_param(coded_error(entry_error_code(kind)), "field", field);
}

std::optional<AppError> check_text_length(std::string_view field, std::uint64_t length,
                                          std::uint64_t limit) {
  // A length equal to the limit passes.
  if (length <= limit)
    return std::nullopt;
  auto error = error_with_param(coded_error(ErrorCode::E_TEXT_TOO_LONG), "field", field);
  return error_with_value(std::move(error), "limit", fmt::format("{}", limit));
}

std::expected<std::optional<std::string>, EntryError>
trim_optional_text(std::optional<std::string_view> text, std::uint64_t limit) {
  // Absent text is read as empty, so it yields an empty optional rather than an error.
  std::string_view trimmed = core::trim_white_space(text.value_or(std::string_view{}));
  // The count is of scalar values, not bytes, and it is checked before the empty case.
  if (core::count_scalars(trimmed) > limit)
    return std::unexpected(EntryError::TextTooLong);
  if (trimmed.empty())
    return std::optional<std::string>{};
  return std::optional<std::string>{std::string(trimmed)};
}

std::string fmt_app_error(const AppError &error) {
  struct Visitor {
    std::string operator()(const DbError &e) const { return "database error: " + e.message; }
    std::string operator()(const IoError &e) const { return "io error: " + e.message; }
    std::string operator()(const OtherError &e) const { return e.message; }
    // An Issue yields only its bare code, without params.
    std::string operator()(const IssueError &e) const { return e.code; }
  };
  return std::visit(Visitor{}, error.value);
}

} // namespace tobrek::app::store
