// The bar diagram of one stored bar plan: consecutive segments from the bar's
// start (start trim, kerf, piece, offcut, scrap), recomputed from the cuts'
// angle texts and the cutting settings with the optimiser's own rules. A bar
// whose stored leftover disagrees is refused, so a corrupt or foreign plan is
// reported instead of drawn wrongly.
#pragma once

#include "base/enum_names.hpp"
#include "opt/job.hpp"
#include "opt/plan.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::opt {

enum class SegmentKind : std::uint8_t { start_trim, kerf, piece, offcut, scrap };
TOBREK_ENUM_NAMES(SegmentKind, "start_trim", "kerf", "piece", "offcut", "scrap")

std::string_view segment_kind_name(SegmentKind kind);

struct BarSegment {
  SegmentKind kind = SegmentKind::piece;
  std::size_t cut = 0; // position of the cut in the bar plan, for a piece
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool operator==(const BarSegment &) const = default;
};

struct BarLayout {
  std::uint64_t length = 0;    // the source's length, nanometres
  std::uint64_t length_um = 0; // rounded down
  std::string length_nm;       // decimal digits
  std::string length_mm;       // exact decimal millimetres
  std::vector<BarSegment> segments;
};

// The cutting workflow turns each segment into its view and reports a None as
// the stored plan being corrupt.
// None when an angle text has no kerf, a position overflows, the pieces do
// not fit or the stored leftover is not what remains. Only the kerf and the
// start trim are read: the stored leftover already reflects the rest.
std::optional<BarLayout> bar_layout(const JobSettings &settings, const BarPlan &bar);

} // namespace tobrek::opt
