/*
 * Searches depth-first over where each of a group's pieces goes (an open bar, an unused stock
 * offcut or a newly bought bar) and undoes every placement once its recursion returns.
 * exact_search_setup fixes the piece order, precomputes what is still to place at each depth,
 * groups offcuts into runs of equal length and holds the starting plan as incumbent. exact_search
 * then prunes each node by a lower bound on bought length and new-bar count. The first pass keeps
 * strictly cheaper placements; in second_pass mode no-costlier leaves go to leaf, which ranks them
 * by scrap, offcuts produced, then the ranking object.
 */
#include "opt/search.hpp"

#include <algorithm>

namespace tobrek::opt {

namespace {

// Clamped so the sort key fits 64 bits; values above the clamp compare equal and fall through to
// the later keys.
std::uint64_t saturated_effective(const Piece &piece) {
  const u128 effective = piece.effective();
  return effective > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(effective);
}

// Larger effective size first, then shorter length, smaller start and end kerf, demand, and
// finally instance.
bool search_before(const Piece &a, const Piece &b) {
  const std::uint64_t ea = saturated_effective(a);
  const std::uint64_t eb = saturated_effective(b);
  if (ea != eb) {
    return ea > eb;
  }
  if (a.length != b.length) {
    return a.length < b.length;
  }
  if (a.start_kerf != b.start_kerf) {
    return a.start_kerf < b.start_kerf;
  }
  if (a.end_kerf != b.end_kerf) {
    return a.end_kerf < b.end_kerf;
  }
  if (a.demand != b.demand) {
    return a.demand < b.demand;
  }
  return a.instance < b.instance;
}

__extension__ typedef __int128 i128;

// Only reached past the bound check, so in the first pass the placement is strictly cheaper and
// replaces the incumbent cost and bars outright. In the second pass a plan wins on lower scrap,
// then fewer offcuts produced; only when both tie does the ranking's offer decide.
std::optional<OptIssue> leaf(ExactSearchState &state) {
  if (state.mode == SearchMode::first_pass) {
    state.incumbent_length = state.bought;
    state.incumbent_bars = state.new_bars;
    state.best = state.bars;
    return std::nullopt;
  }
  auto plans = build_bar_plans(state.ctx, state.bars);
  if (!plans) {
    return plans.error();
  }
  GroupPlan found = candidate_plan(state.ctx.group.key, std::move(*plans));
  const GroupTotals &held = state.incumbent->held()->totals;
  if (found.totals.scrap != held.scrap) {
    if (found.totals.scrap < held.scrap) {
      state.incumbent->hold(std::move(found));
    }
  } else if (found.totals.offcuts_produced != held.offcuts_produced) {
    if (found.totals.offcuts_produced < held.offcuts_produced) {
      state.incumbent->hold(std::move(found));
    }
  } else {
    state.incumbent->offer(std::move(found));
  }
  return std::nullopt;
}

// Places, recurses and takes back; the bar's load is restored exactly.
std::optional<OptIssue> try_on(ExactSearchState &state, std::size_t bar_index, std::uint32_t piece,
                               std::size_t depth, std::size_t next_first) {
  WorkingBar &bar = state.bars[bar_index];
  const u128 total = bar.total;
  const std::uint64_t largest = bar.largest_kerf;
  const u128 laid = bar.laid;
  place_piece(state.ctx, bar, piece);
  auto issue = exact_search(state, depth + 1, next_first);
  // Fetched again because the recursion pushes onto state.bars, which can reallocate and leave the
  // first reference dangling.
  WorkingBar &same = state.bars[bar_index];
  // Removes one occurrence of the placed piece; total, largest kerf and laid are written back from
  // the saved copies rather than recomputed.
  same.pieces.erase(std::find(same.pieces.begin(), same.pieces.end(), piece));
  same.total = total;
  same.largest_kerf = largest;
  same.laid = laid;
  return issue;
}

} // namespace

ExactSearchState exact_search_setup(const GroupContext &ctx, const GroupTotals &incumbent_totals,
                                    std::vector<BarPlan> incumbent_bars, std::uint64_t &budget,
                                    core::CancelFlag cancel) {
  ExactSearchState state{.ctx = ctx, .budget = budget, .cancel = std::move(cancel)};
  state.order.resize(ctx.pieces.size());
  for (std::uint32_t i = 0; i < state.order.size(); ++i) {
    state.order[i] = i;
  }
  std::sort(state.order.begin(), state.order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return search_before(ctx.pieces[a], ctx.pieces[b]);
  });
  // Suffix sums with a trailing zero: with kerf 4 and ordered lengths 1000 then 800, remaining is
  // {1808, 804, 0}.
  state.remaining.assign(state.order.size() + 1, 0);
  for (std::size_t d = state.order.size(); d-- > 0;) {
    const Piece &piece = ctx.pieces[state.order[d]];
    state.remaining[d] = state.remaining[d + 1] + piece.length + ctx.settings.kerf;
  }
  state.trims = u128{ctx.settings.start_trim} + ctx.settings.end_trim;
  for (const std::uint64_t length : ctx.group.bar_lengths) {
    state.largest_usable = std::max(state.largest_usable, usable_or_zero(length, state.trims));
  }
  const auto &offcuts = ctx.group.offcuts;
  state.used_offcuts.assign(offcuts.size(), false);
  for (std::size_t i = 0; i < offcuts.size(); ++i) {
    // A run ends where the next offcut differs in length or the list ends: lengths 900, 900, 600
    // give run_ends {2, 3}.
    if (i + 1 == offcuts.size() || offcuts[i + 1].length != offcuts[i].length) {
      state.run_ends.push_back(i + 1);
    }
    state.unused_offcut_room += usable_or_zero(offcuts[i].length, state.trims);
  }
  state.run_used.assign(state.run_ends.size(), 0);
  state.incumbent_length = incumbent_totals.new_length;
  state.incumbent_bars = incumbent_totals.new_bar_count;
  state.incumbent = ctx.ranking();
  // Held rather than offered, so the starting plan stands as incumbent without comparison.
  state.incumbent->hold(candidate_plan(ctx.group.key, std::move(incumbent_bars)));
  return state;
}

