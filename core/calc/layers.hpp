// Dependency ordering over plain node numbers: the layered evaluation order,
// the depth of every node and, when nodes stay unplaced, the cycle they hold.
// The output graph of a typology is built on it; kept apart so the ordering
// can be reasoned about without catalogue records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tobrek::core::calc {

struct LayeredOrder {
  std::vector<std::size_t> order; // placed nodes, layer by layer, each layer by node number
  std::vector<std::uint32_t>
      depth; // per node: longest chain ending at it, itself included; 0 when unplaced
  std::vector<bool> placed; // per node
};

// `deps[i]` lists the nodes node i depends on, sorted by number, no repeats,
// every entry below deps.size().
LayeredOrder order_by_layers(const std::vector<std::vector<std::size_t>> &deps);

// The cycle met by walking from the lowest unplaced node, always stepping to
// the lowest unplaced dependency. Returns the loop in walk order (its first
// node is where the walk closed); empty when every node is placed.
std::vector<std::size_t> find_cycle(const std::vector<std::vector<std::size_t>> &deps,
                                    const std::vector<bool> &placed);

} // namespace tobrek::core::calc
