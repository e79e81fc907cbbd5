// Turning one project into the bar-cutting optimiser's job: the settings in
// nanometres, one demand per calculated piece of every ready construction,
// the stock of each profile-and-colour group (bar lengths, and the available
// offcuts when asked), within the optimiser's limits; together with the
// plan input digest and the snapshot the draft plan is stored with. Rows
// that are not ready are listed as left out, never a failure.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/rounding.hpp"
#include "cutting/job_inputs.hpp"
#include "cutting/plan_records.hpp"
#include "cutting/stock.hpp"
#include "lines/manual_line_rows.hpp"
#include "opt/job.hpp"

namespace tobrek::app::cutting {

struct PreparedJob {
  opt::Job job;
  std::vector<OffcutCap> offcut_caps; // in group order
  std::string input_digest;
  std::string snapshot;
};

// A job ready for the optimiser, handed from the workspace thread to the
// "optimize" thread that plans it.
struct OptimizeRun {
  PreparedJob prepared;
  std::int64_t project = 0;
  bool use_offcuts = false;
};

struct JobBuildInputs {
  const std::vector<SystemArticles> &systems;
  std::span<const ConstructionPair> pairs; // the project's rows in ascending sort key
  const CuttingSettings &settings;
  const core::calc::WorkshopPolicies &rounding;
  const lines::ProjectManualLines &manual_lines;
  const lines::LineItems &manual_articles; // the articles the manual lines name
  std::span<const OffcutRow> offcuts;      // the available offcuts, ascending id
  std::string job_id;                      // "p" + project id
  bool use_offcuts = false;
};

// E_JOB_TOO_LARGE {what, value, limit}.
store::AppError check_job_limit(std::string_view what, std::uint64_t value, std::uint64_t limit);

// The steps run in a fixed order and the first failure is the answer.
std::expected<PreparedJob, store::AppError> build_cutting_job(const JobBuildInputs &in);

} // namespace tobrek::app::cutting
