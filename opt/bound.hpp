// A bound on what any plan of a group must buy in new bars, from its demands
// and stock alone. Cheap and exact; the plan check recomputes it, so it must
// stay exactly as it is.
#pragma once

#include "opt/job.hpp"
#include "opt/plan.hpp"

namespace tobrek::opt {

LowerBound group_lower_bound(const JobGroup &group, const JobSettings &settings);

} // namespace tobrek::opt
