// The workshop pack's view of a stored plan: per group the cutting list
// (identical cuts merged into one row with a quantity, longest first) and the
// bar diagrams completed with the profile's code and name, the roles' names
// in the document's language and whole millimetres for what is left of a
// bar. The pack builder drives both, group by group in plan order; the first
// failure ends the pack.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cutting/plan_records.hpp"
#include "cutting/records.hpp"
#include "opt/plan.hpp"
#include "store/error.hpp"

namespace tobrek::app::cutting {

struct RoleNames {
  std::string fr;
  std::string ar;
  std::string en;
  bool operator==(const RoleNames &) const = default;
};

struct PackProfile {
  std::string code;
  std::string name;
  bool operator==(const PackProfile &) const = default;
};

// What the pack builder takes from the plan's snapshot for these lists.
struct PackContext {
  std::int64_t plan_id = 0;
  std::string language; // "fr", "ar" or "en"
  std::map<std::int64_t, std::string> position_codes;
  // Per construction id: role id to its names.
  std::map<std::int64_t, std::map<std::string, RoleNames>> role_names;
  // By the plan group's profile key (the article id in decimal).
  std::map<std::string, PackProfile> profiles;
};

struct CutRow {
  std::string position;
  std::string role;
  std::uint64_t quantity = 0;
  std::string length; // exact millimetres
  std::string start_angle;
  std::string end_angle;
  std::string convention;
  bool operator==(const CutRow &) const = default;
};

struct CutGroup {
  std::string profile;
  std::string profile_code;
  std::string profile_name;
  std::string colour;
  bool refused = false;
  std::uint64_t cuts = 0; // the sum of the rows' quantities
  std::vector<CutRow> rows;
  // The cut view's indicators of the group, with scrap and lower bound in
  // whole millimetres.
  Kpi kpi;
  bool operator==(const CutGroup &) const = default;
};

struct PackBars {
  std::uint64_t group = 0;
  std::string profile;
  std::string colour;
  std::string profile_code;
  std::string profile_name;
  std::vector<BarView> bars;
  bool operator==(const PackBars &) const = default;
};

// Whole millimetres, truncated toward zero; "< 1" above zero but under 1 mm.
std::string whole_mm_text(std::uint64_t nm);

// The name for "fr" or "ar" when the language is exactly that, else the
// English one; the role id itself when `names` has no entry for it.
std::string role_display_name(std::string_view language,
                              const std::map<std::string, RoleNames> &names,
                              const std::string &role);

// E_PLAN_CORRUPT {plan} when the profile is not in the context.
std::expected<PackProfile, store::AppError> pack_profile(const PackContext &ctx,
                                                         const std::string &profile);

// One group's cutting list. A cut label that does not split or names a
// construction without a position code: E_PLAN_CORRUPT {plan}.
std::expected<CutGroup, store::AppError> collect_pack_cut_rows(const PackContext &ctx,
                                                               const opt::GroupPlan &group);

// One laid-out group as the pack draws it.
std::expected<PackBars, store::AppError> next_pack_cut_group(const PackContext &ctx,
                                                             GroupBars group);

template <class W> void write_json(W &w, const CutRow &row);
template <class W> void write_json(W &w, const CutGroup &group);
template <class W> void write_json(W &w, const PackBars &bars);

} // namespace tobrek::app::cutting
