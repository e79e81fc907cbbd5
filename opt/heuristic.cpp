#include "opt/heuristic.hpp"

#include <algorithm>
#include <optional>

namespace tobrek::opt {

OptIssue no_room_issue(const GroupContext &ctx, const Piece &piece) {
  OptIssue issue = make_issue(OptIssueCode::piece_too_long);
  issue.params.emplace("label", ctx.group.demands[piece.demand].label);
  return issue;
}

namespace {

using PieceOrder = std::vector<std::uint32_t>;
using Bars = std::vector<WorkingBar>;

enum class Rule { first_fit, best_fit };

// Cancel polls inside a candidate: they end a long run early and never change
// what a run that is not cancelled computes.
OptIssue cancelled() { return make_issue(OptIssueCode::cancelled); }

// The room each bar has left for pieces (usable length minus its effective
// total), in a max tree over bar positions. No bar with less room than a
// piece's effective length can hold it, so the greedy candidates visit only
// the bars that might, in the same order as a plain scan.
// Beside it, each bar's slack in a min tree: adding a piece lowers a bar's
// slack by at most the piece's length, both its kerfs and the largest kerf of
// the group, so a best fit skips the bars that cannot beat the one it holds.
class RoomIndex {
public:
  RoomIndex(const GroupContext &ctx, std::size_t capacity) : ctx_(ctx) {
    while (size_ < capacity) {
      size_ *= 2;
    }
    tree_.assign(2 * size_, no_room);
    slack_tree_.assign(2 * size_, UINT64_MAX);
    for (const Piece &piece : ctx.pieces) {
      largest_kerf_ = std::max(largest_kerf_, piece.largest_kerf());
    }
  }

  void update(const std::vector<WorkingBar> &bars, std::size_t i) {
    const auto usable = usable_length(ctx_.settings, bars[i].length);
    i128 room = usable ? static_cast<i128>(*usable) - static_cast<i128>(bars[i].total) : no_room;
    std::size_t node = size_ + i;
    tree_[node] = room;
    slack_tree_[node] = bar_slack(ctx_, bars[i]);
    for (node /= 2; node >= 1; node /= 2) {
      tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
      slack_tree_[node] = std::min(slack_tree_[2 * node], slack_tree_[2 * node + 1]);
    }
  }

  // Calls visit(i) for each position in [from, to) whose room is at least
  // the piece's effective length, in ascending order, until visit returns
  // true. With `beat` set, bars whose slack with the piece cannot be below
  // *beat are passed over.
  template <class Visit>
  void each(std::size_t from, std::size_t to, const Piece &piece, Visit &&visit,
            const std::optional<std::uint64_t> *beat = nullptr) const {
    const i128 wanted = static_cast<i128>(piece.effective());
    const u128 drop = u128{piece.length} + piece.start_kerf + piece.end_kerf + largest_kerf_;
    each_in(1, 0, size_, from, to, wanted, visit, beat, drop);
  }

private:
  __extension__ typedef __int128 i128;
  static constexpr i128 no_room = -1;

  template <class Visit>
  bool each_in(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::size_t to,
               i128 wanted, Visit &visit, const std::optional<std::uint64_t> *beat,
               u128 drop) const {
    if (hi <= from || to <= lo || tree_[node] < wanted) {
      return false;
    }
    if (beat != nullptr && beat->has_value()) {
      const std::uint64_t least = slack_tree_[node];
      if (least > drop && least - drop >= **beat) {
        return false;
      }
    }
    if (hi - lo == 1) {
      return visit(lo);
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    return each_in(2 * node, lo, mid, from, to, wanted, visit, beat, drop) ||
           each_in(2 * node + 1, mid, hi, from, to, wanted, visit, beat, drop);
  }

  const GroupContext &ctx_;
  std::size_t size_ = 1;
  std::vector<i128> tree_;
  std::vector<std::uint64_t> slack_tree_;
  std::uint64_t largest_kerf_ = 0;
};

struct Heuristic {
  const GroupContext &ctx;
  const core::CancelFlag &cancel;
  std::size_t offcut_count = 0;
  // Per piece: position of the shortest stock length it fits alone on, or
  // stock size when none (fitting grows with the length).
  std::vector<std::size_t> shortest_stock;
  std::unique_ptr<BestPlan> best;

