// The JSON text of a plan: the one stored form, fixed to the byte (ties
// between equally good group plans are broken on these bytes).
#pragma once

#include "opt/issue.hpp"
#include "opt/plan.hpp"

#include <compare>
#include <expected>
#include <string>
#include <string_view>

namespace tobrek::opt {

std::string plan_to_json(const Plan &plan);

// The four ranking numbers and the exact bytes plan_to_json writes for the
// group plan.
GroupPlanScore group_plan_to_json(const GroupPlan &group);

// The order of the texts group_plan_to_json writes for two group plans, byte
// by byte with a proper prefix first, found without writing whole texts: the
// plans are walked in the writer's order and only the first part that
// differs is written.
std::strong_ordering compare_group_plan_texts(const GroupPlan &a, const GroupPlan &b);

// The plan key order of group_plan_to_json's scores (the four numbers, then
// the texts), by compare_group_plan_texts. Candidates of one group are ranked
// by it; smaller is better.
std::strong_ordering compare_plan_keys(const GroupPlan &a, const GroupPlan &b);

// Strict: every member present once, no extra member, no conversion between
// number and text forms; the version is tested after a successful reading.
std::expected<Plan, OptIssue> plan_from_json(std::string_view text);

} // namespace tobrek::opt
