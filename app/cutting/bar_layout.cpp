/*
 * Lays out a stored plan's bars, one per call. layout_bar takes the next bar plan from the shared
 * LayoutState, numbers it, and gives it the next offcut reference if it leaves an offcut. It then
 * computes the bar's segments with opt::bar_layout under the state's settings and converts each
 * one through the supplied builder, of which plain_segment_view is the basic one. The first
 * failure is kept in the state and stops every later call.
 */
#include "cutting/bar_layout.hpp"

#include "numbers/rational.hpp"

#include <string>
#include <utility>
#include <variant>

namespace tobrek::app::cutting {

std::expected<SegmentView, store::AppError>
plain_segment_view(std::span<const opt::BarSegment> segments, std::size_t index,
                   const opt::BarPlan & /*bar*/, std::uint64_t bar_length,
                   const std::optional<OffcutRef> &offcut, std::int64_t /*plan_id*/,
                   bool released) {
  const opt::BarSegment &segment = segments[index];
  // The last segment ends at the bar length. Boundaries are floored to micrometres before
  // subtracting, so 1656855 nm to 1001656855 nm gives 1001656 − 1656 = 1000000 µm.
  const std::uint64_t end = index + 1 < segments.size() ? segments[index + 1].start : bar_length;
  SegmentView view;
  view.kind = segment.kind;
  view.start_um = segment.start / 1000;
  view.len_um = end / 1000 - view.start_um;
  view.start_nm = std::to_string(segment.start);
  view.len_nm = std::to_string(segment.length);
  view.len_mm = core::numbers::nm_to_mm_text(core::numbers::Rational::from_uint128(segment.length));
  if (segment.kind == opt::SegmentKind::offcut && offcut) {
    // The reference is provisional until the plan is released.
    view.offcut = OffcutRef{offcut->code, !released};
  }
  return view;
}

std::optional<BarView> layout_bar(LayoutState &state, const SegmentViewBuilder &build) {
  // Once an error is set, nothing more is taken, so the remaining bars stay in the span.
  if (state.error || state.bars.empty()) {
    return std::nullopt;
  }
  const opt::BarPlan &bar = state.bars.front();
  // The bar is consumed and counted before it is laid out, so a failing bar still counts.
  state.bars = state.bars.subspan(1);
  const std::uint64_t number = ++state.counter;

  // Only bars that leave an offcut produce one, so only they take a reference.
  std::optional<OffcutRef> offcut;
  // When the references run out, an offcut-producing bar simply gets none.
  if (std::holds_alternative<opt::LeftoverOffcut>(bar.leftover) && !state.offcuts.empty()) {
    offcut = state.offcuts.front();
    state.offcuts = state.offcuts.subspan(1);
  }

  auto layout = opt::bar_layout(state.settings, bar);
  if (!layout) {
    state.error = store::plan_corrupt_error(state.plan_id);
    return std::nullopt;
  }

  BarView view;
  view.number = number;
  if (const auto *source = std::get_if<opt::SourceOffcut>(&bar.source)) {
    view.source = SourceView{"offcut", source->id};
  } else {
    view.source = SourceView{"new", std::nullopt};
  }
  view.length_um = layout->length_um;
  view.length_nm = std::move(layout->length_nm);
  view.length_mm = std::move(layout->length_mm);
  view.segments.reserve(layout->segments.size());
  for (std::size_t i = 0; i < layout->segments.size(); ++i) {
    auto segment =
        build(layout->segments, i, bar, layout->length, offcut, state.plan_id, state.released);
    if (!segment) {
      state.error = std::move(segment.error());
      return std::nullopt;
    }
    view.segments.push_back(std::move(*segment));
  }
  return view;
}

} // namespace tobrek::app::cutting
