// The bar diagrams of a stored plan, one bar at a time: each bar plan becomes
// a BarView whose segments the cutting workflow's segment-view builder fills.
// A bar whose stored cuts and leftover do not agree with the cutting settings
// is reported as a corrupt plan instead of being drawn wrongly.
#pragma once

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

// The offcut a bar of the plan produces; provisional until the plan is released.
struct OffcutRef {
  std::string code;
  bool provisional = false;
  bool operator==(const OffcutRef &) const = default;
};

// The piece a "piece" segment shows, as the cutting workflow reads it from the
// cut's label and the plan's constructions.
struct PieceRef {
  std::uint64_t n = 0; // position of the cut in its bar, from 1
  std::int64_t construction = 0;
  std::string position;
  std::string role;
  std::string start_angle;
  std::string end_angle;
  std::string convention;
  bool operator==(const PieceRef &) const = default;
};

struct SegmentView {
  std::string kind;
  std::uint64_t start_um = 0;
  std::uint64_t len_um = 0;
  std::string start_nm;
  std::string len_nm;
  std::string len_mm;
  std::optional<PieceRef> piece;
  std::optional<OffcutRef> offcut;
  bool operator==(const SegmentView &) const = default;
};

struct SourceView {
  std::string kind;                // "new" or "offcut"
  std::optional<std::string> code; // the source offcut's id; none for a new bar
  bool operator==(const SourceView &) const = default;
};

struct BarView {
  std::uint64_t number = 0;
  SourceView source;
  std::uint64_t length_um = 0;
  std::string length_nm;
  std::string length_mm;
  std::vector<SegmentView> segments;
  bool operator==(const BarView &) const = default;
};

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
