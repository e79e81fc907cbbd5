// The input digest of a cutting plan: one SHA-256 over everything that can
// change what the plan should be (construction rows, cutting settings,
// workshop rounding, systems and revisions in use, matched articles, manual
// lines, versions, whether offcuts were offered). Prices are not in it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "cutting/job_inputs.hpp"
#include "lines/rows.hpp"
#include "json/value.hpp"

namespace tobrek::app::cutting {

// Per project: construction id -> row digest. Kept by the workspace thread
// and refreshed after every edit of a project that has an entry.
using RowDigests = std::map<std::int64_t, std::string>;
using RowDigestCache = std::map<std::int64_t, RowDigests>;

std::string construction_row_digest(const lines::Construction &row);

core::json::Value json_string_array(std::span<const std::string> texts);

// [kind, mode, increment] for the three length kinds, in kind order.
core::json::Value rounding_digest_value(const core::calc::WorkshopPolicies &rounding);

std::string plan_input_digest(const std::vector<SystemArticles> &systems,
                              std::span<const std::string> row_digests,
                              const CuttingSettings &settings,
                              const core::calc::WorkshopPolicies &rounding, bool use_offcuts,
                              const core::json::Value &manual);

// Recomputed from the database and the workspace state; fills the project's
// row digest entry when it has none. The first failing load is the answer.
std::expected<std::string, store::AppError>
current_plan_input_digest(store::Connection &conn, const catalogue::Systems &systems,
                          const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                          std::int64_t project_id, bool use_offcuts);

} // namespace tobrek::app::cutting
