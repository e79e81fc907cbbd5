// The frozen record of what a cutting plan was made for: the systems used
// with the provenance of their calculations, the cutting settings, every
// construction that went into the job (its view with names, article ids and
// exact values), those left out, the position codes used twice, the profile
// articles of the job's groups and the accessory articles. It is canonical
// JSON, sealed with the plan, and never changed afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/provenance.hpp"
#include "cutting/job_inputs.hpp"
#include "lines/manual_results.hpp"
#include "json/value.hpp"

namespace tobrek::app::cutting {

inline constexpr std::uint64_t snapshot_format = 1;

// An included manual construction with its results.
struct ManualJobRef {
  const lines::Construction *row = nullptr;
  const lines::ManualResults *results = nullptr;
};

// An article of the job as the snapshot's "profiles" lists it.
struct JobArticle {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::string supplier;
  std::vector<std::string> bar_lengths; // stored texts, stored order
};

// The decimal article id linked to the accessory, else "{system}/{accessory}".
std::string accessory_article_key(const SystemArticles &system, std::string_view accessory_id);

// The provenance of one system over its included catalogue constructions
// (none when it has none), or E_PROVENANCE {reason, field} naming the first
// field, in check order, where a result differs from the loaded revision.
std::expected<std::optional<core::calc::CalcProvenance>, AppError>
check_catalogue_provenance(const SystemArticles &system, std::span<const JobPieceRef> included);

core::json::Value write_snapshot_system(const SystemArticles &system,
                                        const std::optional<core::calc::CalcProvenance> &pin);
core::json::Array write_snapshot_constructions(std::span<const JobPieceRef> catalogue,
                                               std::span<const ManualJobRef> manual);
core::json::Value write_excluded_values(std::span<const ExcludedConstruction> excluded);
core::json::Value write_profile_article_value(const JobArticle &article);

// Everything the snapshot is assembled from, in job order.
struct SnapshotParts {
  const std::vector<SystemArticles> *systems = nullptr;
  std::span<const std::optional<core::calc::CalcProvenance>> pins; // one per system
  const CuttingSettings *settings = nullptr;
  std::span<const JobPieceRef> catalogue;
  std::span<const ManualJobRef> manual;
  std::span<const ExcludedConstruction> excluded;
  std::span<const std::string> duplicate_codes;
  std::span<const JobArticle> profiles; // ascending by the id's decimal text
};

// The snapshot as canonical JSON text; the same parts always give the same
// bytes.
std::string write_plan_snapshot(const SnapshotParts &parts);

} // namespace tobrek::app::cutting
