// The heuristic and the exact search keep indexes and incremental sums to run
// fast; these tests compare them with a plain transcription of their rules
// (full rescans, copied bars, every offcut visited) on random groups, byte for
// byte and node for node.
#include "opt/heuristic.hpp"
#include "opt/optimize.hpp"
#include "opt/plan_json.hpp"
#include "opt/search.hpp"
#include "opt/testdata/support.hpp"
#include "opt/testdata/text_ranking.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace tobrek::opt {
namespace {

using namespace testing;

// A bar in the plain model: an offcut, given by its index into the group's offcuts, or a new bar.
// The pieces are indexes into ctx.pieces.
struct PlainBar {
  bool from_offcut = false;
  std::size_t offcut = 0;
  std::uint64_t length = 0;
  std::vector<std::uint32_t> pieces; // in placing order
};
using PlainBars = std::vector<PlainBar>;

// Arithmetic shared by both transcriptions, always recomputed from the piece lists rather than
// kept up to date.
struct Plain {
  const GroupContext &ctx;

  const Piece &piece(std::uint32_t p) const { return ctx.pieces[p]; }
  std::uint64_t kerf() const { return ctx.settings.kerf; }

  // Length left after both trims, or nothing when the trims do not fit: 6,000 with trims 10 and 15
  // leaves 5,975.
  std::optional<u128> usable(std::uint64_t length) const {
    const auto &s = ctx.settings;
    if (length < s.start_trim || length - s.start_trim < s.end_trim) {
      return std::nullopt;
    }
    return u128{length - s.start_trim - s.end_trim};
  }

  // Each piece counts its length plus its largest kerf, and the bar adds how far its largest kerf
  // exceeds the job kerf. With kerf 5 and two 1,000 pieces whose largest kerfs are 4 and 6: 1,004
  // + 1,006 + 1 = 2,011.
  u128 need(const std::vector<std::uint32_t> &pieces) const {
    u128 total = 0;
    std::uint64_t largest = 0;
    for (const std::uint32_t p : pieces) {
      total += u128{piece(p).length} + piece(p).largest_kerf();
      largest = std::max(largest, piece(p).largest_kerf());
    }
    return total + (largest > kerf() ? largest - kerf() : 0);
  }

  // Tries the piece on a copy of the bar's list; a bar too short for its trims takes nothing.
  bool fits(const PlainBar &bar, std::uint32_t p) const {
    auto with = bar.pieces;
    with.push_back(p);
    const auto room = usable(bar.length);
    return room && need(with) <= *room;
  }

  // Takes the pieces by value and lays them out with the largest kerfs first, ties by demand then
  // instance. The sum is the start trim, the first piece's start kerf beyond the job kerf, each
  // length, and between neighbours the larger of the two facing kerfs. The list must not be empty.
  u128 laid(std::vector<std::uint32_t> pieces) const {
    std::sort(pieces.begin(), pieces.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Piece &x = piece(a);
      const Piece &y = piece(b);
      if (x.largest_kerf() != y.largest_kerf()) {
        return x.largest_kerf() > y.largest_kerf();
      }
      return std::pair(x.demand, x.instance) < std::pair(y.demand, y.instance);
    });
    u128 sum = ctx.settings.start_trim;
    const Piece &first = piece(pieces.front());
    sum += first.start_kerf > kerf() ? first.start_kerf - kerf() : 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      sum += piece(pieces[i]).length;
      sum += i + 1 < pieces.size()
                 ? std::max(piece(pieces[i]).end_kerf, piece(pieces[i + 1]).start_kerf)
                 : piece(pieces[i]).end_kerf;
    }
    return sum;
  }

  // Length left on the bar after the laid pieces and the end trim, 0 when they use it all.
  std::uint64_t slack(std::uint64_t length, const std::vector<std::uint32_t> &pieces) const {
    const u128 taken = laid(pieces) + ctx.settings.end_trim;
    if (taken > UINT64_MAX) {
      return UINT64_MAX;
    }
    return taken >= length ? 0 : length - static_cast<std::uint64_t>(taken);
  }

  std::uint64_t slack_with(const PlainBar &bar, std::uint32_t p) const {
    auto with = bar.pieces;
    with.push_back(p);
    return slack(bar.length, with);
  }

  // Rebuilds each bar through the real place_piece in placing order, so that build_bar_plans turns
  // plain bars into the same BarPlans the fast code produces.
  std::vector<WorkingBar> working(const PlainBars &bars) const {
    std::vector<WorkingBar> out;
    for (const PlainBar &bar : bars) {
      WorkingBar w =
          bar.from_offcut ? offcut_working_bar(ctx, bar.offcut) : new_working_bar(bar.length);
      // finish may have shortened a new bar after its pieces were chosen, so the plain length wins
      // over the one the bar was made with.
      w.length = bar.length;
      for (const std::uint32_t p : bar.pieces) {
        place_piece(ctx, w, p);
      }
      out.push_back(std::move(w));
    }
    return out;
  }

  // Scores the bars as a candidate: proven best, with lower bound and errors left at their
  // defaults.
  GroupPlanScore key(const std::vector<BarPlan> &bars) const {
    GroupPlan plan;
    plan.key = ctx.group.key;
    plan.bars = bars;
    plan.totals = group_totals(bars);
    plan.quality = QualityProvenBest{};
    return group_plan_to_json(plan);
  }
};

