// The optimiser's entry point: validate the job, plan every profile/colour
// group (heuristic, lower bound, node-limited exact search, then a second pass
// over small groups), verify the plan and return it, or the issues.
#pragma once

#include "base/cancel.hpp"
#include "issue.hpp"
#include "job.hpp"
#include "plan.hpp"

#include <expected>
#include <vector>

namespace tobrek::opt {

inline constexpr std::uint64_t first_pass_nodes = 2'000'000;
inline constexpr std::uint64_t second_pass_nodes = 200'000;
inline constexpr std::size_t search_piece_limit = 30;

std::expected<Plan, std::vector<OptIssue>> optimize_job(const Job &job,
                                                        const core::CancelFlag &cancel);

// Issues of a group's demands against its stock: angles that need the
// profile's depth, unknown kerfs, pieces no stock holds.
std::vector<OptIssue> demand_stock_issues(const JobGroup &group, const JobSettings &settings);

} // namespace tobrek::opt