  Heuristic(const GroupContext &context, const core::CancelFlag &flag)
      : ctx(context), cancel(flag), offcut_count(context.group.offcuts.size()),
        best(context.ranking()) {
    const auto &lengths = ctx.group.bar_lengths;
    shortest_stock.reserve(ctx.pieces.size());
    for (const Piece &piece : ctx.pieces) {
      std::size_t at = 0;
      while (at < lengths.size() && !bar_fits(ctx, new_working_bar(lengths[at]), piece)) {
        ++at;
      }
      shortest_stock.push_back(at);
    }
  }

  bool fits_stock_alone(std::uint32_t piece) const {
    return shortest_stock[piece] < ctx.group.bar_lengths.size();
  }

  bool fits_offcut_alone(const Piece &piece) const {
    for (std::size_t i = 0; i < offcut_count; ++i) {
      if (bar_fits(ctx, offcut_working_bar(ctx, i), piece)) {
        return true;
      }
    }
    return false;
  }

  // Among bars [from, to) except `skip`, the chosen one for the piece, or
  // none. With a room index only the bars with room enough are looked at.
  std::optional<std::size_t> choose(const Bars &bars, std::size_t from, std::size_t to,
                                    std::uint32_t piece, Rule rule, std::size_t skip = SIZE_MAX,
                                    const RoomIndex *rooms = nullptr) const {
    std::optional<std::size_t> chosen;
    std::optional<std::uint64_t> chosen_slack;
    const auto consider = [&](std::size_t i) {
      if (i == skip || !bar_fits(ctx, bars[i], piece)) {
        return false;
      }
      if (rule == Rule::first_fit) {
        chosen = i;
        return true;
      }
      const std::uint64_t slack = slack_with(ctx, bars[i], piece);
      if (!chosen || slack < *chosen_slack) {
        chosen = i;
        chosen_slack = slack;
      }
      return false;
    };
    if (rooms != nullptr) {
      rooms->each(from, to, ctx.pieces[piece], consider,
                  rule == Rule::best_fit ? &chosen_slack : nullptr);
      return chosen;
    }
    for (std::size_t i = from; i < to; ++i) {
      if (consider(i)) {
        break;
      }
    }
    return chosen;
  }

  // Offcut bars first, then the new bars.
  std::optional<std::size_t> choose_bar(const Bars &bars, std::uint32_t piece, Rule rule,
                                        std::size_t skip = SIZE_MAX,
                                        const RoomIndex *rooms = nullptr) const {
    if (auto on_offcut = choose(bars, 0, offcut_count, piece, rule, skip, rooms)) {
      return on_offcut;
    }
    return choose(bars, offcut_count, bars.size(), piece, rule, skip, rooms);
  }

  struct Start {
    Bars bars;
    PieceOrder remaining;
  };

  std::expected<Start, OptIssue> start_bars(const PieceOrder &order) const {
    Start start;
    start.bars.reserve(offcut_count);
    for (std::size_t i = 0; i < offcut_count; ++i) {
      start.bars.push_back(offcut_working_bar(ctx, i));
    }
    for (const std::uint32_t piece : order) {
      if (fits_stock_alone(piece)) {
        start.remaining.push_back(piece);
        continue;
      }
      const auto chosen = choose(start.bars, 0, offcut_count, piece, Rule::best_fit);
      if (!chosen) {
        return std::unexpected(no_room_issue(ctx, ctx.pieces[piece]));
      }
      place_piece(ctx, start.bars[*chosen], piece);
    }
    return start;
  }

