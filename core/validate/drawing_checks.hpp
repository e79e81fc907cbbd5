// Checks of the drawing descriptors of a system's typologies: the width and
// height name length inputs, and one to eight leaves each carry exactly the
// attributes their kind needs.
#pragma once

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"

#include <vector>

namespace tobrek::core::validate {

inline constexpr std::size_t max_drawing_leaves = 8;

// Appends the findings of every typology's drawing, in document order.
void check_drawings(std::vector<Diagnostic> &out, const catalog::System &system);

} // namespace tobrek::core::validate
