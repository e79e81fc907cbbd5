// What the cutting screen shows of a project's plans: the state of the plan
// that counts, the draft and the released plan each with its groups and
// indicators, and the cutting settings. Built afresh from the database for
// every request; nothing is written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "cutting/input_digest.hpp"
#include "cutting/offcut_codes.hpp"
#include "cutting/plan_records.hpp"
#include "numbers/rational.hpp"
#include "opt/plan.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::cutting {

// What the view reads besides the database: the systems, the workshop
// rounding and the thread's row digests (for the plan input digest).
struct CutViewContext {
  store::Connection &conn;
  catalogue::Systems systems;
  const core::calc::WorkshopPolicies &rounding;
  RowDigestCache &row_digests;
};

// 1000·used/consumed rounded half up, as "{p/10}.{p%10}"; "0.0" when nothing
// was consumed.
std::string yield_pct_text(core::numbers::uint128 used, core::numbers::uint128 consumed);

// Whole nanometres as an exact millimetre text.
std::string nm_mm_text(core::numbers::uint128 nm);

Kpi group_kpi(const opt::GroupPlan &group);
Kpi plan_kpi(const opt::Plan &plan);

// The stored plan of that status as the view shows it; none without one. A
// damaged plan is a PlanMeta in the state "corrupt", never an error.
std::expected<std::optional<PlanMeta>, store::AppError>
build_cut_view(CutViewContext &ctx, std::int64_t project_id, PlanStatus status);

// E_NOT_FOUND {id} for a project that does not exist.
std::expected<CutView, store::AppError> load_cut_view(CutViewContext &ctx, std::int64_t project_id);

} // namespace tobrek::app::cutting
