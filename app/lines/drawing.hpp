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

namespace tobrek::app::lines {

enum class Side : std::uint8_t { left, right };

struct LeafView {
  std::uint32_t x_um = 0;
  std::uint32_t width_um = 0;
  core::catalog::LeafKind kind = core::catalog::LeafKind::fixed;
  std::optional<Side> hinge;
  std::optional<Side> opens;
  bool operator==(const LeafView &) const = default;
};

struct DrawingView {
  std::uint32_t width_um = 0;
  std::uint32_t height_um = 0;
  std::string width_label; // exact millimetre text, no unit
  std::string height_label;
  std::vector<LeafView> leaves;
  bool handed_missing = false;
  std::string accessible_label_key = "drawing.label";
  std::map<std::string, std::string> accessible_params;
  bool operator==(const DrawingView &) const = default;
};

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
