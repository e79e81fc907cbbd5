// The semantic hash names what a catalogue computes, apart from how its texts
// are written and documented: quantities become exact values, formulas their
// canonical text, derived values their value, and display names, sources,
// status, revision, drawings and acknowledgements are left out. Computed only
// for catalogues that passed validation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/resolved.hpp"
#include "catalog/system.hpp"
#include "json/value.hpp"

namespace tobrek::core::catalog {

// Version of the semantic form's rules (recorded in calculation stamps).
inline constexpr std::uint32_t kSemanticCanonVersion = 1;

// The canonical JSON text that is hashed.
std::string semantic_form_text(const System &system, const ResolvedCatalogue &resolved);
// The semantic hash: 64 lowercase hexadecimal digits. Never fails; a text
// that does not read as expected keeps its authored form.
std::string semantic_form(const System &system, const ResolvedCatalogue &resolved);

// The exact text of the value when `text` reads as a length (zero and
// negative admitted), otherwise the text unchanged.
std::string normalize_length_text(std::string_view text);

// Removes, at every depth, the members without meaning for the calculation;
// "name" stays only in objects held under "inputs" or "outputs".
void strip_non_semantic(json::Value &value, std::string_view holder);

} // namespace tobrek::core::catalog
