// What judging and building a project's cutting job read of the workspace:
// the stored cutting settings, the catalogue systems the project's catalogue
// rows use with the articles that stand for their profiles and accessories,
// and the project's manual lines with the articles they name.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/published.hpp"
#include "lines/evaluation.hpp"
#include "lines/manual_line_rows.hpp"
#include "lines/rows.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "json/value.hpp"

namespace tobrek::app::cutting {

using store::AppError;

// Stored settings by key; only keys that have a row.
using CuttingSettings = std::map<std::string, std::string>;

std::expected<CuttingSettings, AppError> load_cutting_settings(store::Connection &conn);

// {"end_trim", "kerf", "min_offcut", "start_trim"}: each the stored text or null.
core::json::Value read_cutting_settings(const CuttingSettings &settings);

struct ProfileArticle {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::string supplier;
  std::vector<std::string> bar_lengths; // stored order
  bool operator==(const ProfileArticle &) const = default;
};

struct SystemArticles {
  catalogue::LoadedSystem system;
  std::map<std::string, ProfileArticle> profile_articles; // by catalogue profile id
  std::map<std::string, std::int64_t> accessory_articles; // by catalogue accessory id
};

std::expected<SystemArticles, AppError> load_system_articles(store::Connection &conn,
                                                             const catalogue::Systems &systems,
                                                             std::string_view system_id);

// The distinct systems of the project's catalogue rows, ascending by id; the
// first system that cannot be loaded ends the call.
std::expected<std::vector<SystemArticles>, AppError>
load_project_systems(store::Connection &conn, const catalogue::Systems &systems,
                     std::int64_t project_id);

struct ManualJobInputs {
  lines::ProjectManualLines lines;
  lines::LineItems articles; // those the lines name that exist
};

std::expected<ManualJobInputs, AppError> load_manual_job_inputs(store::Connection &conn,
                                                                std::int64_t project_id);

// A construction left out of a job: not ready, or ready without a result.
struct ExcludedConstruction {
  std::int64_t id = 0;
  std::string position_code;
  lines::RowStatus status = lines::RowStatus::incomplete; // ready: a ready row without a result
  std::optional<lines::IssueView> first_issue;
  bool operator==(const ExcludedConstruction &) const = default;
};

// A construction row with its cached evaluation (owned by the project state).
struct ConstructionPair {
  lines::Construction row;
  const lines::EvaluatedConstruction *evaluation = nullptr;
};

// An included catalogue construction as the snapshot records it.
struct JobPieceRef {
  const lines::Construction *row = nullptr;
  const lines::EvaluatedConstruction *evaluation = nullptr;
  const SystemArticles *system = nullptr;
};

// The row's cached evaluation; E_INTERNAL {id} when it has none.
std::expected<const lines::EvaluatedConstruction *, AppError>
find_construction_evaluation(const lines::ProjectState &state, std::int64_t construction_id);

// Each row (in the given order) with its evaluation; the first row without
// one fails with E_INTERNAL {id}.
std::expected<std::vector<ConstructionPair>, AppError>
pair_constructions_with_evaluations(std::vector<lines::Construction> rows,
                                    const lines::ProjectState &state);

} // namespace tobrek::app::cutting