  // option: a stock position, or none for shortest fitting.
  std::expected<Bars, OptIssue> greedy(const PieceOrder &order, Rule rule,
                                       std::optional<std::size_t> option) const {
    auto start = start_bars(order);
    if (!start) {
      return std::unexpected(start.error());
    }
    Bars &bars = start->bars;
    const auto &lengths = ctx.group.bar_lengths;
    // Every bar is an offcut or is opened for one piece: that bounds the count.
    RoomIndex rooms(ctx, offcut_count + start->remaining.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
      rooms.update(bars, i);
    }
    for (const std::uint32_t piece : start->remaining) {
      if (core::is_cancelled(cancel)) {
        return std::unexpected(cancelled());
      }
      if (auto chosen = choose_bar(bars, piece, rule, SIZE_MAX, &rooms)) {
        place_piece(ctx, bars[*chosen], piece);
        rooms.update(bars, *chosen);
        continue;
      }
      const std::size_t shortest = shortest_stock[piece];
      if (shortest >= lengths.size()) {
        return std::unexpected(no_room_issue(ctx, ctx.pieces[piece]));
      }
      const std::size_t at = option && *option >= shortest ? *option : shortest;
      bars.push_back(new_working_bar(lengths[at]));
      place_piece(ctx, bars.back(), piece);
      rooms.update(bars, bars.size() - 1);
    }
    return std::move(start->bars);
  }

  struct FillSearch {
    std::uint64_t usable = 0;
    const PieceOrder &candidates;
    std::uint64_t nodes = 0;
    std::optional<u128> best_need;
    std::vector<std::size_t> best;
    std::vector<std::size_t> chosen;
    // Per position, the end of its run of identical neighbours: a level
    // skips the rest of a run at once instead of one candidate at a time, so
    // long runs (such as pieces that take no room) cost no quadratic scans.
    std::vector<std::size_t> run_end;
  };

  static bool identical(const Piece &a, const Piece &b) {
    return a.length == b.length && a.start_kerf == b.start_kerf && a.end_kerf == b.end_kerf;
  }

  std::vector<std::size_t> runs_of(const PieceOrder &candidates) const {
    std::vector<std::size_t> ends(candidates.size());
    for (std::size_t i = candidates.size(); i-- > 0;) {
      const bool joined = i + 1 < candidates.size() &&
                          identical(ctx.pieces[candidates[i]], ctx.pieces[candidates[i + 1]]);
      ends[i] = joined ? ends[i + 1] : i + 1;
    }
    return ends;
  }

  static constexpr std::uint64_t fill_node_limit = 20'000;

  // One level of the subset search: candidates after `start` are tried from
  // `next` on, the chosen ones so far summing to `total` with `largest`.
  struct FillLevel {
    std::size_t start;
    u128 total;
    std::uint64_t largest;
    std::size_t next;
  };

  // The level's first candidate short enough for the room left, or none
  // when the chosen pieces already overfill the bar.
  std::optional<FillLevel> fill_level(const FillSearch &search, std::size_t start, u128 total,
                                      std::uint64_t largest) const {
    const std::uint64_t kerf = ctx.settings.kerf;
    const std::uint64_t excess = largest > kerf ? largest - kerf : 0;
    if (total > search.usable || search.usable - total < excess) {
      return std::nullopt;
    }
    const u128 free = search.usable - total - excess;
    const auto &cands = search.candidates;
    auto from = cands.begin() + static_cast<std::ptrdiff_t>(start);
    const auto h = std::partition_point(
        from, cands.end(), [&](std::uint32_t id) { return ctx.pieces[id].effective() > free; });
    return FillLevel{start, total, largest, static_cast<std::size_t>(h - cands.begin())};
  }

  // Depth first, each level trying its candidates in order and descending
  // into each one that fits. The levels sit on an explicit stack: a bar may
  // take thousands of pieces, too deep for the call stack.
  void best_fill_bar(FillSearch &search, std::size_t start, u128 total,
                     std::uint64_t largest) const {
    const std::uint64_t kerf = ctx.settings.kerf;
    const auto &cands = search.candidates;
    std::vector<FillLevel> levels;
    if (auto root = fill_level(search, start, total, largest)) {
      levels.push_back(*root);
    }
    while (!levels.empty()) {
      FillLevel &level = levels.back();
      std::optional<FillLevel> deeper;
      // A candidate equal to the one before it (at or after the level's
      // start) is skipped, so after any candidate the rest of its run is too.
      while (!deeper && level.next < cands.size() && search.nodes < fill_node_limit) {
        const std::size_t h = level.next;
        level.next = search.run_end[h];
        const Piece &piece = ctx.pieces[cands[h]];
        if (h >= level.start + 1 && identical(ctx.pieces[cands[h - 1]], piece)) {
          continue;
        }
        const u128 next_total = level.total + piece.effective();
        const std::uint64_t next_largest = std::max(level.largest, piece.largest_kerf());
        const u128 need = conservative_need(next_total, next_largest, kerf);
        if (need > search.usable) {
          continue;
        }
        ++search.nodes;
        search.chosen.push_back(h);
        if (!search.best_need || need > *search.best_need) {
          search.best_need = need;
          search.best = search.chosen;
        }
        deeper = fill_level(search, h + 1, next_total, next_largest);
        if (!deeper) {
          search.chosen.pop_back();
        }
      }
      if (deeper) {
        levels.push_back(*deeper);
        continue;
      }
      levels.pop_back();
      if (!levels.empty()) {
        search.chosen.pop_back();
      }
    }
  }