// The heuristic, rule by rule.
struct PlainHeuristic : Plain {
  // Best score over every finish call, with the bar plans it came from.
  std::optional<GroupPlanScore> best{};
  std::vector<BarPlan> best_bars{};

  PlainBar fresh(std::uint64_t length) const { return PlainBar{false, 0, length, {}}; }

  bool fits_alone(std::uint64_t length, std::uint32_t p) const { return fits(fresh(length), p); }

  // First of the group's bar lengths, in their stored order, that holds the piece on its own.
  std::optional<std::uint64_t> shortest(std::uint32_t p) const {
    for (const std::uint64_t length : ctx.group.bar_lengths) {
      if (fits_alone(length, p)) {
        return length;
      }
    }
    return std::nullopt;
  }

  // First fit returns the first bar in [from, to) that takes the piece, leaving out skip. Best fit
  // returns the bar with least slack after the piece; the strict < keeps the lower index on a tie.
  std::optional<std::size_t> choose(const PlainBars &bars, std::size_t from, std::size_t to,
                                    std::uint32_t p, bool best_fit, std::size_t skip) const {
    std::optional<std::size_t> chosen;
    std::uint64_t chosen_slack = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (i == skip || !fits(bars[i], p)) {
        continue;
      }
      if (!best_fit) {
        return i;
      }
      const std::uint64_t s = slack_with(bars[i], p);
      if (!chosen || s < chosen_slack) {
        chosen = i;
        chosen_slack = s;
      }
    }
    return chosen;
  }

  // start puts the offcut bars first, so indexes below the offcut count are offcuts. New bars are
  // considered only when no offcut takes the piece.
  std::optional<std::size_t> choose_bar(const PlainBars &bars, std::uint32_t p, bool best_fit,
                                        std::size_t skip = SIZE_MAX) const {
    const std::size_t offcuts = ctx.group.offcuts.size();
    if (auto on = choose(bars, 0, offcuts, p, best_fit, skip)) {
      return on;
    }
    return choose(bars, offcuts, bars.size(), p, best_fit, skip);
  }

  // A piece that fits no stock length must go on an offcut, best fit; if none takes it the start
  // fails. The other pieces are handed back in order. greedy and by_bar dereference the result,
  // and run is reached only after heuristic_group succeeded.
  std::optional<std::pair<PlainBars, std::vector<std::uint32_t>>>
  start(const std::vector<std::uint32_t> &order) const {
    PlainBars bars;
    for (std::size_t i = 0; i < ctx.group.offcuts.size(); ++i) {
      bars.push_back(PlainBar{true, i, ctx.group.offcuts[i].length, {}});
    }
    std::vector<std::uint32_t> rest;
    for (const std::uint32_t p : order) {
      if (shortest(p)) {
        rest.push_back(p);
        continue;
      }
      const auto at = choose(bars, 0, bars.size(), p, true, SIZE_MAX);
      if (!at) {
        return std::nullopt;
      }
      bars[*at].pieces.push_back(p);
    }
    return std::pair(bars, rest);
  }

  // Pieces left after the start go to a chosen existing bar, or else to a new bar.
  PlainBars greedy(const std::vector<std::uint32_t> &order, bool best_fit,
                   std::optional<std::uint64_t> option) const {
    auto [bars, rest] = *start(order);
    for (const std::uint32_t p : rest) {
      if (auto at = choose_bar(bars, p, best_fit)) {
        bars[*at].pieces.push_back(p);
        continue;
      }
      // The new bar has the option length when the piece fits on it alone, otherwise the first
      // length that holds it; no option always means the latter.
      const std::uint64_t length = option && fits_alone(*option, p) ? *option : *shortest(p);
      bars.push_back(fresh(length));
      bars.back().pieces.push_back(p);
    }
    return bars;
  }

  // State of one subset search: the room to fill, the candidates, a node count capped at 20,000,
  // the best total found with its candidate indexes, and the current path.
  struct Fill {
    u128 usable;
    const std::vector<std::uint32_t> &cands;
    std::uint64_t nodes = 0;
    std::optional<u128> best{};
    std::vector<std::size_t> best_list{};
    std::vector<std::size_t> chosen{};
  };

  // Depth-first over candidates from s on. A candidate with the same length and kerfs as the one
  // before it on the same level is skipped, since it would repeat the same totals. A total is kept
  // only when strictly larger, so the first subset found wins ties.
  void fill(Fill &f, std::size_t s, u128 total, std::uint64_t largest) const {
    const u128 excess = largest > kerf() ? largest - kerf() : 0;
    if (total > f.usable || f.usable - total < excess) {
      return;
    }
    const u128 free = f.usable - total - excess;
    std::size_t h = s;
    // Candidates whose effective length already exceeds the free room are passed over before the
    // loop starts.
    while (h < f.cands.size() && piece(f.cands[h]).effective() > free) {
      ++h;
    }
    for (; h < f.cands.size() && f.nodes < 20'000; ++h) {
      const Piece &q = piece(f.cands[h]);
      if (h >= s + 1) {
        const Piece &before = piece(f.cands[h - 1]);
        if (before.length == q.length && before.start_kerf == q.start_kerf &&
            before.end_kerf == q.end_kerf) {
          continue;
        }
      }
      const u128 next = total + q.effective();
      const std::uint64_t m = std::max(largest, q.largest_kerf());
      const u128 n = next + (m > kerf() ? m - kerf() : 0);
      if (n > f.usable) {
        continue;
      }
      ++f.nodes;
      f.chosen.push_back(h);
      if (!f.best || n > *f.best) {
        f.best = n;
        f.best_list = f.chosen;
      }
      fill(f, h + 1, next, m);
      f.chosen.pop_back();
    }
  }

  // Visits bars in order, offcuts first, adding a new bar of the last bar length whenever the
  // visit runs past the end. Each visited bar takes the first remaining piece that fits, then the
  // subset of the rest that fills it most.
  PlainBars by_bar(const std::vector<std::uint32_t> &order) const {
    auto [bars, rest] = *start(order);
    for (std::size_t visit = 0; !rest.empty(); ++visit) {
      if (visit == bars.size()) {
        bars.push_back(fresh(ctx.group.bar_lengths.back()));
      }
      PlainBar &bar = bars[visit];
      const auto taken =
          std::find_if(rest.begin(), rest.end(), [&](std::uint32_t p) { return fits(bar, p); });
      if (taken == rest.end()) {
        continue;
      }
      const std::uint32_t first = *taken;
      rest.erase(taken);
      auto with = bar.pieces;
      with.push_back(first);
      u128 total = 0;
      std::uint64_t largest = 0;
      for (const std::uint32_t p : with) {
        total += piece(p).effective();
        largest = std::max(largest, piece(p).largest_kerf());
      }
      // The Fill is built on rest after the first piece has been erased, so its best_list indexes
      // refer to that shorter list.
      Fill f{*usable(bar.length), rest};
      fill(f, 0, total, largest);
      bar.pieces.push_back(first);
      std::vector<std::uint32_t> left;
      for (const std::size_t at : f.best_list) {
        bar.pieces.push_back(rest[at]);
      }
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (std::find(f.best_list.begin(), f.best_list.end(), i) == f.best_list.end()) {
          left.push_back(rest[i]);
        }
      }
      rest = left;
    }
    return bars;
  }

  // Fits each new bar to the first bar length that holds its pieces. It then tries, pass after
  // pass, to empty one new bar into the others and keeps the result if its score is strictly
  // smaller.
  void finish(PlainBars bars) {
    const std::size_t offcuts = ctx.group.offcuts.size();
    for (std::size_t i = offcuts; i < bars.size(); ++i) {
      for (const std::uint64_t length : ctx.group.bar_lengths) {
        const auto room = usable(length);
        if (room && need(bars[i].pieces) <= *room) {
          bars[i].length = length;
          break;
        }
      }
    }
    // Each successful pass removes one new bar, so there can be at most as many passes as new
    // bars; a pass that moves nothing ends the loop.
    const std::size_t passes = bars.size() - offcuts;
    for (std::size_t pass = 0; pass < passes; ++pass) {
      std::vector<std::pair<std::uint64_t, std::size_t>> order;
      for (std::size_t i = offcuts; i < bars.size(); ++i) {
        order.emplace_back(slack(bars[i].length, bars[i].pieces), i);
      }
      // Bars with most slack are tried first, ties by lower index.
      std::sort(order.begin(), order.end(), [](const auto &x, const auto &y) {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
      });
      bool moved = false;
      for (const auto &[s, b] : order) {
        auto content = bars[b].pieces;
        std::sort(content.begin(), content.end(), [&](std::uint32_t x, std::uint32_t y) {
          const Piece &p = piece(x);
          const Piece &q = piece(y);
          if (p.effective() != q.effective()) {
            return p.effective() > q.effective();
          }
          return std::pair(p.demand, p.instance) < std::pair(q.demand, q.instance);
        });
        // A cheap first test: if the largest piece fits no other bar by first fit, the full move
        // on a copy is not tried.
        if (!choose_bar(bars, content.front(), false, b)) {
          continue;
        }
        PlainBars copy = bars;
        bool all = true;
        for (const std::uint32_t p : content) {
          const auto at = choose_bar(copy, p, true, b);
          if (!at) {
            all = false;
            break;
          }
          copy[*at].pieces.push_back(p);
        }
        if (all) {
          // Erasing the bar shifts later indexes, so the pass stops here and the order is rebuilt
          // on the next pass.
          copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(b));
          bars = copy;
          moved = true;
          break;
        }
      }
      if (!moved) {
        break;
      }
    }
    auto plans = build_bar_plans(ctx, working(bars)).value();
    GroupPlanScore score = key(plans);
    if (!best || score < *best) {
      best = score;
      best_bars = plans;
    }
  }

  // Two piece orders (effective length and plain length, both longest first, ties by demand then
  // instance), each with first and best fit, each with every bar length and no option, then one
  // by_bar run. With two bar lengths that makes 2 × 2 × 3 + 1 = 13 candidates.
  std::vector<BarPlan> run() {
    auto order = [&](bool effective) {
      std::vector<std::uint32_t> o(ctx.pieces.size());
      for (std::uint32_t i = 0; i < o.size(); ++i) {
        o[i] = i;
      }
      std::sort(o.begin(), o.end(), [&](std::uint32_t x, std::uint32_t y) {
        const Piece &p = piece(x);
        const Piece &q = piece(y);
        const u128 a = effective ? p.effective() : u128{p.length};
        const u128 b = effective ? q.effective() : u128{q.length};
        if (a != b) {
          return a > b;
        }
        return std::pair(p.demand, p.instance) < std::pair(q.demand, q.instance);
      });
      return o;
    };
    const auto a = order(true);
    const auto b = order(false);
    std::vector<std::optional<std::uint64_t>> options(ctx.group.bar_lengths.begin(),
                                                      ctx.group.bar_lengths.end());
    options.emplace_back(std::nullopt);
    for (const auto *o : {&a, &b}) {
      for (const bool best_fit : {false, true}) {
        for (const auto &option : options) {
          finish(greedy(*o, best_fit, option));
        }
      }
    }
    finish(by_bar(a));
    return best_bars;
  }
};

