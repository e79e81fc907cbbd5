// The schematic front view of a catalogue construction: the frame at the
// construction's width and height in whole micrometres, split into its
// leaves side by side, each with its kind, hinge side and opening side.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/system.hpp"
#include "lines/records.hpp"

namespace tobrek::app::lines {

using InputTexts = std::map<std::string, std::string>;

// The input's length rounded to micrometres (halves away from zero) and its
// exact millimetre text; nothing when absent, unreadable, negative or beyond
// the 32-bit micrometre range.
std::optional<std::pair<std::uint32_t, std::string>> drawing_dimension(const InputTexts &inputs,
                                                                       const std::string &name);

// Nothing without a typology, a descriptor, leaves or readable dimensions.
std::optional<DrawingView> build_drawing(const core::catalog::Typology *typology,
                                         const InputTexts &inputs,
                                         const std::optional<std::string> &handing);

} // namespace tobrek::app::lines
