// The evaluation of construction rows: each row becomes ready, incomplete or
// errors with the issues that explain it and, for a catalogue row that was
// calculated, its line result. Evaluation never fails as an operation; only
// cancellation stops a project's evaluation, and then nothing of it is kept.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "calc/line.hpp"
#include "calc/rounding.hpp"
#include "catalogue/published.hpp"
#include "lines/records.hpp"
#include "lines/rows.hpp"
#include "json/value.hpp"

namespace tobrek::app::lines {

struct EvaluatedConstruction {
  RowStatus status = RowStatus::incomplete;
  std::vector<IssueView> issues;
  std::optional<core::calc::LineResult> result; // a catalogue row that was calculated
};

// One project's evaluations by construction id.
using ProjectState = std::map<std::int64_t, EvaluatedConstruction>;

// What evaluation reads of the workspace thread: its connection (manual rows
// and system loads), its loaded systems and its workshop rounding.
struct EvalContext {
  store::Connection &conn;
  catalogue::Systems systems;
  const core::calc::WorkshopPolicies &rounding;
};

EvaluatedConstruction evaluate_construction(EvalContext &ctx, const Construction &construction,
                                            const core::CancelFlag &cancel);

// Rows in the given order; the flag is read after every row, and a set flag
// drops everything with E_CANCELLED (no params).
std::expected<ProjectState, store::AppError>
evaluate_constructions_cancellable(EvalContext &ctx, std::span<const Construction> constructions,
                                   const core::CancelFlag &cancel);

// The rule trace of one output of a construction of any cached project, as
// its JSON value; E_NOT_FOUND {id: construction} when no cached evaluation,
// no result or no trace under the key.
std::expected<core::json::Value, store::AppError>
trace_output(const std::map<std::int64_t, ProjectState> &project_states,
             std::int64_t construction_id, std::string_view output_key);

} // namespace tobrek::app::lines
