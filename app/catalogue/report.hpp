// The validation report of a system's working document (its draft, else its
// latest published revision, else the example): every finding split into
// errors and warnings, each with the editor place where it can be fixed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "records/answer.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

// Where the editor shows a finding.
struct Location {
  std::string tab; // general, constants, profiles, accessories or typologies
  std::optional<std::string> typology;
  std::string section;
  std::optional<std::uint64_t> row;
  std::optional<std::string> column;
  bool operator==(const Location &) const = default;
};

struct ValidationFinding {
  records::IssueView issue;
  std::string path;
  std::optional<core::Span> span;
  Location location;
  bool operator==(const ValidationFinding &) const = default;
};

struct ValidationReport {
  std::string system;
  std::uint64_t revision = 0;
  bool draft = false;
  bool ok = false;
  std::vector<ValidationFinding> errors;
  std::vector<ValidationFinding> warnings;
  bool operator==(const ValidationReport &) const = default;
};
template <class W> void write_json(W &w, const ValidationReport &report);

// The editor place of a validator path such as typologies[2].rules[0].formula;
// a path that does not read gives tab "general", section "system".
Location locate_path(std::string_view path, const std::vector<core::catalog::Typology> &typologies);

// The finding with its place; its params rewritten for the located typology.
ValidationFinding locate_diagnostic(const core::Diagnostic &diagnostic,
                                    const std::vector<core::catalog::Typology> &typologies);

// E_NOT_FOUND {id}, E_INTERNAL {codes}, E_CANCELLED or a database error; a
// document with errors is a report with `ok` false.
std::expected<ValidationReport, store::AppError>
validate_catalogue(store::Connection &conn, const core::catalog::System &example,
                   std::string_view system_id, const core::CancelFlag &cancel);

} // namespace tobrek::app::catalogue
