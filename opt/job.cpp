/*
 * Turns a raw job into a NormalizedJob: it checks text sizes, settings, counts and lengths, groups
 * the demands by GroupKey, sorts them and attaches each group's stock. A Checker collects every
 * problem instead of stopping at the first, so a refused job reports all its issues together.
 * Lengths must be whole, non-negative nanometre ratios. Each demand end gets a kerf, computed once
 * per distinct angle. Helpers validate a single demand on its own and turn profile cuts into
 * demands through a caller's profile mapping.
 */
#include "opt/job.hpp"

#include "opt/kerf.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>
#include <set>

namespace tobrek::opt {

namespace {

// Returns none for a zero denominator, any negative value, or a ratio that is not a whole number.
// The magnitude is taken in unsigned arithmetic so that the most negative numerator cannot
// overflow. Examples: 3000/3 reduces by gcd 3 to 1000; 5/2 has gcd 1 and keeps denominator 2, so
// it gives none; 0/7 has gcd 7 and gives 0.
std::optional<std::uint64_t> whole_nm(LengthRatio length) {
  if (length.denominator == 0) {
    return std::nullopt;
  }
  const std::uint64_t magnitude = length.numerator < 0
                                      ? 0 - static_cast<std::uint64_t>(length.numerator)
                                      : static_cast<std::uint64_t>(length.numerator);
  const std::uint64_t g = std::gcd(magnitude, std::uint64_t{length.denominator});
  if (length.numerator < 0 && magnitude != 0) {
    return std::nullopt;
  }
  if (length.denominator / g != 1) {
    return std::nullopt;
  }
  return magnitude / g;
}

// Collects issues while validation goes on, so later checks still run after a failure.
class Checker {
public:
  void text(std::string_view text, std::string path) {
    if (text.size() > max_text_bytes) {
      add(OptIssueCode::text_too_long, std::move(path), "limit", "256");
    }
  }

  std::optional<std::uint64_t> length(LengthRatio length, std::string path) {
    auto whole = whole_nm(length);
    if (!whole) {
      add(OptIssueCode::length_not_whole_nm, std::move(path), "value",
          length.denominator == 0
              ? fmt::format("{}/0", length.numerator)
              : core::numbers::format_ratio(length.numerator, length.denominator));
    }
    return whole;
  }

  void add(OptIssueCode code, std::string path, std::string_view name = {},
           std::string value = {}) {
    OptIssue issue = make_issue(code, std::move(path));
    if (!name.empty()) {
      issue.params.emplace(std::string(name), std::move(value));
    }
    issues.push_back(std::move(issue));
  }

