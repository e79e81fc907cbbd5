/*
 * Puts a group's bars in their final order, naming offcut leftovers by position, and verifies a
 * whole plan against its job by recomputing what it claims. Verification normalizes the job, then
 * walks groups, bars and cuts, and returns the first broken invariant as a plan_invariant issue
 * whose params hold its number and a detail text. Each bar's leftover, the group totals and the
 * lower bound must recompute exactly, and quality must follow from the proof flag and the gap to
 * the bound. A refused group must be empty, and every error it carries must be borne out by the
 * job.
 */
#include "opt/check.hpp"

#include "opt/bars.hpp"
#include "opt/bound.hpp"
#include "opt/kerf.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>
#include <set>

namespace tobrek::opt {

// Sorts the bars by BarKey and renames each offcut leftover after the bar's final index. The
// position field, last in the key, keeps bars with equal keys in input order, so running this
// again on its own output changes nothing.
std::vector<BarPlan> assemble_group_bars(const JobGroup &group, std::vector<BarPlan> bars,
                                         std::string_view job_id) {
  struct BarKey {
    bool fresh;           // offcut bars first
    std::uint64_t place;  // stock position of the offcut, or the new bar's length
    bool has_cut;         // new bars: one without cuts first
    std::uint64_t demand; // first cut of a new bar
    std::uint64_t instance;
    std::size_t position;
    auto operator<=>(const BarKey &) const = default;
  };
  std::vector<BarKey> keys;
  keys.reserve(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const BarPlan &bar = bars[i];
    BarKey key{false, 0, false, 0, 0, i};
    if (const auto *offcut = std::get_if<SourceOffcut>(&bar.source)) {
      const auto found = std::find_if(group.offcuts.begin(), group.offcuts.end(),
                                      [&](const GroupOffcut &o) { return o.id == offcut->id; });
      // An offcut missing from stock gets offcuts.size() and sorts after every listed one.
      key.place = static_cast<std::uint64_t>(found - group.offcuts.begin());
    } else {
      key.fresh = true;
      key.place = std::get<SourceNew>(bar.source).length;
      if (!bar.cuts.empty()) {
        key.has_cut = true;
        key.demand = bar.cuts.front().demand;
        key.instance = bar.cuts.front().instance;
      }
    }
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<BarPlan> ordered;
  ordered.reserve(bars.size());
  for (const BarKey &key : keys) {
    ordered.push_back(std::move(bars[key.position]));
    if (auto *offcut = std::get_if<LeftoverOffcut>(&ordered.back().leftover)) {
      // The id comes from the bar's index in the ordered list, the same position expected_leftover
      // later uses to name it.
      offcut->id = offcut_id(job_id, group.key, ordered.size() - 1);
    }
  }
  return ordered;
}

namespace {

// Wraps a plan_invariant issue at the given path with two params: the invariant number and the
// detail text.
OptIssue invariant(int number, std::string path, std::string detail) {
  OptIssue issue = make_issue(OptIssueCode::plan_invariant, std::move(path));
  issue = plan_invariant_issue(std::move(issue), "invariant", std::to_string(number));
  return plan_invariant_issue(std::move(issue), "detail", std::move(detail));
}

// Above-square ends always need the depth; short-point pieces need it as soon as either end is not
// square.
bool needs_depth(const DemandRecord &record) {
  return is_above_square(record.start_angle) || is_above_square(record.end_angle) ||
         (record.convention == CutConvention::short_point &&
          (!is_square_angle(record.start_angle) || !is_square_angle(record.end_angle)));
}

// True when no bar length can hold the piece alone. An unknown kerf, an empty list of bar lengths,
// or a conservative need above 64 bits all count as not holding. Offcuts are ignored.
bool no_bar_length_holds(const DemandRecord &record, const JobGroup &group,
                         const JobSettings &settings) {
  if (!record.kerf_known || group.bar_lengths.empty()) {
    return true;
  }
  const std::uint64_t largest = std::max(record.start_kerf, record.end_kerf);
  const u128 need = conservative_need(u128{record.length} + largest, largest, settings.kerf);
  if (need > UINT64_MAX) {
    return true;
  }
  return std::none_of(group.bar_lengths.begin(), group.bar_lengths.end(), [&](std::uint64_t L) {
    const auto usable = usable_length(settings, L);
    return usable && need <= *usable;
  });
}

// A refused group's error is accepted only for four codes. no_bar_lengths needs an empty list of
// bar lengths. The other three need a label param naming a demand of the group that meets that
// code's condition. Every other code, or a missing label, counts as untrue.
bool true_of_job(const OptIssue &error, const JobGroup &group, const JobSettings &settings) {
  if (error.code == OptIssueCode::no_bar_lengths) {
    return group.bar_lengths.empty();
  }
  if (error.code != OptIssueCode::needs_profile_depth && error.code != OptIssueCode::overflow &&
      error.code != OptIssueCode::piece_too_long) {
    return false;
  }
  const auto label = error.params.find("label");
  if (label == error.params.end()) {
    return false;
  }
  return std::any_of(group.demands.begin(), group.demands.end(), [&](const DemandRecord &r) {
    if (r.label != label->second) {
      return false;
    }
    switch (error.code) {
    case OptIssueCode::needs_profile_depth:
      return needs_depth(r);
    case OptIssueCode::overflow:
      return !needs_depth(r) && !r.kerf_known;
    default:
      return no_bar_length_holds(r, group, settings);
    }
  });
}

bool empty_totals(const GroupTotals &totals) { return totals == GroupTotals{}; }

// What a bar's pieces leave, or none when they do not fit the source.
std::optional<Leftover> expected_leftover(const BarPlan &bar, const JobGroup &group,
                                          const JobSettings &settings, std::string_view job_id,
                                          std::size_t position) {
  const std::uint64_t kerf = settings.kerf;
  const std::uint64_t source_length =
      std::visit([](const auto &s) { return s.length; }, bar.source);
  // Consumption is start trim, the first piece's start kerf beyond the group kerf, piece lengths,
  // the larger kerf at each joint and the last end kerf. With start trim 10, kerf 3 and two 100
  // pieces with kerfs 3 this gives 216. On a 300 source with end trim 10 the pieces fit (226 ≤
  // 300) and leave 84, end trim included.
  u128 used = settings.start_trim;
  for (std::size_t i = 0; i < bar.cuts.size(); ++i) {
    const DemandRecord &record = group.demands[bar.cuts[i].demand];
    if (i == 0) {
      used += record.start_kerf > kerf ? record.start_kerf - kerf : 0;
    }
    used += record.length;
    if (i + 1 < bar.cuts.size()) {
      used += std::max(record.end_kerf, group.demands[bar.cuts[i + 1].demand].start_kerf);
    } else {
      used += record.end_kerf;
    }
  }
  if (used > UINT64_MAX || used + settings.end_trim > source_length) {
    return std::nullopt;
  }
  const std::uint64_t rest = source_length - static_cast<std::uint64_t>(used);
  // No leftover is None, less than min_offcut is Scrap, anything else an Offcut named after the
  // bar's position.
  if (rest == 0) {
    return LeftoverNone{};
  }
  if (rest < settings.min_offcut) {
    return LeftoverScrap{rest};
  }
  return LeftoverOffcut{offcut_id(job_id, group.key, position), rest};
}

// Checks run in a fixed order and the first failure wins. Cuts index demands directly, because
// check_group has already confirmed every cut names a known demand and instance. offcuts_seen is
// shared by all bars of a group, so a second use of one offcut shows up on the later bar.
std::optional<OptIssue> check_bar(const BarPlan &bar, std::size_t position, const JobGroup &group,
                                  const JobSettings &settings, std::string_view job_id,
                                  std::set<std::string> &offcuts_seen, const std::string &path) {
  const auto fail = [&](int number, std::string inner) {
    return invariant(number, path, fmt::format("bar {}: {}", position, inner));
  };
  if (bar.cuts.empty()) {
    return fail(10, "no cuts");
  }
  if (const auto *fresh = std::get_if<SourceNew>(&bar.source)) {
    // binary_search requires the group's bar lengths sorted ascending.
    if (!std::binary_search(group.bar_lengths.begin(), group.bar_lengths.end(), fresh->length)) {
      return fail(7,
                  fmt::format("new bar length {} is not a bar length of the group", fresh->length));
    }
  } else {
    const auto &offcut = std::get<SourceOffcut>(bar.source);
    const auto found = std::find_if(group.offcuts.begin(), group.offcuts.end(),
                                    [&](const GroupOffcut &o) { return o.id == offcut.id; });
    if (found == group.offcuts.end()) {
      return fail(3, fmt::format("offcut {} is not in the group's stock", offcut.id));
    }
    if (!offcuts_seen.insert(offcut.id).second) {
      return fail(3, fmt::format("offcut {} is used twice", offcut.id));
    }
    if (found->length != offcut.length) {
      return fail(8, fmt::format("offcut {} is listed as {}, stock says {}", offcut.id,
                                 offcut.length, found->length));
    }
  }
  for (const Cut &cut : bar.cuts) {
    const DemandRecord &record = group.demands[cut.demand];
    if (cut.label != record.label || cut.start != record.start_angle.authored ||
        cut.end != record.end_angle.authored || cut.convention != record.convention ||
        cut.length != record.length) {
      return fail(9, fmt::format("cut {}#{} differs from its demand", cut.demand, cut.instance));
    }
  }
  // Every kerf must be known before the fit is computed from the demands' kerf fields.
  for (const Cut &cut : bar.cuts) {
    if (!group.demands[cut.demand].kerf_known) {
      return fail(2, "an end angle has no kerf along the bar");
    }
  }
  const auto leftover = expected_leftover(bar, group, settings, job_id, position);
  if (!leftover) {
    return fail(2, "the pieces do not fit the source");
  }
  if (*leftover != bar.leftover) {
    return fail(4, fmt::format("leftover should be {}", leftover_debug_text(*leftover)));
  }
  return std::nullopt;
}

// A group with errors is checked only for being empty and for its errors being true of the job.
// Otherwise every piece instance must appear exactly once and each bar must pass check_bar.
// Totals, lower bound and quality are checked after that, in that order.
std::optional<OptIssue> check_group(const GroupPlan &plan, const JobGroup &group,
                                    const JobSettings &settings, std::string_view job_id) {
  const std::string path = fmt::format("{}/{}", plan.key.profile, plan.key.colour);
  if (!plan.errors.empty()) {
    if (!plan.bars.empty() || !empty_totals(plan.totals)) {
      return invariant(11, path, "a refused group must have no bars and empty totals");
    }
    if (plan.proven || !std::holds_alternative<QualityRefused>(plan.quality) ||
        plan.lower_bound != LowerBound{}) {
      return invariant(11, path,
                       "a refused group must be unproven, `Refused` and have lower bound 0/0");
    }
    for (const OptIssue &error : plan.errors) {
      if (!true_of_job(error, group, settings)) {
        return invariant(11, path, fmt::format("{} is not true of the job", code_name(error.code)));
      }
    }
    return std::nullopt;
  }

  // One flag per piece instance; a cut's indices are range-checked before the flag is read.
  std::vector<std::vector<bool>> seen(group.demands.size());
  for (std::size_t i = 0; i < group.demands.size(); ++i) {
    seen[i].assign(group.demands[i].quantity, false);
  }
  std::uint64_t cuts = 0;
  for (const BarPlan &bar : plan.bars) {
    for (const Cut &cut : bar.cuts) {
      if (cut.demand >= group.demands.size() ||
          cut.instance >= group.demands[cut.demand].quantity) {
        return invariant(1, path, fmt::format("unknown piece {}#{}", cut.demand, cut.instance));
      }
      if (seen[cut.demand][cut.instance]) {
        return invariant(1, path,
                         fmt::format("piece {}#{} appears twice", cut.demand, cut.instance));
      }
      seen[cut.demand][cut.instance] = true;
      ++cuts;
    }
  }
  std::uint64_t pieces = 0;
  for (const DemandRecord &record : group.demands) {
    pieces += record.quantity;
  }
  // With duplicates already rejected, equal counts mean every piece appears.
  if (cuts != pieces) {
    return invariant(1, path, fmt::format("{} of {} pieces appear", cuts, pieces));
  }
  std::set<std::string> offcuts_seen;
  for (std::size_t b = 0; b < plan.bars.size(); ++b) {
    if (auto issue = check_bar(plan.bars[b], b, group, settings, job_id, offcuts_seen, path)) {
      return issue;
    }
  }
  if (group_totals(plan.bars) != plan.totals) {
    return invariant(5, path, "totals do not recompute");
  }
  if (group_lower_bound(group, settings) != plan.lower_bound) {
    return invariant(5, path, "lower bound does not recompute");
  }
  const GroupTotals &totals = plan.totals;
  const LowerBound &bound = plan.lower_bound;
  if (totals.new_length < bound.length || totals.new_bar_count < bound.bars) {
    return invariant(5, path, "the plan buys less than the lower bound");
  }
  // Both differences are non-negative after the check above. Bound 12000/2 and totals 12500/3
  // require Gap{500, 1} unless proven, and totals equal to the bound require ProvenBest even
  // unproven.
  const std::uint64_t dl = totals.new_length - bound.length;
  const std::uint64_t db = totals.new_bar_count - bound.bars;
  const Quality expected = plan.proven || (dl == 0 && db == 0) ? Quality{QualityProvenBest{}}
                                                               : Quality{QualityGap{dl, db}};
  if (plan.quality != expected) {
    return invariant(6, path, "quality is not supported by the proof flag and the lower bound");
  }
  return std::nullopt;
}

} // namespace

// An invalid job returns its first validation issue before the plan is looked at. Groups must then
// match in count and key order, and the job id must match. Each group is checked in turn before
// complete.
std::optional<OptIssue> check_plan(const Job &job, const Plan &plan) {
  auto normalized = validate_job(job);
  if (!normalized) {
    return normalized.error().front();
  }
  const auto &groups = normalized->groups;
  bool same_groups = plan.groups.size() == groups.size();
  for (std::size_t i = 0; same_groups && i < groups.size(); ++i) {
    same_groups = plan.groups[i].key == groups[i].key;
  }
  if (!same_groups) {
    return invariant(1, "", "the plan's groups differ from the job's groups");
  }
  if (plan.job_id != job.id) {
    return invariant(13, "", "the plan's job id differs from the job's");
  }
  bool any_errors = false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (auto issue = check_group(plan.groups[i], groups[i], normalized->settings, job.id)) {
      return issue;
    }
    any_errors = any_errors || !plan.groups[i].errors.empty();
  }
  // complete must be true exactly when no group carries errors.
  if (plan.complete == any_errors) {
    return invariant(12, "", "`complete` does not match the groups' errors");
  }
  return std::nullopt;
}

} // namespace tobrek::opt
