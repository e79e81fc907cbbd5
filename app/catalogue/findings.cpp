/*
 * Turns the findings of the catalogue reader and validator into what catalogue tools use: the
 * blocking subset, a cancellation test and a comma-joined summary of code names.
 * parse_stored_system and parse_draft_text put a reader refusal into an AppError that carries that
 * summary under "codes". parse_and_validate_system instead keeps raw diagnostics and filters a
 * failed validation through has_cancelled and blocking_diagnostics.
 */
#include "catalogue/findings.hpp"

#include <algorithm>

#include "catalog/reader.hpp"
#include "store/try.hpp"
#include "validate/validate_system.hpp"

namespace tobrek::app::catalogue {

using core::DiagnosticCode;

std::vector<Diagnostic> blocking_diagnostics(const std::vector<Diagnostic> &diagnostics) {
  std::vector<Diagnostic> out;
  std::copy_if(diagnostics.begin(), diagnostics.end(), std::back_inserter(out), core::is_blocking);
  return out;
}

bool has_cancelled(const std::vector<Diagnostic> &diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic &d) { return d.code == DiagnosticCode::E_CANCELLED; });
}

std::string join_diagnostic_codes(const std::vector<Diagnostic> &diagnostics) {
  std::string out;
  std::string_view last;
  // Only adjacent repeats are skipped, because `last` holds just the previous name. For example,
  // codes A, A, B, A give "A, B, A".
  for (const auto &diagnostic : diagnostics) {
    std::string_view name = core::code_name(diagnostic.code);
    if (name == last)
      continue;
    if (!out.empty())
      out += ", ";
    out += name;
    last = name;
  }
  return out;
}

std::expected<core::catalog::System, store::AppError> parse_stored_system(std::string_view json) {
  auto system = core::catalog::system_from_json(json);
  if (!system) {
    return std::unexpected(store::error_with_value(store::internal_error(), "codes",
                                                   join_diagnostic_codes(system.error())));
  }
  return std::move(*system);
}

std::expected<core::catalog::System, store::AppError> parse_draft_text(std::string_view text,
                                                                       std::string_view path) {
  auto system = core::catalog::system_from_json(text);
  if (!system) {
    auto error = store::error_with_param(store::coded_error(store::ErrorCode::E_DRAFT_INVALID),
                                         "path", path);
    return std::unexpected(
        store::error_with_value(std::move(error), "codes", join_diagnostic_codes(system.error())));
  }
  return std::move(*system);
}

std::expected<core::calc::ValidatedSystem, std::vector<Diagnostic>>
parse_and_validate_system(std::string_view json, const core::CancelFlag &cancel) {
  auto system = core::catalog::system_from_json(json);
  // A reader refusal returns the reader's own findings unfiltered, before validation or any
  // cancellation check runs.
  TOBREK_TRY(system);
  auto validated = core::validate::validate_system(std::move(*system), cancel);
  if (validated)
    return std::move(*validated);
  const auto &findings = validated.error().diagnostics;
  // Cancellation takes precedence over every other finding. Any E_CANCELLED collapses the list to
  // a single fresh E_CANCELLED, which publish_system recognises by its size and code.
  if (has_cancelled(findings))
    return std::unexpected(
        std::vector<Diagnostic>{core::make_diagnostic(DiagnosticCode::E_CANCELLED)});
  // Non-blocking findings are dropped, so a refusal lists only what stops the system.
  return std::unexpected(blocking_diagnostics(findings));
}

} // namespace tobrek::app::catalogue
