// The best of the candidate plans of one group, by the plan key: the
// heuristic, the exact search and the driver each keep theirs in one.
#pragma once

#include "opt/plan.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tobrek::opt {

// A candidate as the searches rank it: the group's key, the bars and their
// totals, lower bound 0/0, quality proven best, not proven, no errors.
GroupPlan candidate_plan(const GroupKey &key, std::vector<BarPlan> bars);

// Holds the best candidate offered so far. Its calls are virtual so that a
// benchmark can run the very same searches ranking another way.
class BestPlan {
public:
  virtual ~BestPlan() = default;
  // Holds the plan whatever its key.
  virtual void hold(GroupPlan plan) { held_ = std::move(plan); }
  // Holds the candidate when nothing is held or its plan key is strictly
  // smaller than the held plan's: on a tie the held plan stays.
  virtual void offer(GroupPlan candidate);
  const std::optional<GroupPlan> &held() const { return held_; }
  // Hands the held plan over; nothing is held afterwards.
  GroupPlan take();

protected:
  std::optional<GroupPlan> held_;
};

// Where the optimiser takes a BestPlan from for each group.
using PlanRanking = std::unique_ptr<BestPlan> (*)();

// The optimiser's own ranking: compare_plan_keys.
std::unique_ptr<BestPlan> rank_by_plan_key();

} // namespace tobrek::opt
