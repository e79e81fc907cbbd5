// Whether a project's stored cutting plan can still be used: none, current,
// out of date, made by another optimiser version, or damaged. The state is
// never stored; it is decided from the plan row and the project as it is now.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "cutting/input_digest.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "workspace/records.hpp"

namespace tobrek::app::cutting {

using workspace::PlanState;

// The whole number of a snapshot's "format" member: an object with a
// non-negative integer "format" (other members skipped unread) or an array of
// that one number. Anything else fails.
std::expected<std::uint64_t, std::string> probe_plan_format(std::string_view snapshot);

// The state of the draft when the project has one, else of its released
// plan. A damaged row is the state "corrupt"; a failure to recompute the
// input digest, or of the database, is an error, never a state.
std::expected<PlanState, store::AppError>
load_latest_plan(store::Connection &conn, const catalogue::Systems &systems,
                 const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                 std::int64_t project_id);

} // namespace tobrek::app::cutting
