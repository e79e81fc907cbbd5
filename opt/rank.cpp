/*
 * Builds candidate group plans and keeps the best. offer replaces the held plan only on a strictly
 * smaller plan key, so of equal candidates the first one offered stays; take moves the plan out
 * and leaves the holder empty.
 */
#include "opt/rank.hpp"

#include "opt/plan_json.hpp"

namespace tobrek::opt {

GroupPlan candidate_plan(const GroupKey &key, std::vector<BarPlan> bars) {
  GroupPlan plan;
  plan.key = key;
  // The totals are taken before bars is moved into the plan, while it still holds the bars.
  plan.totals = group_totals(bars);
  plan.bars = std::move(bars);
  plan.quality = QualityProvenBest{};
  return plan;
}

void BestPlan::offer(GroupPlan candidate) {
  if (!held_ || compare_plan_keys(candidate, *held_) < 0) {
    held_ = std::move(candidate);
  }
}

GroupPlan BestPlan::take() {
  // A plan must be held when this is called.
  GroupPlan plan = std::move(*held_);
  held_.reset();
  return plan;
}

std::unique_ptr<BestPlan> rank_by_plan_key() { return std::make_unique<BestPlan>(); }

} // namespace tobrek::opt
