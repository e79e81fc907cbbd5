// Checks on the names that formulas use (constants, derived values, inputs,
// named role outputs) and on the identifiers of catalogue items: well-formed,
// not a word of the formula language, not confusable, not repeated.
#pragma once

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::core::validate {

inline constexpr std::size_t max_identifier_length = 48;

// ASCII-lowercased name -> the name as first written. One map serves the
// constants and derived values; each typology checks against a copy.
using ValueNameMap = std::map<std::string, std::string>;

// One identifier of a list with the location it is reported at.
struct IdentifierAt {
  std::string id;
  std::string path;
};

// Appends at most one finding about the form of `name` (first failing test).
void check_identifier(std::vector<Diagnostic> &out, std::string_view name, std::string_view path);

// Appends a finding when `name` repeats or is confusable with a name of the
// map; otherwise records it.
void check_unique_name(std::vector<Diagnostic> &out, ValueNameMap &names, std::string_view name,
                       std::string_view path);

// One finding per identifier already seen earlier in the list (exact bytes).
void check_duplicate_ids(std::vector<Diagnostic> &out, const std::vector<IdentifierAt> &items);

// The identifier step of the static checks: the names of constants, derived
// values, inputs and named outputs, and the ids of every list, in the fixed
// order of the catalogue.
void check_system_identifiers(std::vector<Diagnostic> &out, const catalog::System &system);

// Warnings for typologies and roles without translated names, each typology
// before its roles. Run by the catalogue commands, not by validation.
std::vector<Diagnostic> check_names_present(const std::vector<catalog::Typology> &typologies);

} // namespace tobrek::core::validate
