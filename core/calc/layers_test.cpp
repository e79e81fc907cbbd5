#include "calc/layers.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::calc {
namespace {

using Deps = std::vector<std::vector<std::size_t>>;

TEST(OrderByLayers, PlacesEachLayerByNodeNumberAndMeasuresDepth) {
  struct Case {
    const char *what;
    Deps deps;
    std::vector<std::size_t> order;
    std::vector<std::uint32_t> depth;
  };
  const Case cases[] = {
      {"no nodes", {}, {}, {}},
      {"independent nodes keep their numbers", {{}, {}, {}}, {0, 1, 2}, {1, 1, 1}},
      // node 0 waits for 1, which is in the first layer: 0 comes after 2.
      {"later layer after every earlier one", {{1}, {}, {}}, {1, 2, 0}, {2, 1, 1}},
      // 3 is freed by 2 before 0 is freed by 1, but the layer is re-sorted.
      {"layer re-sorted", {{1}, {}, {}, {2}}, {1, 2, 0, 3}, {2, 1, 1, 2}},
      {"diamond takes the longest chain", {{}, {0}, {0, 1}, {2}}, {0, 1, 2, 3}, {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const LayeredOrder got = order_by_layers(c.deps);
    EXPECT_EQ(got.order, c.order);
    EXPECT_EQ(got.depth, c.depth);
    EXPECT_EQ(got.order.size(), c.deps.size());
    EXPECT_TRUE(find_cycle(c.deps, got.placed).empty());
  }
}

TEST(OrderByLayers, CycleIsTheLoopTheWalkFallsInto) {
  struct Case {
    const char *what;
    Deps deps;
    std::vector<std::size_t> cycle;
  };
  const Case cases[] = {
      {"self loop", {{0}}, {0}},
      {"two nodes", {{1}, {0}}, {0, 1}},
      // The walk starts at 0 (unplaced, outside the loop) and falls into 1 <-> 2.
      {"walk starts outside the loop", {{1}, {2}, {1}}, {1, 2}},
      // From 2 the lowest unplaced dependency is 3, not the placed 0.
      {"placed dependencies are not stepped on", {{}, {2}, {0, 3}, {2}}, {2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const LayeredOrder got = order_by_layers(c.deps);
    EXPECT_LT(got.order.size(), c.deps.size());
    EXPECT_EQ(find_cycle(c.deps, got.placed), c.cycle);
  }
}

} // namespace
} // namespace tobrek::core::calc