  std::expected<Bars, OptIssue> fill_bars_in_order(const PieceOrder &order) const {
    auto start = start_bars(order);
    if (!start) {
      return std::unexpected(start.error());
    }
    Bars &bars = start->bars;
    PieceOrder &remaining = start->remaining;
    const std::uint64_t longest = ctx.group.bar_lengths.back();
    for (std::size_t visit = 0; !remaining.empty(); ++visit) {
      if (core::is_cancelled(cancel)) {
        return std::unexpected(cancelled());
      }
      const bool fresh = visit == bars.size();
      if (fresh) {
        bars.push_back(new_working_bar(longest));
      }
      WorkingBar &bar = bars[visit];
      const auto taken = std::find_if(remaining.begin(), remaining.end(),
                                      [&](std::uint32_t id) { return bar_fits(ctx, bar, id); });
      if (taken == remaining.end()) {
        if (fresh) {
          return std::unexpected(no_room_issue(ctx, ctx.pieces[remaining.front()]));
        }
        continue;
      }
      const std::uint32_t first = *taken;
      remaining.erase(taken);
      const Piece &piece = ctx.pieces[first];
      FillSearch search{usable_length(ctx.settings, bar.length).value_or(0),
                        remaining,
                        0,
                        {},
                        {},
                        {},
                        runs_of(remaining)};
      best_fill_bar(search, 0, bar.total + piece.effective(),
                    std::max(bar.largest_kerf, piece.largest_kerf()));
      place_piece(ctx, bar, first);
      std::vector<bool> take(remaining.size(), false);
      for (const std::size_t at : search.best) {
        place_piece(ctx, bar, remaining[at]);
        take[at] = true;
      }
      PieceOrder left;
      left.reserve(remaining.size());
      for (std::size_t i = 0; i < remaining.size(); ++i) {
        if (!take[i]) {
          left.push_back(remaining[i]);
        }
      }
      remaining = std::move(left);
    }
    return std::move(start->bars);
  }

  void recut(Bars &bars) const {
    const auto &lengths = ctx.group.bar_lengths;
    for (std::size_t i = offcut_count; i < bars.size(); ++i) {
      WorkingBar &bar = bars[i];
      if (bar.pieces.empty()) {
        continue;
      }
      const u128 need = conservative_need(bar.total, bar.largest_kerf, ctx.settings.kerf);
      for (const std::uint64_t length : lengths) {
        const auto usable = usable_length(ctx.settings, length);
        if (usable && need <= *usable) {
          bar.length = length;
          break;
        }
      }
    }
  }

  // Tries to empty one new bar into the others; true when it moved.
  bool eliminate_bar(Bars &bars, std::size_t b, RoomIndex &rooms) const {
    PieceOrder content = bars[b].pieces;
    std::sort(content.begin(), content.end(), [&](std::uint32_t x, std::uint32_t y) {
      const Piece &p = ctx.pieces[x];
      const Piece &q = ctx.pieces[y];
      if (p.effective() != q.effective()) {
        return p.effective() > q.effective();
      }
      if (p.demand != q.demand) {
        return p.demand < q.demand;
      }
      return p.instance < q.instance;
    });
    if (content.empty() || !choose_bar(bars, content.front(), Rule::first_fit, b, &rooms)) {
      return false;
    }
    // Moves are made in place and taken back on failure, which leaves the bars
    // as a discarded copy would.
    std::vector<std::pair<std::size_t, std::uint32_t>> moved;
    for (const std::uint32_t piece : content) {
      const auto target = choose_bar(bars, piece, Rule::best_fit, b, &rooms);
      if (!target) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
          remove_piece(ctx, bars[it->first], it->second);
          rooms.update(bars, it->first);
        }
        return false;
      }
      place_piece(ctx, bars[*target], piece);
      rooms.update(bars, *target);
      moved.emplace_back(*target, piece);
    }
    bars.erase(bars.begin() + static_cast<std::ptrdiff_t>(b));
    return true;
  }

