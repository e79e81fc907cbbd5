// The canonical text of a checked formula: one text for every way of writing
// the same formula (blanks, redundant parentheses, units, the sides of a
// comparison). Catalogue hashes are computed over it, so every character of
// the output is fixed.
#pragma once

#include "rules/check.hpp"

namespace tobrek::core::rules {

// The text of the subtree at `node` (0: the whole formula). Never contains a
// blank.
std::string canonical_text(const TypedFormula &formula, std::uint32_t node = 0);

// True when the node or any node below it is a variable.
bool contains_variable(const TypedFormula &formula, std::uint32_t node = 0);

} // namespace tobrek::core::rules
