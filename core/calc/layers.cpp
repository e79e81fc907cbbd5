/*
 * Orders nodes by their dependencies, one layer at a time. The first layer holds every node with
 * no dependencies. Each later layer holds the nodes whose last dependency was placed in the layer
 * before, sorted by number. Depths are then taken along that order. Nodes that are never freed
 * stay unplaced, and find_cycle walks them to the loop that holds them.
 */
#include "calc/layers.hpp"

#include <algorithm>

namespace tobrek::core::calc {

LayeredOrder order_by_layers(const std::vector<std::vector<std::size_t>> &deps) {
  const std::size_t n = deps.size();
  LayeredOrder out;
  out.depth.assign(n, 0);
  out.placed.assign(n, false);
  out.order.reserve(n);

  // waiting counts each node's unplaced dependencies; dependents is the reverse edge list, so
  // placing a node can free the nodes that use it.
  std::vector<std::size_t> waiting(n, 0);
  std::vector<std::vector<std::size_t>> dependents(n);
  std::vector<std::size_t> layer;
  for (std::size_t i = 0; i < n; ++i) {
    waiting[i] = deps[i].size();
    for (std::size_t d : deps[i])
      dependents[d].push_back(i);
    if (waiting[i] == 0)
      layer.push_back(i);
  }
  while (!layer.empty()) {
    std::vector<std::size_t> next;
    for (std::size_t node : layer) {
      out.order.push_back(node);
      out.placed[node] = true;
      for (std::size_t user : dependents[node])
        if (--waiting[user] == 0)
          next.push_back(user);
    }
    // Nodes are freed in the order their last dependency is reached, so sorting is needed to place
    // them by number; e.g. {{1},{},{},{2}} frees 3 before 0, but 0 is placed first.
    std::sort(next.begin(), next.end());
    layer = std::move(next);
  }
  // Going in placed order means every dependency's depth is final before it is read; unplaced
  // nodes keep depth 0.
  for (std::size_t node : out.order) {
    std::uint32_t deepest = 0;
    for (std::size_t d : deps[node])
      deepest = std::max(deepest, out.depth[d]);
    out.depth[node] = deepest + 1;
  }
  return out;
}

std::vector<std::size_t> find_cycle(const std::vector<std::vector<std::size_t>> &deps,
                                    const std::vector<bool> &placed) {
  const std::size_t n = deps.size();
  std::size_t current = n;
  for (std::size_t i = 0; i < n; ++i)
    if (!placed[i]) {
      current = i;
      break;
    }
  if (current == n)
    return {};
  // seen_at holds each visited node's position in the walk, so the loop can be cut where the walk
  // first comes back to a node.
  constexpr std::size_t unseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> seen_at(n, unseen);
  std::vector<std::size_t> walk;
  while (seen_at[current] == unseen) {
    seen_at[current] = walk.size();
    walk.push_back(current);
    std::size_t step = n;
    for (std::size_t d : deps[current])
      if (!placed[d]) {
        step = d;
        break;
      }
    // An unplaced node always keeps an unplaced dependency; guard anyway.
    if (step == n)
      return {};
    current = step;
  }
  // The walk may start outside the loop: {{1},{2},{1}} visits 0, 1, 2 and comes back to 1, so the
  // result is the tail from seen_at[1], {1,2}.
  return {walk.begin() + static_cast<std::ptrdiff_t>(seen_at[current]), walk.end()};
}

} // namespace tobrek::core::calc