// The exact search, step by step, visiting every offcut.
struct PlainSearch : Plain {
  // order is the placing order; remaining[d] is the length plus one kerf for every piece from
  // depth d on. inc_length and inc_bars bound the first pass; tie_scrap, tie_offcuts and incumbent
  // decide the second.
  std::vector<std::uint32_t> order{};
  std::vector<u128> remaining{};
  u128 largest_usable = 0;
  u128 trims = 0;
  std::uint64_t bought = 0;
  std::uint64_t new_bars = 0;
  PlainBars bars{};
  std::vector<bool> used{};
  std::uint64_t inc_length = 0;
  std::uint64_t inc_bars = 0;
  std::uint64_t tie_scrap = 0;
  std::uint64_t tie_offcuts = 0;
  std::vector<BarPlan> incumbent{};
  std::optional<PlainBars> best{};
  std::uint64_t nodes = 0;
  std::uint64_t budget = 0;
  bool second = false;
  bool stopped = false;

  // Room between the trims, 0 when the trims take the whole length.
  u128 room(std::uint64_t length) const { return length > trims ? length - trims : 0; }

  // Orders pieces by effective length, longest first and capped at 64 bits, then by length, kerfs,
  // demand and instance. The incumbent's totals give the first bounds.
  void setup(const std::vector<BarPlan> &inc, std::uint64_t nodes_allowed) {
    order.resize(ctx.pieces.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      const Piece &p = piece(x);
      const Piece &q = piece(y);
      const auto key = [](const Piece &r) {
        const u128 e = r.effective();
        return e > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(e);
      };
      if (key(p) != key(q)) {
        return key(p) > key(q);
      }
      return std::tuple(p.length, p.start_kerf, p.end_kerf, p.demand, p.instance) <
             std::tuple(q.length, q.start_kerf, q.end_kerf, q.demand, q.instance);
    });
    // Suffix sums: pieces 1,000 and 500 with kerf 5 give remaining = {1,510, 505, 0}.
    remaining.assign(order.size() + 1, 0);
    for (std::size_t d = order.size(); d-- > 0;) {
      remaining[d] = remaining[d + 1] + piece(order[d]).length + kerf();
    }
    trims = u128{ctx.settings.start_trim} + ctx.settings.end_trim;
    for (const std::uint64_t length : ctx.group.bar_lengths) {
      largest_usable = std::max(largest_usable, room(length));
    }
    used.assign(ctx.group.offcuts.size(), false);
    const GroupTotals totals = group_totals(inc);
    inc_length = totals.new_length;
    inc_bars = totals.new_bar_count;
    tie_scrap = totals.scrap;
    tie_offcuts = totals.offcuts_produced;
    incumbent = inc;
    budget = nodes_allowed;
  }

  // Bounds each node by the free room in open bars plus every unused offcut, then branches the
  // next piece onto existing bars, unused offcuts and new bars.
  void node(std::size_t depth, std::size_t first_bar) {
    if (stopped) {
      return;
    }
    // The budget is tested before the node is counted; once it is spent, stopped is set and every
    // later call returns at once.
    if (budget == 0) {
      stopped = true;
      return;
    }
    --budget;
    ++nodes;
    __extension__ typedef __int128 i128;
    i128 free = 0;
    for (const PlainBar &bar : bars) {
      u128 total = 0;
      std::uint64_t largest = 0;
      for (const std::uint32_t p : bar.pieces) {
        total += piece(p).effective();
        largest = std::max(largest, piece(p).largest_kerf());
      }
      free += std::max(i128{0}, static_cast<i128>(room(bar.length)) -
                                    (static_cast<i128>(total) + largest - kerf()));
    }
    for (std::size_t o = 0; o < used.size(); ++o) {
      if (!used[o]) {
        free += static_cast<i128>(room(ctx.group.offcuts[o].length));
      }
    }
    const u128 rem = remaining[depth];
    u128 extra_length = 0;
    u128 extra_bars = 0;
    // The uncovered length is charged as whole new bars of the largest room: short by 2,500 with
    // room 2,000 and trims 30 gives 2 bars and 2,500 + 2 × 30 = 2,560.
    if (static_cast<i128>(rem) > free) {
      const u128 short_by = rem - static_cast<u128>(free);
      // No bar length leaves any room, so the missing length cannot be bought.
      if (largest_usable == 0) {
        return;
      }
      extra_bars = (short_by + largest_usable - 1) / largest_usable;
      extra_length = short_by + extra_bars * trims;
    }
    const u128 bl = bought + extra_length;
    const u128 bb = new_bars + extra_bars;
    // The first pass keeps a node only when its bound beats the incumbent on length, or ties on
    // length with fewer bars.
    if (!second && !(bl < inc_length || (bl == inc_length && bb < inc_bars))) {
      return;
    }
    // The second pass keeps nodes that exceed the incumbent neither in length nor in bars.
    if (second && (bl > inc_length || bb > inc_bars)) {
      return;
    }
    if (depth == order.size()) {
      // A first-pass leaf becomes the new bound and best. A second-pass leaf replaces the
      // incumbent on smaller scrap then offcuts produced, and on a tie on both by the full plan
      // key.
      if (!second) {
        inc_length = bought;
        inc_bars = new_bars;
        best = bars;
        return;
      }
      auto plans = build_bar_plans(ctx, working(bars)).value();
      const GroupTotals t = group_totals(plans);
      bool replace = std::pair(t.scrap, t.offcuts_produced) < std::pair(tie_scrap, tie_offcuts);
      if (std::pair(t.scrap, t.offcuts_produced) == std::pair(tie_scrap, tie_offcuts)) {
        replace = key(plans) < key(incumbent);
      }
      if (replace) {
        tie_scrap = t.scrap;
        tie_offcuts = t.offcuts_produced;
        incumbent = plans;
      }
      return;
    }
    const std::uint32_t p = order[depth];
    // When the next piece has the same length and kerfs, it may only go on this bar or later ones.
    // Equal pieces are then not tried in both orders across bars.
    const bool same = depth + 1 < order.size() &&
                      piece(order[depth + 1]).length == piece(p).length &&
                      piece(order[depth + 1]).start_kerf == piece(p).start_kerf &&
                      piece(order[depth + 1]).end_kerf == piece(p).end_kerf;
    const auto f = [&](std::size_t i) { return same ? i : 0; };
    const std::size_t present = bars.size();
    for (std::size_t i = first_bar; i < present; ++i) {
      if (fits(bars[i], p)) {
        bars[i].pieces.push_back(p);
        node(depth + 1, f(i));
        bars[i].pieces.pop_back();
      }
    }
    // Only the last offcut length tried is remembered, so an offcut is skipped only when the one
    // tried just before it has the same length; it counts as tried even when the piece did not
    // fit.
    std::optional<std::uint64_t> tried;
    for (std::size_t o = 0; o < used.size(); ++o) {
      const std::uint64_t length = ctx.group.offcuts[o].length;
      if (used[o] || (tried && *tried == length)) {
        continue;
      }
      tried = length;
      PlainBar bar{true, o, length, {}};
      if (!fits(bar, p)) {
        continue;
      }
      bar.pieces.push_back(p);
      used[o] = true;
      bars.push_back(bar);
      node(depth + 1, f(bars.size() - 1));
      bars.pop_back();
      used[o] = false;
    }
    // A new bar adds its length to bought, saturating at the 64-bit limit, and one to new_bars;
    // both are restored after the branch.
    for (const std::uint64_t length : ctx.group.bar_lengths) {
      PlainBar bar{false, 0, length, {}};
      if (!fits(bar, p)) {
        continue;
      }
      bar.pieces.push_back(p);
      const std::uint64_t before = bought;
      bought = saturating_add(bought, length);
      ++new_bars;
      bars.push_back(bar);
      node(depth + 1, f(bars.size() - 1));
      bars.pop_back();
      bought = before;
      --new_bars;
    }
  }
};

