/*
 * Plans a validated job group by group and returns the plan or the issues that stop it. plan_group
 * refuses groups whose stock cannot serve their demands, takes the heuristic plan, and runs a
 * node-limited exact search only for small groups that miss the lower bound. One first-pass budget
 * is passed by reference through every group, so later groups get what earlier ones leave.
 * second_pass spends the rest, capped, on small unrefused groups, and check_plan verifies the
 * result; refused groups stay in the plan, while any other issue ends the job.
 */
#include "opt/optimize.hpp"

#include "opt/bars.hpp"
#include "opt/bound.hpp"
#include "opt/check.hpp"
#include "opt/heuristic.hpp"
#include "opt/search.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace tobrek::opt {

namespace {

OptIssue labelled(OptIssueCode code, const std::string &label) {
  OptIssue issue = make_issue(code);
  issue.params.emplace("label", label);
  return issue;
}

// A stock length holds a need only when usable_length gives a value for it and the need fits.
bool stock_holds(std::uint64_t length, u128 need, const JobSettings &settings) {
  const auto usable = usable_length(settings, length);
  return usable && need <= *usable;
}

GroupPlan refused(const JobGroup &group, std::vector<OptIssue> errors) {
  GroupPlan plan;
  plan.key = group.key;
  plan.quality = QualityRefused{};
  plan.errors = std::move(errors);
  return plan;
}

// Every piece placed exactly once.
bool places_every_piece(const std::vector<BarPlan> &bars, const std::vector<Piece> &pieces) {
  // Both the cut count and the count of distinct (demand, instance) pairs must equal the piece
  // count: pieces (0,0),(0,1) with cuts (0,0),(0,0) give 2 cuts but 1 pair, and fail.
  std::set<std::pair<std::uint64_t, std::uint64_t>> cut_pairs;
  std::size_t cuts = 0;
  for (const BarPlan &bar : bars) {
    for (const Cut &cut : bar.cuts) {
      cut_pairs.emplace(cut.demand, cut.instance);
      ++cuts;
    }
  }
  if (cuts != pieces.size() || cut_pairs.size() != pieces.size()) {
    return false;
  }
  return std::all_of(pieces.begin(), pieces.end(), [&](const Piece &p) {
    return cut_pairs.contains({p.demand, p.instance});
  });
}

std::uint64_t total_quantity(const JobGroup &group) {
  // Saturating, so huge quantities cannot wrap to a small total and slip under the second pass's
  // piece limit.
  std::uint64_t sum = 0;
  for (const DemandRecord &record : group.demands) {
    sum = saturating_add(sum, record.quantity);
  }
  return sum;
}

using Outcome = std::expected<GroupPlan, OptIssue>;

Outcome plan_group(const JobGroup &group, const NormalizedJob &job, const std::string &job_id,
                   PlanRanking ranking, std::uint64_t &budget, const core::CancelFlag &cancel) {
  // Offcuts alone do not make a group plannable: without a bar length it is refused.
  if (group.bar_lengths.empty()) {
    return refused(group, {make_issue(OptIssueCode::no_bar_lengths)});
  }
  if (auto issues = demand_stock_issues(group, job.settings); !issues.empty()) {
    return refused(group, std::move(issues));
  }
  GroupContext ctx{group, job.settings, expand_pieces(group), job_id, ranking};
  auto heuristic = heuristic_group(ctx, cancel);
  if (!heuristic) {
    // Pieces that only offcuts can hold may not all find room. That is a
    // fault of this group's stock alone: refuse the group and keep planning
    // the others rather than dropping every group's plan.
    if (heuristic.error().code == OptIssueCode::piece_too_long) {
      return refused(group, {std::move(heuristic.error())});
    }
    return std::unexpected(heuristic.error());
  }
  if (!places_every_piece(*heuristic, ctx.pieces)) {
    OptIssue issue = make_issue(OptIssueCode::plan_invariant);
    issue = plan_invariant_issue(std::move(issue), "invariant", "1");
    return std::unexpected(plan_invariant_issue(
        std::move(issue), "detail", "the incumbent does not place every piece exactly once"));
  }
  const GroupTotals totals = group_totals(*heuristic);
  const LowerBound bound = group_lower_bound(group, job.settings);
  // A heuristic at the lower bound in both length and bar count is already best, so the search is
  // skipped.
  const bool meets_bound = totals.new_length <= bound.length && totals.new_bar_count <= bound.bars;

  std::vector<BarPlan> chosen = std::move(*heuristic);
  bool proven = meets_bound;
  // budget is shared with later groups: nodes spent here are gone for them.
  if (ctx.pieces.size() <= search_piece_limit && !meets_bound) {
    ExactSearchState state = exact_search_setup(ctx, totals, chosen, budget, cancel);
    if (auto issue = exact_search(state, 0, 0)) {
      return std::unexpected(*issue);
    }
    proven = !state.stopped;
    if (state.best) {
      auto exact = build_bar_plans(ctx, *state.best);
      if (!exact) {
        return std::unexpected(exact.error());
      }
      // On a tie the heuristic's bars stay.
      auto best = ranking();
      best->hold(candidate_plan(group.key, std::move(chosen)));
      best->offer(candidate_plan(group.key, std::move(*exact)));
      chosen = std::move(best->take().bars);
    }
  }

  GroupPlan plan;
  plan.key = group.key;
  plan.bars = assemble_group_bars(group, std::move(chosen), job_id);
  plan.totals = group_totals(plan.bars);
  plan.lower_bound = group_lower_bound(group, job.settings);
  const std::uint64_t length = plan.totals.new_length;
  const std::uint64_t count = plan.totals.new_bar_count;
  // Reaching the bound counts as proven best even if the search stopped; otherwise each measure's
  // gap is clamped at zero, e.g. length 12,000 in 3 bars against a bound of 11,500 and 3 bars
  // gives a gap of 500 and 0.
  if (proven || (length <= plan.lower_bound.length && count <= plan.lower_bound.bars)) {
    plan.quality = QualityProvenBest{};
  } else {
    plan.quality =
        QualityGap{length > plan.lower_bound.length ? length - plan.lower_bound.length : 0,
                   count > plan.lower_bound.bars ? count - plan.lower_bound.bars : 0};
  }
  plan.proven = proven;
  return plan;
}

std::optional<OptIssue> second_pass(const NormalizedJob &job, const std::string &job_id,
                                    PlanRanking ranking, std::vector<GroupPlan> &plans,
                                    std::uint64_t left, const core::CancelFlag &cancel) {
  std::vector<std::size_t> eligible;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    // Only unrefused groups with at most search_piece_limit pieces take part.
    if (plans[i].errors.empty() && total_quantity(job.groups[i]) < search_piece_limit + 1) {
      eligible.push_back(i);
    }
  }
  // The pool is what the first pass left, capped at second_pass_nodes: with 150,000 left and 3
  // groups the first gets 50,000, and if it uses 10,000 the next gets 140,000 / 2 = 70,000.
  NodeShares shares(std::min(left, second_pass_nodes), eligible.size());
  for (const std::size_t i : eligible) {
    if (core::is_cancelled(cancel)) {
      return make_issue(OptIssueCode::cancelled);
    }
    const std::uint64_t share = shares.next();
    const JobGroup &group = job.groups[i];
    GroupContext ctx{group, job.settings, expand_pieces(group), job_id, ranking};
    GroupPlan &plan = plans[i];
    // The search counts down this copy, so share minus counter is what it used.
    std::uint64_t counter = share;
    ExactSearchState state =
        exact_search_setup(ctx, group_totals(plan.bars), plan.bars, counter, cancel);
    // The search starts from the group's current bars, and its incumbent replaces them afterwards.
    state.mode = SearchMode::second_pass;
    if (auto issue = exact_search(state, 0, 0)) {
      return issue;
    }
    shares.spend(share - counter);
    plan.bars = assemble_group_bars(group, std::move(state.incumbent->take().bars), job_id);
    plan.totals = group_totals(plan.bars);
  }
  return std::nullopt;
}

} // namespace

