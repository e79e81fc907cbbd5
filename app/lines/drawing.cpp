/*
 * Turns a catalogue typology's drawing descriptor and a construction's input texts into a
 * DrawingView. Width and height are each read as lengths, rounded to whole micrometres and kept as
 * exact millimetre text for the labels. The width is split evenly among the leaves, and the last
 * leaf takes the remainder. Each leaf's hinge and opening side come from the catalogue, and handed
 * hinges follow the row's handing. The accessible parameters name the typology, both sizes and,
 * only when a leaf is handed, the handing text.
 */
#include "lines/drawing.hpp"

#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"

namespace tobrek::app::lines {

namespace num = core::numbers;
namespace cat = core::catalog;

std::optional<std::pair<std::uint32_t, std::string>> drawing_dimension(const InputTexts &inputs,
                                                                       const std::string &name) {
  auto it = inputs.find(name);
  if (it == inputs.end())
    return std::nullopt;
  // Zero is a drawable size; only negative values are refused here.
  auto length = num::parse_quantity(it->second, num::Dim::length, true);
  if (!length || length->value.sign() < 0)
    return std::nullopt;
  // The parsed value is in nanometres, so dividing by 1000 gives micrometres. For 1200.0005 mm:
  // 1,200,000,500 nm is 1,200,000.5 µm, which rounds away from zero to 1,200,001.
  num::BigInt um = num::round_with_mode(length->value / num::Rational(1000),
                                        num::RoundingMode::half_away_from_zero);
  auto whole = um.to_int64();
  // The upper bound is the largest uint32, so the cast below cannot wrap.
  if (!whole || *whole < 0 || *whole > 4294967295LL)
    return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(*whole), num::nm_to_mm_text(length->value)};
}

std::optional<DrawingView> build_drawing(const cat::Typology *typology, const InputTexts &inputs,
                                         const std::optional<std::string> &handing) {
  if (typology == nullptr || !typology->drawing || typology->drawing->leaves.empty())
    return std::nullopt;
  const cat::DrawingDescriptor &d = *typology->drawing;
  auto w = drawing_dimension(inputs, d.width_input);
  if (!w)
    return std::nullopt;
  auto h = drawing_dimension(inputs, d.height_input);
  if (!h)
    return std::nullopt;

  const std::optional<Side> row_side =
      handing ? core::enum_from_name<Side>(*handing) : std::nullopt;

  DrawingView view;
  view.accessible_label_key = "drawing.label";
  view.width_um = w->first;
  view.height_um = h->first;
  view.width_label = w->second;
  view.height_label = h->second;
  const auto n = static_cast<std::uint32_t>(d.leaves.size());
  // The leaves check above guarantees n is at least 1. For 1,000,000 µm and three leaves the step
  // is 333,333, so leaves start at 0, 333,333 and 666,666, and the last one is 1,000,000 − 666,666
  // = 333,334 wide.
  const std::uint32_t step = view.width_um / n;
  bool any_handed = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const cat::Leaf &leaf = d.leaves[i];
    LeafView lv;
    lv.x_um = step * i;
    lv.width_um = i + 1 < n ? step : view.width_um - step * (n - 1);
    lv.kind = leaf.kind;
    if (leaf.opens)
      lv.opens = *leaf.opens == cat::OpenDirection::left ? Side::left : Side::right;
    if (leaf.hinge == cat::Hinge::left)
      lv.hinge = Side::left;
    else if (leaf.hinge == cat::Hinge::right)
      lv.hinge = Side::right;
    else if (leaf.hinge == cat::Hinge::handed) {
      any_handed = true;
      lv.hinge = row_side;
      // Once set for any handed leaf without a row side, it stays set for the rest of the loop.
      view.handed_missing = view.handed_missing || !row_side;
    }
    view.leaves.push_back(lv);
  }
  view.accessible_params = {
      {"typology", typology->id}, {"width", view.width_label}, {"height", view.height_label}};
  // The handing is announced only when some leaf depends on it, and then as the raw text, even
  // when it named no side.
  if (handing && any_handed)
    view.accessible_params.emplace("handing", *handing);
  return view;
}

} // namespace tobrek::app::lines