// Up to five demands whose quantities are cut down so that their sum never exceeds most_pieces.
// Stock lengths run from 3,000 to 6,500 mm in 500 mm steps, and offcuts from 800 to 3,200 mm in
// 400 mm steps.
Job random_group_job(std::mt19937_64 &rng, int most_pieces) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution(lo, hi)(rng); };
  // "90" and 450 mm appear twice in their lists, so they are drawn twice as often as the others.
  static const char *const angles[] = {"90", "90", "45", "60", "30", "75.5"};
  const std::int64_t lengths[] = {300, 450, 450, 700, 1000, 1200, 1500, 2000, 2950, 3100};
  std::vector<Demand> demands;
  int pieces = 0;
  for (int d = pick(1, 5); d > 0 && pieces < most_pieces; --d) {
    // With most_pieces 9, a quantity is drawn from 1 to 4 and then cut down to the pieces still
    // allowed.
    const int quantity = std::min(pick(1, most_pieces / 3 + 1), most_pieces - pieces);
    pieces += quantity;
    demands.push_back(demand(fmt::format("d{}", pick(0, 3)), lengths[pick(0, 9)] * mm,
                             static_cast<std::uint64_t>(quantity), angles[pick(0, 5)],
                             angles[pick(0, 5)]));
  }
  std::vector<std::int64_t> stock;
  for (int s = pick(1, 3); s > 0; --s) {
    stock.push_back(std::int64_t{pick(6, 13)} * 500 * mm);
  }
  std::vector<StockOffcut> offcuts;
  for (int o = pick(0, 4); o > 0; --o) {
    offcuts.push_back({fmt::format("o{}", o), nm(std::int64_t{pick(2, 8)} * 400 * mm)});
  }
  JobSettings settings{static_cast<std::uint64_t>(pick(0, 5)) * mm,
                       static_cast<std::uint64_t>(pick(0, 15)) * mm,
                       static_cast<std::uint64_t>(pick(0, 15)) * mm,
                       static_cast<std::uint64_t>(pick(1, 8)) * 100 * mm};
  return job_with(std::move(demands), stock, std::move(offcuts), settings);
}

