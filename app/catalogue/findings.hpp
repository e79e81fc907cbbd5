// What every catalogue tool shares about findings: which ones block, the
// "codes" summary of a list, and the reading plus validation of a stored
// catalogue document.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "base/diagnostic.hpp"
#include "calc/compiled.hpp"
#include "catalog/system.hpp"
#include "store/error.hpp"

namespace tobrek::app::catalogue {

using core::Diagnostic;

// Copies of the errors no acknowledgement covers, in order.
std::vector<Diagnostic> blocking_diagnostics(const std::vector<Diagnostic> &diagnostics);

// Whether a cancellation stopped what gave these findings.
bool has_cancelled(const std::vector<Diagnostic> &diagnostics);

// The code names in order, consecutive repeats dropped, joined by ", ".
std::string join_diagnostic_codes(const std::vector<Diagnostic> &diagnostics);

// The strict reader; a refused text is E_INTERNAL {codes}.
std::expected<core::catalog::System, store::AppError> parse_stored_system(std::string_view json);

// The strict reader on an edited draft text; a refused text is
// E_DRAFT_INVALID {path, codes}, `path` naming the place of the change.
std::expected<core::catalog::System, store::AppError> parse_draft_text(std::string_view text,
                                                                       std::string_view path);

// Read and validate. A refusal holds the reader's findings, or exactly one
// E_CANCELLED when validation was cancelled, or the blocking findings.
std::expected<core::calc::ValidatedSystem, std::vector<Diagnostic>>
parse_and_validate_system(std::string_view json, const core::CancelFlag &cancel);

} // namespace tobrek::app::catalogue
