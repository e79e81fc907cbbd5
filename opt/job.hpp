// The cutting job (settings, demanded pieces with end angles, stock per
// profile and colour), its one validation, and the normalised form the
// planning steps work on.
#pragma once

#include "opt/issue.hpp"
#include "opt/plan.hpp"

#include "numbers/quantity.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tobrek::opt {

using Angle = core::numbers::Angle;

// 90 degrees is a square cut; above it the cut cannot be planned without the
// profile's depth.
inline bool is_square_angle(const Angle &angle) {
  return angle.value == core::numbers::Rational(90);
}
inline bool is_above_square(const Angle &angle) {
  return angle.value > core::numbers::Rational(90);
}

inline constexpr std::uint64_t max_setting_nm = 1'000'000'000'000ULL;
inline constexpr std::size_t max_text_bytes = 256;
inline constexpr std::size_t max_demands = 4096;
inline constexpr std::uint64_t max_pieces = 10'000;
inline constexpr std::size_t max_groups = 1024;
inline constexpr std::size_t max_bar_lengths = 32;
inline constexpr std::size_t max_offcuts = 1000;

// A length in nanometres as it arrives, before it is known to be whole.
struct LengthRatio {
  std::int64_t numerator = 0;
  std::uint32_t denominator = 1;
  bool operator==(const LengthRatio &) const = default;
};

struct JobSettings {
  std::uint64_t kerf = 0;
  std::uint64_t start_trim = 0;
  std::uint64_t end_trim = 0;
  std::uint64_t min_offcut = 0;
  bool operator==(const JobSettings &) const = default;
};

struct Demand {
  GroupKey group;
  Angle start_angle;
  Angle end_angle;
  std::string label;
  LengthRatio length;
  std::uint64_t quantity = 0;
  CutConvention convention = CutConvention::long_point;
};

struct StockOffcut {
  std::string id;
  LengthRatio length;
};

struct GroupStock {
  std::vector<LengthRatio> bar_lengths;
  std::vector<StockOffcut> offcuts;
};

struct Job {
  std::string id;
  JobSettings settings;
  std::vector<Demand> demands;
  std::map<GroupKey, GroupStock> stock;
};

// A stored offcut once its length is known to be whole.
struct GroupOffcut {
  std::string id;
  std::uint64_t length = 0;
};

struct DemandRecord {
  bool kerf_known = false;
  std::uint64_t start_kerf = 0;
  std::uint64_t end_kerf = 0;
  Angle start_angle;
  Angle end_angle;
  std::string label;
  // Position in the group's demand order: the demand number cuts carry.
  std::size_t index = 0;
  std::uint64_t length = 0;
  std::uint64_t quantity = 0;
  CutConvention convention = CutConvention::long_point;
};

struct JobGroup {
  GroupKey key;
  std::vector<DemandRecord> demands;
  std::vector<std::uint64_t> bar_lengths; // ascending, each once
  std::vector<GroupOffcut> offcuts;       // longest first, then id bytes
};

struct NormalizedJob {
  std::vector<JobGroup> groups;
  JobSettings settings;
};

// Every check, every issue in the order the checks run; never stops early.
std::expected<NormalizedJob, std::vector<OptIssue>> validate_job(const Job &job);

// The check of one demand on its own (a manual line), through validate_job.
std::expected<Demand, std::vector<OptIssue>>
job_issues(const GroupKey &group, const std::string &label, LengthRatio length,
           const Angle &start_angle, const Angle &end_angle, CutConvention convention,
           std::uint64_t quantity);

// What the optimiser reads of one calculated profile cut (the cutting
// workflow fills it from a construction's result).
struct ProfileCut {
  std::string name;
  std::string profile_id;
  LengthRatio length;
  Angle start_angle;
  Angle end_angle;
  std::uint64_t quantity = 0;
  CutConvention convention = CutConvention::long_point;
};

using ProfileMapping = std::function<std::optional<GroupKey>(const std::string &profile_id)>;

// Demands of one calculated construction; the first unmapped profile refuses
// the whole construction.
std::expected<std::vector<Demand>, OptIssue>
demands_from_pieces(const std::vector<ProfileCut> &pieces, const std::string &label_prefix,
                    std::uint64_t multiplier, const ProfileMapping &map_profile);

} // namespace tobrek::opt