// Groups of up to 12, 45 and 150 pieces in turn. A failing heuristic must fail with
// piece_too_long, and more than half the rounds must be compared.
TEST(PlainRules, HeuristicMatchesOnRandomGroups) {
  std::mt19937_64 rng(5104);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const Job job = random_group_job(rng, round % 3 == 0 ? 12 : (round % 3 == 1 ? 45 : 150));
    const NormalizedJob normalized = validate_job(job).value();
    const JobGroup &group = normalized.groups.at(0);
    // Groups whose demands and stock already raise issues are not compared.
    if (!demand_stock_issues(group, normalized.settings).empty()) {
      continue;
    }
    GroupContext ctx{group, normalized.settings, expand_pieces(group), job.id};
    auto fast = heuristic_group(ctx, core::make_cancel_flag());
    PlainHeuristic plain{{ctx}};
    if (!fast) {
      EXPECT_EQ(fast.error().code, OptIssueCode::piece_too_long) << round;
      continue;
    }
    EXPECT_EQ(*fast, plain.run()) << round;
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// At most nine pieces, so with the large budget the whole search can be compared node for node.
TEST(PlainRules, ExactSearchMatchesNodeForNode) {
  std::mt19937_64 rng(5107);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const Job job = random_group_job(rng, 9);
    const NormalizedJob normalized = validate_job(job).value();
    const JobGroup &group = normalized.groups.at(0);
    if (!demand_stock_issues(group, normalized.settings).empty()) {
      continue;
    }
    GroupContext ctx{group, normalized.settings, expand_pieces(group), job.id};
    auto heuristic = heuristic_group(ctx, core::make_cancel_flag());
    if (!heuristic) {
      continue;
    }
    for (const bool second : {false, true}) {
      // The 37-node budget stops the search partway, so the order of visits and the point where
      // stopping takes effect must match too.
      for (const std::uint64_t allowed : {std::uint64_t{2'000'000}, std::uint64_t{37}}) {
        std::uint64_t budget = allowed;
        ExactSearchState fast =
            exact_search_setup(ctx, group_totals(*heuristic), *heuristic, budget, nullptr);
        fast.mode = second ? SearchMode::second_pass : SearchMode::first_pass;
        ASSERT_EQ(exact_search(fast, 0, 0), std::nullopt);
        PlainSearch plain{{ctx}};
        plain.setup(*heuristic, allowed);
        plain.second = second;
        plain.node(0, 0);
        EXPECT_EQ(fast.node_counter, plain.nodes) << round;
        EXPECT_EQ(budget, plain.budget) << round;
        EXPECT_EQ(fast.stopped, plain.stopped) << round;
        EXPECT_EQ(fast.incumbent_length, plain.inc_length) << round;
        EXPECT_EQ(fast.incumbent->held()->bars, plain.incumbent) << round;
        ASSERT_EQ(fast.best.has_value(), plain.best.has_value()) << round;
        if (fast.best) {
          EXPECT_EQ(build_bar_plans(ctx, *fast.best).value(),
                    build_bar_plans(ctx, plain.working(*plain.best)).value())
              << round;
        }
      }
    }
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// The optimiser's own ranking, counting the offers that only the texts decide:
// the four numbers equal, the plans not.
int text_decided = 0;
// Behaves as the plain ranking but counts the offers whose four ranking numbers equal the held
// plan's while the plans differ, so only the texts can decide them.
class CountingBest : public BestPlan {
public:
  void offer(GroupPlan candidate) override {
    const auto numbers = [](const GroupPlan &p) {
      return std::tie(p.totals.new_length, p.totals.new_bar_count, p.totals.scrap,
                      p.totals.offcuts_produced);
    };
    if (held_ && numbers(candidate) == numbers(*held_) && candidate != *held_) {
      ++text_decided;
    }
    BestPlan::offer(std::move(candidate));
  }
};
// Fits PlanRanking, so optimize_job can take it in place of rank_by_plan_key.
std::unique_ptr<BestPlan> counting() { return std::make_unique<CountingBest>(); }

// The optimiser ranks its candidates without writing their texts; ranked by
// the whole texts as it was, every run gives the same plan to the byte.
TEST(PlainRules, RankingWithoutTextsGivesTheSamePlans) {
  std::mt19937_64 rng(5103);
  int planned = 0;
  for (int round = 0; round < 40; ++round) {
    const Job job = random_group_job(rng, round % 2 == 0 ? 45 : 9);
    // The same job under both rankings must give the same error or the same plan, byte for byte.
    const auto ours = optimize_job(job, core::make_cancel_flag(), counting);
    const auto by_text = optimize_job(job, core::make_cancel_flag(), rank_by_text);
    ASSERT_EQ(ours.has_value(), by_text.has_value()) << round;
    if (!ours) {
      EXPECT_EQ(ours.error(), by_text.error()) << round;
      continue;
    }
    EXPECT_EQ(plan_to_json(*ours), plan_to_json(*by_text)) << round;
    planned += ours->complete ? 1 : 0;
  }
  EXPECT_GT(planned, 20);
  // text_decided adds up over every round, so a total above 1,000 shows the texts decided many of
  // the rankings compared here.
  EXPECT_GT(text_decided, 1000);
}

} // namespace
} // namespace tobrek::opt
