/*
 * Checks each typology's drawing descriptor against that typology's own inputs and the rules for
 * each leaf kind, appending diagnostics in typology order. Typologies without a drawing are
 * skipped. For the rest, width and then height must name a length input, and the leaf count must
 * lie in 1..max_drawing_leaves. Only when the count is valid are each leaf's hinge and opens
 * checked.
 */
#include "validate/drawing_checks.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tobrek::core::validate {
namespace {

bool names_length_input(const catalog::Typology &typology, const std::string &name) {
  // Any input with the name and a length dimension matches, so another input of the same name with
  // a different dimension does not prevent a match.
  return std::any_of(typology.inputs.begin(), typology.inputs.end(), [&](const catalog::Input &in) {
    return in.dim == catalog::InputDim::length && in.name == name;
  });
}

void check_leaf(std::vector<Diagnostic> &out, const catalog::Leaf &leaf, const std::string &path) {
  // Hinge belongs exactly to casement and door leaves, opens exactly to sliding ones. Other kinds
  // must carry neither, and each mismatch is reported separately.
  const bool wants_hinge =
      leaf.kind == catalog::LeafKind::casement || leaf.kind == catalog::LeafKind::door;
  const bool wants_opens = leaf.kind == catalog::LeafKind::sliding;
  if (leaf.hinge.has_value() != wants_hinge) {
    out.push_back(make_diagnostic(DiagnosticCode::E_DRAWING_LEAF_INVALID, path + ".hinge"));
  }
  if (leaf.opens.has_value() != wants_opens) {
    out.push_back(make_diagnostic(DiagnosticCode::E_DRAWING_LEAF_INVALID, path + ".opens"));
  }
}

} // namespace

void check_drawings(std::vector<Diagnostic> &out, const catalog::System &system) {
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    if (!typology.drawing) {
      continue;
    }
    const catalog::DrawingDescriptor &drawing = *typology.drawing;
    const std::string base = fmt::format("typologies[{}].drawing", t);
    // Width and height are checked independently, so both can be reported for one drawing.
    if (!names_length_input(typology, drawing.width_input)) {
      out.push_back(with_detail(
          make_diagnostic(DiagnosticCode::E_DRAWING_INPUT_UNKNOWN, base + ".width_input"), "name",
          drawing.width_input));
    }
    if (!names_length_input(typology, drawing.height_input)) {
      out.push_back(with_detail(
          make_diagnostic(DiagnosticCode::E_DRAWING_INPUT_UNKNOWN, base + ".height_input"), "name",
          drawing.height_input));
    }
    if (drawing.leaves.empty() || drawing.leaves.size() > max_drawing_leaves) {
      out.push_back(
          with_detail(make_diagnostic(DiagnosticCode::E_DRAWING_LEAF_COUNT, base + ".leaves"),
                      "max", std::to_string(max_drawing_leaves)));
      // A wrong count skips the per-leaf checks, so nine malformed leaves yield only the count
      // diagnostic.
      continue;
    }
    for (std::size_t l = 0; l < drawing.leaves.size(); ++l) {
      check_leaf(out, drawing.leaves[l], fmt::format("{}.leaves[{}]", base, l));
    }
  }
}

} // namespace tobrek::core::validate
