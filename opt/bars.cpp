/*
 * Tracks bars while pieces are placed on them during planning, and turns finished bars into bar
 * plans. expand_pieces unrolls each demand record into one Piece per unit. place_piece and
 * remove_piece keep a WorkingBar's pieces in cutting order, together with its effective total,
 * largest kerf and laid-out length. That lets slack tests update the length through laid_with
 * instead of summing again. The laid-out length counts the start trim, the first piece's start
 * kerf beyond a square kerf, every piece length, the larger facing kerf at each joint and the last
 * piece's end kerf.
 */
#include "opt/bars.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace tobrek::opt {

std::vector<Piece> expand_pieces(const JobGroup &group) {
  std::vector<Piece> pieces;
  for (const DemandRecord &record : group.demands) {
    // A quantity of 0 yields no pieces for that record.
    for (std::uint64_t instance = 0; instance < record.quantity; ++instance) {
      pieces.push_back(
          Piece{record.index, instance, record.length, record.start_kerf, record.end_kerf});
    }
  }
  return pieces;
}

WorkingBar new_working_bar(std::uint64_t length) {
  WorkingBar bar;
  bar.length = length;
  return bar;
}

WorkingBar offcut_working_bar(const GroupContext &ctx, std::size_t offcut) {
  WorkingBar bar;
  bar.from_offcut = true;
  bar.offcut = offcut;
  bar.length = ctx.group.offcuts[offcut].length;
  return bar;
}

// Example: a 6,000 mm bar with 10 mm trims at both ends leaves 5,980 mm. The second test subtracts
// instead of adding the trims, so no unsigned sum can overflow.
std::optional<std::uint64_t> usable_length(const JobSettings &settings, std::uint64_t length) {
  if (length < settings.start_trim || length - settings.start_trim < settings.end_trim) {
    return std::nullopt;
  }
  return length - settings.start_trim - settings.end_trim;
}

// A strict total order: larger kerf first, then demand and instance. Two distinct pieces never
// compare equal, so sorting and lower_bound give one repeatable order.
bool layout_before(const Piece &a, const Piece &b) {
  if (a.largest_kerf() != b.largest_kerf()) {
    return a.largest_kerf() > b.largest_kerf();
  }
  if (a.demand != b.demand) {
    return a.demand < b.demand;
  }
  return a.instance < b.instance;
}

void layout_order(const GroupContext &ctx, std::vector<std::uint32_t> &pieces) {
  std::sort(pieces.begin(), pieces.end(), [&](std::uint32_t a, std::uint32_t b) {
    return layout_before(ctx.pieces[a], ctx.pieces[b]);
  });
}

namespace {

// Only the part of a start kerf beyond the square kerf is charged at the bar's start. With a 4 mm
// kerf, a start kerf of 5,656,855 nm adds 1,656,855 nm, and a square start adds 0.
std::uint64_t excess_over_square(std::uint64_t start_kerf, std::uint64_t kerf) {
  return start_kerf > kerf ? start_kerf - kerf : 0;
}

// The laid-out length of the bar's pieces with one more inserted in its place
// of the cutting order: only the joints around it change.
u128 laid_with(const GroupContext &ctx, const WorkingBar &bar, std::uint32_t piece,
               std::size_t at) {
  const Piece &q = ctx.pieces[piece];
  const std::uint64_t kerf = ctx.settings.kerf;
  const auto &ids = bar.pieces;
  // Same sum as laid_out_length for a single piece; bar.laid is 0 on an empty bar, so it cannot be
  // used here.
  if (ids.empty()) {
    return u128{ctx.settings.start_trim} + excess_over_square(q.start_kerf, kerf) + q.length +
           q.end_kerf;
  }
  u128 laid = bar.laid + q.length;
  // New first piece: the old first's start excess comes off, and the new joint takes the larger of
  // the new end kerf and the old start kerf.
  if (at == 0) {
    const Piece &first = ctx.pieces[ids.front()];
    laid -= excess_over_square(first.start_kerf, kerf);
    laid += excess_over_square(q.start_kerf, kerf) + std::max(q.end_kerf, first.start_kerf);
  } else if (at == ids.size()) {
    const Piece &last = ctx.pieces[ids.back()];
    laid -= last.end_kerf;
    laid += u128{std::max(last.end_kerf, q.start_kerf)} + q.end_kerf;
  } else {
    const Piece &before = ctx.pieces[ids[at - 1]];
    const Piece &after = ctx.pieces[ids[at]];
    laid -= std::max(before.end_kerf, after.start_kerf);
    laid += u128{std::max(before.end_kerf, q.start_kerf)} + std::max(q.end_kerf, after.start_kerf);
  }
  return laid;
}

// lower_bound needs bar.pieces already in cutting order, which place_piece and remove_piece keep.
std::size_t insert_position(const GroupContext &ctx, const WorkingBar &bar, std::uint32_t piece) {
  const auto at = std::lower_bound(bar.pieces.begin(), bar.pieces.end(), piece,
                                   [&](std::uint32_t placed, std::uint32_t fresh) {
                                     return layout_before(ctx.pieces[placed], ctx.pieces[fresh]);
                                   });
  return static_cast<std::size_t>(at - bar.pieces.begin());
}

std::uint64_t slack_of(const GroupContext &ctx, std::uint64_t length, u128 laid) {
  const u128 taken = laid + ctx.settings.end_trim;
  if (taken > UINT64_MAX) {
    return UINT64_MAX;
  }
  // The end trim is part of what is taken, so slack is what remains after it, clamped at 0.
  return taken >= length ? 0 : length - static_cast<std::uint64_t>(taken);
}

} // namespace

