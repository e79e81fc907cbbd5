// Reading a catalogue document: the one road from the bytes of a document to
// a `System`. Strict on purpose: it accepts what the writers produce and
// refuses everything else with exactly one finding.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "json/reader.hpp"

namespace tobrek::core::catalog {

// Largest document, counted on the input bytes (byte order mark included).
inline constexpr std::size_t kMaxDocumentBytes = 6'291'456;

// Checks, in this order, stopping at the first fault: size
// (E_CATALOGUE_TOO_LARGE, detail "max"), a leading byte order mark (dropped),
// UTF-8, the strict JSON pass (no fractions or exponents, no duplicate keys,
// at most 127 levels, nothing but whitespace after the value), the typed pass
// (record shapes; records given as arrays and enumerations given as objects
// are refused), schema version 1, and an origin other than "test_fixture"
// (E_TEST_FIXTURE_NOT_LOADABLE). A refused document gives a list holding
// exactly one diagnostic, without span, with at most one detail.
std::expected<System, std::vector<Diagnostic>> system_from_json(std::string_view bytes);

// A reader fault as the one E_STRUCTURE finding: location "{line}:{column}",
// detail "message" = "{description} at line {line} column {column}" (or
// "0:0" and the description alone when the fault has no position).
std::vector<Diagnostic> diagnostic_from_json_error(const json::JsonError &error);

} // namespace tobrek::core::catalog
