// Depth-first branch and bound over the placements of a small group's pieces
// on offcuts and new bars, costed by new-bar length then count, under a node
// budget shared by reference; a second mode looks, among placements no worse,
// for less scrap, fewer offcuts produced or a smaller plan key.
#pragma once

#include "base/cancel.hpp"
#include "opt/bars.hpp"

#include <optional>

namespace tobrek::opt {

enum class SearchMode : std::uint8_t { first_pass, second_pass };

struct ExactSearchState {
  const GroupContext &ctx;
  std::vector<std::uint32_t> order{}; // piece positions in search order
  std::vector<u128> remaining{};      // per depth: sum of length + kerf still to place
  u128 largest_usable = 0;            // M
  u128 trims = 0;                     // T
  std::uint64_t bought = 0;
  std::uint64_t new_bars = 0;
  std::vector<WorkingBar> bars{};
  std::vector<bool> used_offcuts{};
  // Offcuts of equal length sit side by side (longest first) and are used in
  // list order, so the used ones of a run are always its first ones: per run
  // its end and how many are used. With the room of the unused ones kept as a
  // sum, a node costs one pass over its bars, not over every offcut.
  std::vector<std::size_t> run_ends{};
  std::vector<std::size_t> run_used{};
  u128 unused_offcut_room = 0;
  std::uint64_t incumbent_length = 0;
  std::uint64_t incumbent_bars = 0;
  // The second pass's incumbent, always held.
  std::unique_ptr<BestPlan> incumbent{};
  std::optional<std::vector<WorkingBar>> best{};
  std::uint64_t node_counter = 0;
  std::uint64_t &budget;
  core::CancelFlag cancel;
  SearchMode mode = SearchMode::first_pass;
  bool stopped = false;
};

ExactSearchState exact_search_setup(const GroupContext &ctx, const GroupTotals &incumbent_totals,
                                    std::vector<BarPlan> incumbent_bars, std::uint64_t &budget,
                                    core::CancelFlag cancel);

// Returns an issue only to stop the whole run.
std::optional<OptIssue> exact_search(ExactSearchState &state, std::size_t depth,
                                     std::size_t first_bar);

} // namespace tobrek::opt
