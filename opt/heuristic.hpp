// The heuristic plan of one group: a fixed series of greedy candidates and one
// bar-by-bar candidate, each recut, thinned by bar elimination and ranked by
// the plan key; the best one's bars are returned.
#pragma once

#include "base/cancel.hpp"
#include "opt/bars.hpp"

namespace tobrek::opt {

std::expected<std::vector<BarPlan>, OptIssue> heuristic_group(const GroupContext &ctx,
                                                              const core::CancelFlag &cancel);

// The issue for a piece that fits nowhere.
OptIssue no_room_issue(const GroupContext &ctx, const Piece &piece);

} // namespace tobrek::opt