std::vector<OptIssue> demand_stock_issues(const JobGroup &group, const JobSettings &settings) {
  std::vector<OptIssue> issues;
  for (const DemandRecord &record : group.demands) {
    // Each demand gets at most one issue: the first failing check reports and skips the rest.
    if (is_above_square(record.start_angle) || is_above_square(record.end_angle)) {
      issues.push_back(labelled(OptIssueCode::needs_profile_depth, record.label));
      continue;
    }
    if (record.convention == CutConvention::short_point &&
        (!is_square_angle(record.start_angle) || !is_square_angle(record.end_angle))) {
      issues.push_back(labelled(OptIssueCode::needs_profile_depth, record.label));
      continue;
    }
    // With the depth cases handled, an unknown kerf is reported as overflow.
    if (!record.kerf_known) {
      issues.push_back(labelled(OptIssueCode::overflow, record.label));
      continue;
    }
    const std::uint64_t largest = std::max(record.start_kerf, record.end_kerf);
    // The need starts from the length plus the wider end kerf; a need beyond 64 bits fits no
    // stock, otherwise any bar length or offcut that holds it is enough.
    const u128 need = conservative_need(u128{record.length} + largest, largest, settings.kerf);
    const auto holds = [&](std::uint64_t length) { return stock_holds(length, need, settings); };
    const bool fits =
        need <= UINT64_MAX &&
        (std::any_of(group.bar_lengths.begin(), group.bar_lengths.end(), holds) ||
         std::any_of(group.offcuts.begin(), group.offcuts.end(),
                     [&](const GroupOffcut &offcut) { return holds(offcut.length); }));
    if (!fits) {
      issues.push_back(labelled(OptIssueCode::piece_too_long, record.label));
    }
  }
  return issues;
}

std::expected<Plan, std::vector<OptIssue>>
optimize_job(const Job &job, const core::CancelFlag &cancel, PlanRanking ranking) {
  // Validation returns all its issues; every later stop returns exactly one.
  auto normalized = validate_job(job);
  if (!normalized) {
    return std::unexpected(std::move(normalized.error()));
  }
  const auto stop = [](OptIssue issue) {
    return std::unexpected(std::vector<OptIssue>{std::move(issue)});
  };
  std::uint64_t budget = first_pass_nodes;
  Plan plan;
  plan.job_id = job.id;
  for (const JobGroup &group : normalized->groups) {
    if (core::is_cancelled(cancel)) {
      return stop(make_issue(OptIssueCode::cancelled));
    }
    auto outcome = plan_group(group, *normalized, job.id, ranking, budget, cancel);
    if (!outcome) {
      return stop(std::move(outcome.error()));
    }
    plan.groups.push_back(std::move(*outcome));
  }
  if (auto issue = second_pass(*normalized, job.id, ranking, plan.groups, budget, cancel)) {
    return stop(std::move(*issue));
  }
  plan.complete = std::none_of(plan.groups.begin(), plan.groups.end(),
                               [](const GroupPlan &g) { return !g.errors.empty(); });
  // The finished plan is checked against the original job, and a failing check discards it.
  if (auto issue = check_plan(job, plan)) {
    return stop(std::move(*issue));
  }
  return plan;
}

} // namespace tobrek::opt
