// The answer records of a project's cutting plans as the cutting screen
// reads them: the cut view with its stored plans, their group summaries and
// indicators, and the optimiser's own group records (snake_case keys) inside
// them. Plain values filled by the cut view; written by write_json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "cutting/records.hpp"
#include "opt/plan.hpp"
#include "json/value.hpp"

namespace tobrek::app::cutting {

// Whether a project's stored plan can still be used (see plan_state.hpp).
enum class PlanState : std::uint8_t { none, current, out_of_date, stale_version, corrupt };
TOBREK_ENUM_NAMES(PlanState, "none", "current", "out_of_date", "stale_version", "corrupt")

// A project keeps at most one plan of each status; the name is stored.
enum class PlanStatus : std::uint8_t { draft, released };
TOBREK_ENUM_NAMES(PlanStatus, "draft", "released")

// A group whose matching offcuts were more than a job takes.
struct OffcutCap {
  std::string profile; // the article code
  std::string colour;
  std::uint64_t considered = 0;
  std::uint64_t total = 0;
  bool operator==(const OffcutCap &) const = default;
};

struct BarCount {
  std::string length_mm;
  std::uint64_t count = 0;
  bool operator==(const BarCount &) const = default;
};

struct KpiGap {
  std::uint64_t bars = 0;
  std::string length_mm;
  bool operator==(const KpiGap &) const = default;
};

// The indicators of one group or of a whole plan.
struct Kpi {
  std::vector<BarCount> new_bars; // ascending bar length
  std::uint64_t new_bar_count = 0;
  std::string scrap_mm;
  std::string yield_pct;
  std::uint64_t lower_bound_bars = 0;
  std::string lower_bound_mm;
  std::optional<KpiGap> gap;
  std::uint64_t offcuts_used = 0;
  std::uint64_t offcuts_produced = 0;
  bool angled = false;
  bool operator==(const Kpi &) const = default;
};

struct GroupSummary {
  std::string profile;
  std::optional<std::string> profile_name;
  std::string colour;
  opt::GroupTotals totals;
  opt::Quality quality;
  bool proven = false;
  bool refused = false;
  std::vector<opt::OptIssue> errors;
  std::vector<std::string> consumed;
  std::vector<std::string> produced;
  Kpi kpi;
  bool operator==(const GroupSummary &) const = default;
};

// One stored plan of the project.
struct PlanMeta {
  std::int64_t id = 0;
  bool use_offcuts = false;
  std::string created_at;
  std::optional<std::string> released_at;
  PlanState state = PlanState::none;
  std::optional<bool> complete;
  std::vector<GroupSummary> groups;
  core::json::Value excluded; // as the snapshot holds it; null without one
  std::vector<std::string> duplicate_codes;
  std::optional<Kpi> kpi;
  bool operator==(const PlanMeta &) const = default;
};

struct CutView {
  PlanState state = PlanState::none;
  std::optional<PlanMeta> draft;
  std::optional<PlanMeta> released;
  CuttingSettingsView settings;
  std::vector<OffcutCap> offcut_caps;
  bool operator==(const CutView &) const = default;
};

template <class W> void write_json(W &w, const OffcutCap &cap);
template <class W> void write_json(W &w, const Kpi &kpi);
template <class W> void write_json(W &w, const GroupSummary &group);
template <class W> void write_json(W &w, const PlanMeta &plan);
template <class W> void write_json(W &w, const CutView &view);
// The optimiser's records, snake_case: lengths and yields as decimal texts,
// the new_bars keys likewise, shorter bar first.
template <class W> void write_json(W &w, const opt::GroupTotals &totals);
template <class W> void write_json(W &w, const opt::Quality &quality);
template <class W> void write_json(W &w, const opt::OptIssue &issue);

} // namespace tobrek::app::cutting
