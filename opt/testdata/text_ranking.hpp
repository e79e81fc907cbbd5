// The plan key as the optimiser ranked by it before: every candidate's whole
// group plan text written with group_plan_to_json and compared, the held
// plan's score kept until it is replaced. Tests and benchmarks set the
// optimiser's own ranking beside it.
#pragma once

#include "opt/plan_json.hpp"
#include "opt/rank.hpp"

#include <memory>
#include <optional>

namespace tobrek::opt::testing {

class BestByText : public BestPlan {
public:
  void hold(GroupPlan plan) override {
    held_ = std::move(plan);
    score_.reset();
  }
  void offer(GroupPlan candidate) override {
    GroupPlanScore score = group_plan_to_json(candidate);
    if (held_ && !score_) {
      score_ = group_plan_to_json(*held_);
    }
    if (!held_ || score < *score_) {
      held_ = std::move(candidate);
      score_ = std::move(score);
    }
  }

private:
  std::optional<GroupPlanScore> score_;
};

inline std::unique_ptr<BestPlan> rank_by_text() { return std::make_unique<BestByText>(); }

} // namespace tobrek::opt::testing
