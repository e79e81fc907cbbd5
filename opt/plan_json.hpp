// The JSON text of a plan: the one stored form, fixed to the byte (ties
// between equally good group plans are broken on these bytes).
#pragma once

#include "opt/issue.hpp"
#include "opt/plan.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace tobrek::opt {

std::string plan_to_json(const Plan &plan);

// The four ranking numbers and the exact bytes plan_to_json writes for the
// group plan.
GroupPlanScore group_plan_to_json(const GroupPlan &group);

// Strict: every member present once, no extra member, no conversion between
// number and text forms; the version is tested after a successful reading.
std::expected<Plan, OptIssue> plan_from_json(std::string_view text);

} // namespace tobrek::opt
