// Sending a project's draft plan to the workshop, and taking that back.
// Releasing marks the stored offcuts the plan cuts from as used and adds the
// offcuts its bars leave to the stock under the plan's own codes; cancelling
// removes those new offcuts again (only while all are still available),
// returns the used ones and makes the plan the draft once more. Each is one
// transaction: a refusal leaves plans and offcuts as they were.
#pragma once

#include <cstdint>
#include <expected>

#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "cutting/input_digest.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::cutting {

// The checks in order: project, draft, snapshot and its duplicated position
// codes, currentness, completeness, an existing release, the snapshot's
// systems and profiles, and the availability of every stored offcut used.
std::expected<void, store::AppError> release_plan(store::Connection &conn,
                                                  const catalogue::Systems &systems,
                                                  const core::calc::WorkshopPolicies &rounding,
                                                  RowDigestCache &row_digests, std::int64_t project,
                                                  const store::Clock &clock);

// E_NOT_FOUND {id}, E_NO_PLAN without a released plan, E_RELEASE_LOCKED
// {codes} when an offcut it produced was used or discarded since. A draft made
// after the release is deleted: the released plan takes its place.
std::expected<void, store::AppError> cancel_release(store::Connection &conn, std::int64_t project,
                                                    const store::Clock &clock);

} // namespace tobrek::app::cutting
