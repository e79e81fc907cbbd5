// The bar diagrams of a stored plan, one bar at a time: each bar plan becomes
// a BarView whose segments the cutting workflow's segment-view builder fills.
// A bar whose stored cuts and leftover do not agree with the cutting settings
// is reported as a corrupt plan instead of being drawn wrongly.
#pragma once

#include "cutting/records.hpp"
#include "store/error.hpp"

#include "opt/layout.hpp"
#include "opt/plan.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tobrek::app::cutting {

// Turns segments[index] into its view, given the bar plan, the bar's length,
// the offcut the bar produces (if any), the plan's id and whether the plan is
// released.
using SegmentViewBuilder = std::function<std::expected<SegmentView, store::AppError>(
    std::span<const opt::BarSegment> segments, std::size_t index, const opt::BarPlan &bar,
    std::uint64_t bar_length, const std::optional<OffcutRef> &offcut, std::int64_t plan_id,
    bool released)>;

// The numeric fields and the offcut reference only; the piece stays empty.
// The micrometre values come from the rounded-down boundaries, so the lengths
// of a bar's segments add up to the bar's own length in micrometres.
std::expected<SegmentView, store::AppError>
plain_segment_view(std::span<const opt::BarSegment> segments, std::size_t index,
                   const opt::BarPlan &bar, std::uint64_t bar_length,
                   const std::optional<OffcutRef> &offcut, std::int64_t plan_id, bool released);

// The caller's running state over the bars of one group; it owns the bar
// plans and the offcut references, both consumed from the front.
struct LayoutState {
  std::span<const opt::BarPlan> bars; // still to lay out, in plan order
  std::uint64_t counter = 0;          // bars taken so far, failed ones included
  opt::JobSettings settings;          // kerf and start_trim are read
  std::int64_t plan_id = 0;
  bool released = false;
  std::span<const OffcutRef> offcuts;   // one per offcut-producing bar, in bar order
  std::optional<store::AppError> error; // the failure that ended the iteration
};

// The next bar's view; none when no bar is left or a failure is in the error
// slot (a stored plan that does not lay out gives E_PLAN_CORRUPT {plan}; a
// builder's error is stored as it is). The caller stops at the first none.
std::optional<BarView> layout_bar(LayoutState &state, const SegmentViewBuilder &build);

} // namespace tobrek::app::cutting
