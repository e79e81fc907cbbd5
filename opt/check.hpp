// The final form of a group's bars (their order and the names of the offcuts
// they leave) and the verification of a whole plan against its job, so that a
// wrong plan is never handed out.
#pragma once

#include "opt/job.hpp"
#include "opt/plan.hpp"

#include <optional>

namespace tobrek::opt {

std::vector<BarPlan> assemble_group_bars(const JobGroup &group, std::vector<BarPlan> bars,
                                         std::string_view job_id);

// Nothing when every invariant holds, else the first broken one.
std::optional<OptIssue> check_plan(const Job &job, const Plan &plan);

} // namespace tobrek::opt
