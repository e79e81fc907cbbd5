// A project's stored cutting plans: reading one with its checks, storing the
// optimiser's plan as the draft, and whether a plan can still be used: none,
// current, out of date, made by another optimiser version, or damaged. The
// state is never stored; it is decided from the plan row and the project as
// it is now.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "cutting/input_digest.hpp"
#include "cutting/plan_records.hpp"
#include "opt/plan.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::cutting {

// The whole number of a snapshot's "format" member: an object with a
// non-negative integer "format" (other members skipped unread) or an array of
// that one number. Anything else fails.
std::expected<std::uint64_t, std::string> probe_plan_format(std::string_view snapshot);

// One stored plan as read by project and status, its seal and format checked.
struct PlanRow {
  std::int64_t id = 0;
  bool use_offcuts = false;
  std::string created_at;
  std::optional<std::string> released_at;
  std::string input_digest;
  std::string optimizer_version;
  std::string snapshot;
  std::string plan;
  std::string plan_sha256;
  std::uint64_t snapshot_format = 0;
  // Read only for the current optimiser version and snapshot format 1.
  std::optional<opt::Plan> parsed;
};

// The project's plan of that status, none without one. A bad seal, a
// snapshot without a readable format, or (current version and format) a plan
// text that does not read: E_PLAN_CORRUPT {plan}.
std::expected<std::optional<PlanRow>, store::AppError>
load_plan(store::Connection &conn, std::int64_t project_id, PlanStatus status);

// What the optimisation of a project stores beside its plan (viewed, not
// held: the snapshot can be large).
struct DraftPlan {
  std::int64_t project = 0;
  bool use_offcuts = false;
  std::string_view input_digest;
  std::string_view snapshot;
};

// Stores the plan as the project's only draft, in one transaction that first
// checks the project exists (E_NOT_FOUND {id}); a failure anywhere rolls
// back, and the previous draft stays.
std::expected<void, store::AppError> write_draft_plan(store::Connection &conn,
                                                      const store::Clock &clock,
                                                      const DraftPlan &draft,
                                                      const opt::Plan &plan);

// The state of one stored plan as the cut view shows it: none without a
// plan; "corrupt" for a plan load_plan refuses; "stale_version" for another
// optimiser version or snapshot format; else current or out of date by the
// recomputed input digest (whose failure is the error).
std::expected<std::optional<PlanState>, store::AppError>
stored_plan_state(store::Connection &conn, const catalogue::Systems &systems,
                  const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                  std::int64_t project_id, PlanStatus status);

// The state of the draft when the project has one, else of its released
// plan. A damaged row is the state "corrupt"; a failure to recompute the
// input digest, or of the database, is an error, never a state.
std::expected<PlanState, store::AppError>
load_latest_plan(store::Connection &conn, const catalogue::Systems &systems,
                 const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                 std::int64_t project_id);

} // namespace tobrek::app::cutting