void place_piece(const GroupContext &ctx, WorkingBar &bar, std::uint32_t piece) {
  const Piece &p = ctx.pieces[piece];
  // Position and laid length are worked out before the insert, because laid_with reads the bar
  // without the new piece.
  const std::size_t at = insert_position(ctx, bar, piece);
  bar.laid = laid_with(ctx, bar, piece, at);
  bar.pieces.insert(bar.pieces.begin() + static_cast<std::ptrdiff_t>(at), piece);
  bar.total += p.effective();
  bar.largest_kerf = std::max(bar.largest_kerf, p.largest_kerf());
}

void remove_piece(const GroupContext &ctx, WorkingBar &bar, std::uint32_t piece) {
  const auto found = std::find(bar.pieces.begin(), bar.pieces.end(), piece);
  if (found == bar.pieces.end()) {
    return;
  }
  bar.pieces.erase(found);
  // The largest kerf cannot be undone by subtraction, so the whole load is recomputed from the
  // remaining pieces.
  bar.total = 0;
  bar.largest_kerf = 0;
  for (const std::uint32_t id : bar.pieces) {
    bar.total += ctx.pieces[id].effective();
    bar.largest_kerf = std::max(bar.largest_kerf, ctx.pieces[id].largest_kerf());
  }
  // erase keeps the remaining pieces in cutting order, so they can be summed as they stand; an
  // empty bar goes back to laid 0.
  bar.laid = bar.pieces.empty() ? 0 : laid_out_length(ctx, bar.pieces);
}

// ordered must already be in cutting order. Example: a 10 mm start trim, square pieces of 2,000
// and 1,000 mm and a 4 mm kerf give 10 + 2,000 + 4 + 1,000 + 4 = 3,018 mm.
u128 laid_out_length(const GroupContext &ctx, std::span<const std::uint32_t> ordered) {
  const std::uint64_t kerf = ctx.settings.kerf;
  u128 laid = ctx.settings.start_trim;
  if (ordered.empty()) {
    return laid;
  }
  laid += excess_over_square(ctx.pieces[ordered.front()].start_kerf, kerf);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const Piece &p = ctx.pieces[ordered[i]];
    laid += p.length;
    if (i + 1 < ordered.size()) {
      laid += std::max(p.end_kerf, ctx.pieces[ordered[i + 1]].start_kerf);
    } else {
      laid += p.end_kerf;
    }
  }
  return laid;
}

std::uint64_t bar_slack(const GroupContext &ctx, const WorkingBar &bar) {
  // An empty bar's laid is 0, so the start trim is counted here explicitly.
  const u128 laid = bar.pieces.empty() ? u128{ctx.settings.start_trim} : bar.laid;
  return slack_of(ctx, bar.length, laid);
}

std::uint64_t slack_with(const GroupContext &ctx, const WorkingBar &bar, std::uint32_t piece) {
  return slack_of(ctx, bar.length, laid_with(ctx, bar, piece, insert_position(ctx, bar, piece)));
}

std::string offcut_id(std::string_view job_id, const GroupKey &key, std::size_t position) {
  return fmt::format("{}/{}/{}/{}", job_id, key.profile, key.colour, position);
}

std::expected<std::vector<BarPlan>, OptIssue> build_bar_plans(const GroupContext &ctx,
                                                              const std::vector<WorkingBar> &bars) {
  std::vector<BarPlan> plans;
  for (const WorkingBar &bar : bars) {
    if (bar.pieces.empty()) {
      continue;
    }
    // Copied, sorted and measured afresh, so the plan does not depend on the order or laid value
    // kept in the working bar.
    std::vector<std::uint32_t> ordered = bar.pieces;
    layout_order(ctx, ordered);
    const u128 laid = laid_out_length(ctx, ordered);
    // One bar that does not fit fails the whole group with an overflow issue.
    if (laid > bar.length) {
      return std::unexpected(make_issue(OptIssueCode::overflow));
    }
    // The remainder includes the end trim, because laid stops at the last piece's end kerf.
    const std::uint64_t remainder = bar.length - static_cast<std::uint64_t>(laid);
    BarPlan plan;
    // With a 500 mm minimum offcut, exactly 500 mm becomes an offcut and 1 nm less becomes scrap.
    if (remainder == 0) {
      plan.leftover = LeftoverNone{};
    } else if (remainder < ctx.settings.min_offcut) {
      plan.leftover = LeftoverScrap{remainder};
    } else {
      // plans.size() counts only the plans produced so far, so skipped empty bars leave no gap in
      // the numbering.
      plan.leftover = LeftoverOffcut{offcut_id(ctx.job_id, ctx.group.key, plans.size()), remainder};
    }
    if (bar.from_offcut) {
      plan.source = SourceOffcut{ctx.group.offcuts[bar.offcut].id, bar.length};
    } else {
      plan.source = SourceNew{bar.length};
    }
    plan.cuts.reserve(ordered.size());
    for (const std::uint32_t id : ordered) {
      const Piece &piece = ctx.pieces[id];
      const DemandRecord &record = ctx.group.demands[piece.demand];
      // Cuts keep the angles as authored, in cutting order; piece.demand indexes group.demands, as
      // expand_pieces set it.
      plan.cuts.push_back(Cut{piece.demand, piece.instance, record.label, piece.length,
                              record.start_angle.authored, record.end_angle.authored,
                              record.convention});
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

} // namespace tobrek::opt