std::optional<OptIssue> exact_search(ExactSearchState &state, std::size_t depth,
                                     std::size_t first_bar) {
  if (state.stopped) {
    return std::nullopt;
  }
  // An empty budget stops quietly with no issue, and stopped makes every later call return at
  // once.
  if (state.budget == 0) {
    state.stopped = true;
    return std::nullopt;
  }
  state.budget -= 1;
  // Checked before the counter moves, so the first node and every 1024th after it poll
  // cancellation.
  if (state.node_counter % 1024 == 0 && core::is_cancelled(state.cancel)) {
    return make_issue(OptIssueCode::cancelled);
  }
  state.node_counter += 1;

  const GroupContext &ctx = state.ctx;
  const std::uint64_t kerf = ctx.settings.kerf;
  i128 free = 0;
  // Free room is each open bar's usable length minus what it takes, floored at zero, plus every
  // unused offcut's room; signed 128-bit keeps the subtraction from wrapping.
  for (const WorkingBar &bar : state.bars) {
    const i128 usable = static_cast<i128>(usable_or_zero(bar.length, state.trims));
    const i128 taken = static_cast<i128>(bar.total) + static_cast<i128>(bar.largest_kerf) -
                       static_cast<i128>(kerf);
    free += std::max(i128{0}, usable - taken);
  }
  free += static_cast<i128>(state.unused_offcut_room);
  const u128 rem = state.remaining[depth];
  u128 extra_length = 0;
  u128 extra_bars = 0;
  // What free room can't hold needs new bars of at most largest_usable each: need 5000,
  // largest_usable 5980 and trims 20 give one bar and 5020 extra length.
  if (static_cast<i128>(rem) > free) {
    const u128 need = rem - static_cast<u128>(free);
    if (state.largest_usable == 0) {
      return std::nullopt;
    }
    extra_bars = (need + state.largest_usable - 1) / state.largest_usable;
    extra_length = need + extra_bars * state.trims;
  }
  const u128 bound_length = u128{state.bought} + extra_length;
  const u128 bound_bars = u128{state.new_bars} + extra_bars;
  // First pass: only a strictly better bound by length, then bar count. Second pass: anything no
  // worse in both, so equal-cost alternatives reach leaf.
  if (state.mode == SearchMode::first_pass) {
    const bool better =
        bound_length < state.incumbent_length ||
        (bound_length == state.incumbent_length && bound_bars < state.incumbent_bars);
    if (!better) {
      return std::nullopt;
    }
  } else if (bound_length > state.incumbent_length || bound_bars > state.incumbent_bars) {
    return std::nullopt;
  }

  const std::size_t n = state.order.size();
  if (depth == n) {
    return leaf(state);
  }

  const std::uint32_t piece = state.order[depth];
  const Piece &p = ctx.pieces[piece];
  // If the next piece has the same length and kerfs, it starts on the bar this one takes, so
  // identical pieces fill bars in non-decreasing order and swapped placements aren't searched
  // twice.
  bool same_as_next = false;
  if (depth + 1 < n) {
    const Piece &next = ctx.pieces[state.order[depth + 1]];
    same_as_next =
        next.length == p.length && next.start_kerf == p.start_kerf && next.end_kerf == p.end_kerf;
  }
  const auto f = [&](std::size_t i) { return same_as_next ? i : std::size_t{0}; };

  const std::size_t present = state.bars.size();
  for (std::size_t i = first_bar; i < present; ++i) {
    if (!bar_fits(ctx, state.bars[i], p)) {
      continue;
    }
    if (auto issue = try_on(state, i, piece, depth, f(i))) {
      return issue;
    }
  }

  // Only the first unused offcut of each run of equal lengths is tried.
  for (std::size_t r = 0; r < state.run_ends.size(); ++r) {
    const std::size_t run_start = r == 0 ? 0 : state.run_ends[r - 1];
    const std::size_t o = run_start + state.run_used[r];
    if (o == state.run_ends[r]) {
      continue;
    }
    WorkingBar bar = offcut_working_bar(ctx, o);
    if (!bar_fits(ctx, bar, p)) {
      continue;
    }
    const u128 room = usable_or_zero(bar.length, state.trims);
    place_piece(ctx, bar, piece);
    state.used_offcuts[o] = true;
    state.run_used[r] += 1;
    state.unused_offcut_room -= room;
    state.bars.push_back(std::move(bar));
    auto issue = exact_search(state, depth + 1, f(state.bars.size() - 1));
    state.bars.pop_back();
    state.unused_offcut_room += room;
    state.run_used[r] -= 1;
    state.used_offcuts[o] = false;
    if (issue) {
      return issue;
    }
  }

  // New bars come last; bought saturates instead of wrapping and is restored from its saved value.
  for (const std::uint64_t length : ctx.group.bar_lengths) {
    WorkingBar bar = new_working_bar(length);
    if (!bar_fits(ctx, bar, p)) {
      continue;
    }
    place_piece(ctx, bar, piece);
    const std::uint64_t bought = state.bought;
    state.bought = saturating_add(state.bought, length);
    state.new_bars += 1;
    state.bars.push_back(std::move(bar));
    auto issue = exact_search(state, depth + 1, f(state.bars.size() - 1));
    state.bars.pop_back();
    state.bought = bought;
    state.new_bars -= 1;
    if (issue) {
      return issue;
    }
  }
  return std::nullopt;
}

} // namespace tobrek::opt
