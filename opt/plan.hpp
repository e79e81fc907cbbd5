// The records of a cutting plan: per profile/colour group the bars to cut,
// the cuts on each, what is left, totals, a lower bound and a verdict.
// Lengths are whole nanometres.
#pragma once

#include "base/enum_names.hpp"
#include "opt/issue.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tobrek::opt {

inline constexpr std::string_view optimizer_version = "0.2.0";

struct GroupKey {
  std::string profile;
  std::string colour;
  // Bytes of the profile, then of the colour (a prefix sorts first).
  auto operator<=>(const GroupKey &) const = default;
  bool operator==(const GroupKey &) const = default;
};

enum class CutConvention : std::uint8_t { long_point, short_point, square };
TOBREK_ENUM_NAMES(CutConvention, "long_point", "short_point", "square")

std::string_view convention_name(CutConvention convention);

struct Cut {
  // Index of the demand within its group's sorted demand records.
  std::uint64_t demand = 0;
  std::uint64_t instance = 0;
  std::string label;
  std::uint64_t length = 0;
  std::string start;
  std::string end;
  CutConvention convention = CutConvention::long_point;
  bool operator==(const Cut &) const = default;
};

struct SourceNew {
  std::uint64_t length = 0;
  bool operator==(const SourceNew &) const = default;
};
struct SourceOffcut {
  std::string id;
  std::uint64_t length = 0;
  bool operator==(const SourceOffcut &) const = default;
};
using Source = std::variant<SourceNew, SourceOffcut>;

struct LeftoverNone {
  bool operator==(const LeftoverNone &) const = default;
};
struct LeftoverOffcut {
  std::string id;
  std::uint64_t length = 0;
  bool operator==(const LeftoverOffcut &) const = default;
};
struct LeftoverScrap {
  std::uint64_t length = 0;
  bool operator==(const LeftoverScrap &) const = default;
};
using Leftover = std::variant<LeftoverNone, LeftoverOffcut, LeftoverScrap>;

struct BarPlan {
  Source source;
  std::vector<Cut> cuts;
  Leftover leftover;
  bool operator==(const BarPlan &) const = default;
};

struct GroupTotals {
  std::map<std::uint64_t, std::uint64_t> new_bars;
  std::uint64_t new_length = 0;
  std::uint64_t new_bar_count = 0;
  std::uint64_t offcuts_used = 0;
  std::uint64_t offcuts_produced = 0;
  std::uint64_t scrap = 0;
  std::uint64_t used = 0;
  std::uint64_t consumed = 0;
  std::uint64_t yield_num = 0;
  std::uint64_t yield_den = 1;
  bool operator==(const GroupTotals &) const = default;
};

struct LowerBound {
  std::uint64_t length = 0;
  std::uint64_t bars = 0;
  bool operator==(const LowerBound &) const = default;
};

struct QualityProvenBest {
  bool operator==(const QualityProvenBest &) const = default;
};
struct QualityRefused {
  bool operator==(const QualityRefused &) const = default;
};
struct QualityGap {
  std::uint64_t length = 0;
  std::uint64_t bars = 0;
  bool operator==(const QualityGap &) const = default;
};
using Quality = std::variant<QualityProvenBest, QualityRefused, QualityGap>;

struct GroupPlan {
  GroupKey key;
  std::vector<BarPlan> bars;
  GroupTotals totals;
  LowerBound lower_bound;
  Quality quality;
  bool proven = false;
  std::vector<OptIssue> errors;
  bool operator==(const GroupPlan &) const = default;
};

struct Plan {
  std::string job_id;
  std::string optimizer_version{opt::optimizer_version};
  std::vector<GroupPlan> groups;
  bool complete = true;
  bool operator==(const Plan &) const = default;
};

// The plan key: the four numbers, then the group plan's JSON text; smaller is
// better. Candidates of one group are ranked in this order by
// compare_plan_keys, which writes no whole text.
struct GroupPlanScore {
  std::uint64_t new_length = 0;
  std::uint64_t new_bar_count = 0;
  std::uint64_t scrap = 0;
  std::uint64_t offcuts_produced = 0;
  std::string json;
  auto operator<=>(const GroupPlanScore &) const = default;
  bool operator==(const GroupPlanScore &) const = default;
};

GroupTotals group_totals(const std::vector<BarPlan> &bars);

// How messages show a leftover: None, Scrap { length: N }, Offcut { id: "Q", length: N }.
std::string leftover_debug_text(const Leftover &leftover);

// Saturating sum of whole nanometres.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

} // namespace tobrek::opt