  std::vector<OptIssue> issues;
};

// Three-way comparison: by exact value first, with the authored form used only to break ties
// between equal values.
int compare_angles(const Angle &a, const Angle &b) {
  if (a.value != b.value) {
    return a.value < b.value ? -1 : 1;
  }
  return a.authored < b.authored ? -1 : (b.authored < a.authored ? 1 : 0);
}

// Demand order: a total order except between identical demands.
bool demand_before(const DemandRecord &a, const DemandRecord &b) {
  // Longer demands come first, and ties fall through to angles, convention, label and quantity.
  // The function is used with stable_sort, so identical demands keep their input order.
  if (a.length != b.length) {
    return a.length > b.length;
  }
  if (const int c = compare_angles(a.start_angle, b.start_angle); c != 0) {
    return c < 0;
  }
  if (const int c = compare_angles(a.end_angle, b.end_angle); c != 0) {
    return c < 0;
  }
  if (a.convention != b.convention) {
    return a.convention < b.convention;
  }
  if (a.label != b.label) {
    return a.label < b.label;
  }
  return a.quantity < b.quantity;
}

// Lengths that fail are left out of the group, but their issues still stop the job from
// validating.
void check_stock(Checker &checker, JobGroup &group, const GroupStock &stock) {
  const std::string prefix = fmt::format("stock[{}/{}]", group.key.profile, group.key.colour);
  if (stock.bar_lengths.size() > max_bar_lengths) {
    checker.add(OptIssueCode::too_many_items, prefix + ".bar_lengths", "limit", "32");
  }
  for (std::size_t i = 0; i < stock.bar_lengths.size(); ++i) {
    if (auto whole =
            checker.length(stock.bar_lengths[i], fmt::format("{}.bar_lengths[{}]", prefix, i))) {
      group.bar_lengths.push_back(*whole);
    }
  }
  if (stock.offcuts.size() > max_offcuts) {
    checker.add(OptIssueCode::too_many_items, prefix + ".offcuts", "limit", "1000");
  }
  // Holds views of ids that live in stock for the whole loop. Each repeat of an id adds a
  // duplicate issue, and its offcut is still kept.
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < stock.offcuts.size(); ++i) {
    const StockOffcut &offcut = stock.offcuts[i];
    const std::string id_path = fmt::format("{}.offcuts[{}].id", prefix, i);
    checker.text(offcut.id, id_path);
    if (!seen.insert(offcut.id).second) {
      checker.add(OptIssueCode::duplicate_id, id_path);
    }
    if (auto whole =
            checker.length(offcut.length, fmt::format("{}.offcuts[{}].length", prefix, i))) {
      group.offcuts.push_back(GroupOffcut{offcut.id, *whole});
    }
  }
  // Bar lengths end up ascending with no duplicates; for example 6000, 3000, 6000 becomes 3000,
  // 6000.
  std::sort(group.bar_lengths.begin(), group.bar_lengths.end());
  group.bar_lengths.erase(std::unique(group.bar_lengths.begin(), group.bar_lengths.end()),
                          group.bar_lengths.end());
  // Offcuts go longest first, and equal lengths are ordered by id.
  std::stable_sort(group.offcuts.begin(), group.offcuts.end(),
                   [](const GroupOffcut &a, const GroupOffcut &b) {
                     if (a.length != b.length) {
                       return a.length > b.length;
                     }
                     return a.id < b.id;
                   });
}

} // namespace