  std::optional<OptIssue> eliminate(Bars &bars) const {
    const std::size_t passes = bars.size() - offcut_count;
    for (std::size_t pass = 0; pass < passes; ++pass) {
      RoomIndex rooms(ctx, bars.size());
      for (std::size_t i = 0; i < bars.size(); ++i) {
        rooms.update(bars, i);
      }
      std::vector<std::pair<std::uint64_t, std::size_t>> order;
      for (std::size_t i = offcut_count; i < bars.size(); ++i) {
        order.emplace_back(bar_slack(ctx, bars[i]), i);
      }
      std::sort(order.begin(), order.end(), [](const auto &x, const auto &y) {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
      });
      bool moved = false;
      for (const auto &[slack, b] : order) {
        if (core::is_cancelled(cancel)) {
          return cancelled();
        }
        if (eliminate_bar(bars, b, rooms)) {
          moved = true;
          break;
        }
      }
      if (!moved) {
        break;
      }
    }
    return std::nullopt;
  }

  std::optional<OptIssue> finish_candidate(Bars bars) {
    recut(bars);
    if (auto issue = eliminate(bars)) {
      return issue;
    }
    auto plans = build_bar_plans(ctx, bars);
    if (!plans) {
      return plans.error();
    }
    best->offer(candidate_plan(ctx.group.key, std::move(*plans)));
    return std::nullopt;
  }
};

PieceOrder order_by(const GroupContext &ctx, bool effective) {
  PieceOrder order(ctx.pieces.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const Piece &p = ctx.pieces[x];
    const Piece &q = ctx.pieces[y];
    const u128 a = effective ? p.effective() : u128{p.length};
    const u128 b = effective ? q.effective() : u128{q.length};
    if (a != b) {
      return a > b;
    }
    if (p.demand != q.demand) {
      return p.demand < q.demand;
    }
    return p.instance < q.instance;
  });
  return order;
}

} // namespace

std::expected<std::vector<BarPlan>, OptIssue> heuristic_group(const GroupContext &ctx,
                                                              const core::CancelFlag &cancel) {
  Heuristic heuristic(ctx, cancel);
  for (std::uint32_t i = 0; i < ctx.pieces.size(); ++i) {
    if (!heuristic.fits_stock_alone(i) && !heuristic.fits_offcut_alone(ctx.pieces[i])) {
      return std::unexpected(no_room_issue(ctx, ctx.pieces[i]));
    }
  }
  const PieceOrder order_a = order_by(ctx, true);
  const PieceOrder order_b = order_by(ctx, false);
  std::vector<std::optional<std::size_t>> options;
  for (std::size_t i = 0; i < ctx.group.bar_lengths.size(); ++i) {
    options.emplace_back(i);
  }
  options.emplace_back(std::nullopt);

  for (const PieceOrder *order : {&order_a, &order_b}) {
    for (const Rule rule : {Rule::first_fit, Rule::best_fit}) {
      for (const auto &option : options) {
        if (core::is_cancelled(cancel)) {
          return std::unexpected(cancelled());
        }
        auto bars = heuristic.greedy(*order, rule, option);
        if (!bars) {
          return std::unexpected(bars.error());
        }
        if (auto issue = heuristic.finish_candidate(std::move(*bars))) {
          return std::unexpected(*issue);
        }
      }
    }
  }
  if (core::is_cancelled(cancel)) {
    return std::unexpected(cancelled());
  }
  auto bars = heuristic.fill_bars_in_order(order_a);
  if (!bars) {
    return std::unexpected(bars.error());
  }
  if (auto issue = heuristic.finish_candidate(std::move(*bars))) {
    return std::unexpected(*issue);
  }
  return std::move(heuristic.best->take().bars);
}

} // namespace tobrek::opt
