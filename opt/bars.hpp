// Bars of a candidate plan while it is being built: the room their pieces
// take (a quick conservative test and the exact laid-out length in cutting
// order), and their conversion into the plan's bar records.
#pragma once

#include "opt/issue.hpp"
#include "opt/job.hpp"
#include "opt/plan.hpp"
#include "opt/rank.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tobrek::opt {

__extension__ typedef unsigned __int128 u128;

// One demanded unit of a group.
struct Piece {
  std::size_t demand = 0; // index of its DemandRecord in the group
  std::uint64_t instance = 0;
  std::uint64_t length = 0;
  std::uint64_t start_kerf = 0;
  std::uint64_t end_kerf = 0;

  std::uint64_t largest_kerf() const { return start_kerf > end_kerf ? start_kerf : end_kerf; }
  // length + largest kerf, exact (it may pass 64 bits).
  u128 effective() const { return u128{length} + largest_kerf(); }
};

// One piece per unit of quantity, records in order, instances ascending.
std::vector<Piece> expand_pieces(const JobGroup &group);

// What the planning of one group reads.
struct GroupContext {
  const JobGroup &group;
  const JobSettings &settings;
  std::vector<Piece> pieces;
  std::string job_id;
  PlanRanking ranking = rank_by_plan_key;
};

struct WorkingBar {
  bool from_offcut = false;
  std::size_t offcut = 0; // position in the group's offcut list when from_offcut
  std::uint64_t length = 0;
  // The load: effective total and largest kerf of the pieces (0, 0 when empty).
  u128 total = 0;
  std::uint64_t largest_kerf = 0;
  // Positions in the context's piece list, kept in cutting order, and their
  // laid-out length (0 when empty), so that slack tests need no sorting.
  std::vector<std::uint32_t> pieces;
  u128 laid = 0;
};

WorkingBar new_working_bar(std::uint64_t length);
WorkingBar offcut_working_bar(const GroupContext &ctx, std::size_t offcut);

// Length left for pieces once both trims are off; none when the trims do not fit.
std::optional<std::uint64_t> usable_length(const JobSettings &settings, std::uint64_t length);

// A bar's usable length as the bound and the search count it: 0 when the
// trims take it all.
inline u128 usable_or_zero(u128 length, u128 trims) { return length > trims ? length - trims : 0; }

// Effective total plus the excess of the largest kerf over a square cut.
inline u128 conservative_need(u128 total, std::uint64_t largest_kerf, std::uint64_t kerf) {
  return total + (largest_kerf > kerf ? largest_kerf - kerf : 0);
}

// Inline: the heuristic asks this for every bar of a candidate, piece by piece.
inline bool bar_fits(const GroupContext &ctx, const WorkingBar &bar, const Piece &piece) {
  const JobSettings &s = ctx.settings;
  if (bar.length < s.start_trim || bar.length - s.start_trim < s.end_trim) {
    return false;
  }
  const std::uint64_t usable = bar.length - s.start_trim - s.end_trim;
  const std::uint64_t largest = std::max(bar.largest_kerf, piece.largest_kerf());
  return conservative_need(bar.total + piece.effective(), largest, s.kerf) <= usable;
}
inline bool bar_fits(const GroupContext &ctx, const WorkingBar &bar, std::uint32_t piece) {
  return bar_fits(ctx, bar, ctx.pieces[piece]);
}
void place_piece(const GroupContext &ctx, WorkingBar &bar, std::uint32_t piece);
// Takes a placed piece off again; the load is recomputed from what stays.
void remove_piece(const GroupContext &ctx, WorkingBar &bar, std::uint32_t piece);

// Cutting order: largest kerf descending, then demand, then instance.
bool layout_before(const Piece &a, const Piece &b);
void layout_order(const GroupContext &ctx, std::vector<std::uint32_t> &pieces);

// From the bar's start to the beginning of the remainder, pieces in cutting
// order. Exact; callers test it against 64 bits.
u128 laid_out_length(const GroupContext &ctx, std::span<const std::uint32_t> ordered);

std::uint64_t bar_slack(const GroupContext &ctx, const WorkingBar &bar);
std::uint64_t slack_with(const GroupContext &ctx, const WorkingBar &bar, std::uint32_t piece);

// Bars without pieces are left out; offcut ids count the bars produced.
std::expected<std::vector<BarPlan>, OptIssue> build_bar_plans(const GroupContext &ctx,
                                                              const std::vector<WorkingBar> &bars);

// "{job}/{profile}/{colour}/{position}"
std::string offcut_id(std::string_view job_id, const GroupKey &key, std::size_t position);

} // namespace tobrek::opt