std::expected<NormalizedJob, std::vector<OptIssue>> validate_job(const Job &job) {
  Checker checker;
  checker.text(job.id, "id");

  const std::pair<std::uint64_t, std::string_view> settings[] = {
      {job.settings.kerf, "settings.kerf"},
      {job.settings.start_trim, "settings.start_trim"},
      {job.settings.end_trim, "settings.end_trim"},
      {job.settings.min_offcut, "settings.min_offcut"},
  };
  // All four settings are checked even after one fails.
  for (const auto &[value, path] : settings) {
    if (value > max_setting_nm) {
      checker.add(OptIssueCode::length_out_of_range, std::string(path), "value",
                  std::to_string(value));
    }
  }

  if (job.demands.size() > max_demands) {
    checker.add(OptIssueCode::too_many_items, "demands", "limit", "4096");
  }

  // The map is ordered, so normalized groups come out in GroupKey order whatever order the demands
  // came in.
  std::map<GroupKey, JobGroup> groups;
  std::uint64_t piece_count = 0;
  // A job holds thousands of demand ends but few distinct angles, and each
  // exact kerf takes series arithmetic on numbers of a thousand bits or more.
  std::map<core::numbers::Rational, std::optional<std::uint64_t>> kerfs;
  const auto kerf_at = [&](const Angle &angle) {
    auto found = kerfs.find(angle.value);
    if (found == kerfs.end()) {
      found = kerfs.emplace(angle.value, kerf_along_bar(job.settings.kerf, angle.value)).first;
    }
    return found->second;
  };
  for (std::size_t i = 0; i < job.demands.size(); ++i) {
    const Demand &demand = job.demands[i];
    checker.text(demand.label, fmt::format("demands[{}].label", i));
    checker.text(demand.group.profile, fmt::format("demands[{}].group.profile", i));
    checker.text(demand.group.colour, fmt::format("demands[{}].group.colour", i));
    // Saturates instead of wrapping, so a sum of huge quantities cannot come out as a small count.
    piece_count = saturating_add(piece_count, demand.quantity);
    if (demand.convention == CutConvention::square &&
        (!is_square_angle(demand.start_angle) || !is_square_angle(demand.end_angle))) {
      checker.add(OptIssueCode::needs_profile_depth, fmt::format("demands[{}].convention", i));
    }
    const auto length = checker.length(demand.length, fmt::format("demands[{}].length", i));
    // The length is checked before this skip, so a zero-quantity demand still reports a bad
    // length, but it creates no group and no record.
    if (demand.quantity == 0) {
      continue;
    }
    // The group is created even when the length fails; the recorded issue refuses the job anyway.
    JobGroup &group = groups[demand.group];
    group.key = demand.group;
    if (!length) {
      continue;
    }
    DemandRecord record;
    const auto start_kerf = kerf_at(demand.start_angle);
    const auto end_kerf = kerf_at(demand.end_angle);
    // An end with no kerf is stored as 0, and kerf_known is true only when both ends have one.
    record.kerf_known = start_kerf.has_value() && end_kerf.has_value();
    record.start_kerf = start_kerf.value_or(0);
    record.end_kerf = end_kerf.value_or(0);
    record.start_angle = demand.start_angle;
    record.end_angle = demand.end_angle;
    record.label = demand.label;
    record.length = *length;
    record.quantity = demand.quantity;
    record.convention = demand.convention;
    group.demands.push_back(std::move(record));
  }

  if (piece_count > max_pieces) {
    checker.add(OptIssueCode::too_many_items, "demands", "limit", "10000");
  }
  if (groups.size() > max_groups) {
    checker.add(OptIssueCode::too_many_items, "groups", "limit", "1024");
  }

  NormalizedJob normalized;
  normalized.settings = job.settings;
  for (auto &[key, group] : groups) {
    // Indexes are assigned after sorting, so a demand's index is its position in group order, not
    // in the job.
    std::stable_sort(group.demands.begin(), group.demands.end(), demand_before);
    for (std::size_t i = 0; i < group.demands.size(); ++i) {
      group.demands[i].index = i;
    }
    // Stock is looked up only for groups that have demands, so stock under any other key is never
    // checked or used.
    if (const auto found = job.stock.find(key); found != job.stock.end()) {
      check_stock(checker, group, found->second);
    }
    normalized.groups.push_back(std::move(group));
  }

  if (!checker.issues.empty()) {
    return std::unexpected(std::move(checker.issues));
  }
  return normalized;
}

std::expected<Demand, std::vector<OptIssue>>
job_issues(const GroupKey &group, const std::string &label, LengthRatio length,
           const Angle &start_angle, const Angle &end_angle, CutConvention convention,
           std::uint64_t quantity) {
  // Validates a job holding only this demand, so issue paths refer to demands[0]. The demand is
  // returned unchanged when it passes.
  Job job;
  job.demands.push_back(Demand{group, start_angle, end_angle, label, length, quantity, convention});
  if (auto checked = validate_job(job); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return std::move(job.demands.front());
}

std::expected<std::vector<Demand>, OptIssue>
demands_from_pieces(const std::vector<ProfileCut> &pieces, const std::string &label_prefix,
                    std::uint64_t multiplier, const ProfileMapping &map_profile) {
  std::vector<Demand> demands;
  demands.reserve(pieces.size());
  for (const ProfileCut &piece : pieces) {
    // The first unmapped profile ends the conversion with an issue naming it.
    auto group = map_profile(piece.profile_id);
    if (!group) {
      OptIssue issue = make_issue(OptIssueCode::profile_unmapped);
      issue.params.emplace("profile", piece.profile_id);
      return std::unexpected(std::move(issue));
    }
    std::uint64_t quantity = 0;
    // An overflowing product is clamped to the largest value instead of wrapping.
    if (__builtin_mul_overflow(piece.quantity, multiplier, &quantity)) {
      quantity = UINT64_MAX;
    }
    demands.push_back(Demand{std::move(*group), piece.start_angle, piece.end_angle,
                             fmt::format("{} \u2013 {}", label_prefix, piece.name), piece.length,
                             quantity, piece.convention});
  }
  return demands;
}

} // namespace tobrek::opt
