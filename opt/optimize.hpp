// The optimiser's entry point: validate the job, plan every profile/colour
// group (heuristic, lower bound, node-limited exact search, then a second pass
// over small groups), verify the plan and return it, or the issues.
#pragma once

#include "base/cancel.hpp"
#include "opt/issue.hpp"
#include "opt/job.hpp"
#include "opt/plan.hpp"
#include "opt/rank.hpp"

#include <expected>
#include <vector>

namespace tobrek::opt {

inline constexpr std::uint64_t first_pass_nodes = 2'000'000;
inline constexpr std::uint64_t second_pass_nodes = 200'000;
inline constexpr std::size_t search_piece_limit = 30;

// The second pass's nodes, shared out group by group: each eligible group gets
// an equal part of what is left, and what a group does not use passes on.
class NodeShares {
public:
  NodeShares(std::uint64_t left, std::uint64_t groups) : left_(left), groups_(groups) {}
  // The next group's share; call once per eligible group.
  std::uint64_t next() {
    const std::uint64_t share = groups_ == 0 ? 0 : left_ / groups_;
    groups_ = groups_ == 0 ? 0 : groups_ - 1;
    return share;
  }
  void spend(std::uint64_t used) { left_ = used > left_ ? 0 : left_ - used; }

private:
  std::uint64_t left_;
  std::uint64_t groups_;
};

// `ranking` ranks the candidate plans of each group; a benchmark passes
// another way of ranking, the program never does.
std::expected<Plan, std::vector<OptIssue>> optimize_job(const Job &job,
                                                        const core::CancelFlag &cancel,
                                                        PlanRanking ranking = rank_by_plan_key);

// Issues of a group's demands against its stock: angles that need the
// profile's depth, unknown kerfs, pieces no stock holds.
std::vector<OptIssue> demand_stock_issues(const JobGroup &group, const JobSettings &settings);

} // namespace tobrek::opt
