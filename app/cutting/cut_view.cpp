/*
 * Builds the cutting screen's view of a project, reading only. load_cut_view first requires the
 * project, then builds the draft and the released plan through build_cut_view, then reads the
 * cutting settings; the view's state is the draft's, else the released plan's, else none.
 * build_meta loads a plan row and marks it stale_version or compares its stored input digest with
 * the current one. It reads duplicate codes, exclusions and profile labels from the snapshot, and
 * fills group summaries and indicators only when the plan was parsed. Any E_PLAN_CORRUPT on the
 * way becomes a PlanMeta in state corrupt that carries the plan id taken from the error.
 */
#include "cutting/cut_view.hpp"

#include <charconv>
#include <map>
#include <set>

#include <fmt/format.h>

#include "cutting/plan_state.hpp"
#include "cutting/settings.hpp"
#include "projects/project_rows.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {

namespace json = core::json;
namespace num = core::numbers;
using num::uint128;
using store::AppError;

std::string nm_mm_text(uint128 nm) { return num::nm_to_mm_text(num::Rational::from_uint128(nm)); }

std::string yield_pct_text(uint128 used, uint128 consumed) {
  // Example: used 2619 mm, consumed 3000 mm gives (5238000 + 3000) / 6000 = 873 after truncation,
  // so the text is "87.3". Adding consumed before dividing by 2·consumed is what rounds halves up.
  const uint128 p = consumed == 0 ? 0 : (2000 * used + consumed) / (2 * consumed);
  return fmt::format("{}.{}", static_cast<std::uint64_t>(p / 10),
                     static_cast<std::uint64_t>(p % 10));
}

namespace {

// An empty group counts as square. A single cut with any other convention makes the group angled.
bool any_angled(const opt::GroupPlan &group) {
  for (const auto &bar : group.bars)
    for (const auto &cut : bar.cuts)
      if (cut.convention != opt::CutConvention::square)
        return true;
  return false;
}

// The map is ordered by length, so the shortest bar comes first.
std::vector<BarCount> bar_counts(const std::map<std::uint64_t, std::uint64_t> &new_bars) {
  std::vector<BarCount> counts;
  for (const auto &[length, count] : new_bars)
    counts.push_back({nm_mm_text(length), count});
  return counts;
}

} // namespace

// The gap is left empty here; build_meta fills it only for groups whose quality is a gap.
Kpi group_kpi(const opt::GroupPlan &group) {
  const opt::GroupTotals &t = group.totals;
  return Kpi{bar_counts(t.new_bars), t.new_bar_count,
             nm_mm_text(t.scrap),    yield_pct_text(t.used, t.consumed),
             group.lower_bound.bars, nm_mm_text(group.lower_bound.length),
             std::nullopt,           t.offcuts_used,
             t.offcuts_produced,     any_angled(group)};
}

// Counts are added with saturation. Lengths are summed in uint128, so several u64 totals at their
// maximum cannot wrap. The yield comes from the summed used and consumed, not from an average of
// the groups' percentages, and the plan indicators never carry a gap.
Kpi plan_kpi(const opt::Plan &plan) {
  std::map<std::uint64_t, std::uint64_t> new_bars;
  Kpi kpi;
  uint128 scrap = 0, lower = 0, used = 0, consumed = 0;
  for (const auto &group : plan.groups) {
    const opt::GroupTotals &t = group.totals;
    for (const auto &[length, count] : t.new_bars)
      new_bars[length] = opt::saturating_add(new_bars[length], count);
    kpi.new_bar_count = opt::saturating_add(kpi.new_bar_count, t.new_bar_count);
    kpi.offcuts_used = opt::saturating_add(kpi.offcuts_used, t.offcuts_used);
    kpi.offcuts_produced = opt::saturating_add(kpi.offcuts_produced, t.offcuts_produced);
    kpi.lower_bound_bars = opt::saturating_add(kpi.lower_bound_bars, group.lower_bound.bars);
    scrap += t.scrap;
    lower += group.lower_bound.length;
    used += t.used;
    consumed += t.consumed;
    kpi.angled = kpi.angled || any_angled(group);
  }
  kpi.new_bars = bar_counts(new_bars);
  kpi.scrap_mm = nm_mm_text(scrap);
  kpi.lower_bound_mm = nm_mm_text(lower);
  kpi.yield_pct = yield_pct_text(used, consumed);
  return kpi;
}

namespace {

struct ProfileLabel {
  std::string code;
  std::optional<std::string> name;
};

// Null when the member is absent or as_string gives none.
const std::string *text_member(const json::Value &object, std::string_view name) {
  const json::Value *member = object.find(name);
  return member != nullptr ? member->as_string() : nullptr;
}

// Maps a profile id in the snapshot to its code and display name. Missing or non-array "profiles"
// gives an empty map, and the groups then show their raw profile key. Entries that are not
// objects, or that lack a text id or code, are skipped. A later entry with the same id replaces an
// earlier one.
std::map<std::string, ProfileLabel> profile_labels(const json::Value &snapshot) {
  std::map<std::string, ProfileLabel> labels;
  const json::Value *profiles = snapshot.find("profiles");
  const json::Array *list = profiles != nullptr ? profiles->as_array() : nullptr;
  if (list == nullptr)
    return labels;
  // A first pass collects the distinct suppliers, because names carry a " (supplier)" suffix only
  // when more than one supplier appears.
  std::set<std::string> suppliers;
  for (const auto &entry : *list)
    if (entry.as_object() != nullptr)
      if (const auto *supplier = text_member(entry, "supplier"))
        suppliers.insert(*supplier);
  const bool several = suppliers.size() > 1;
  for (const auto &entry : *list) {
    if (entry.as_object() == nullptr)
      continue;
    const auto *id = text_member(entry, "id");
    const auto *code = text_member(entry, "code");
    if (id == nullptr || code == nullptr)
      continue;
    std::optional<std::string> name;
    if (const auto *text = text_member(entry, "name")) {
      const auto *supplier = text_member(entry, "supplier");
      name = several && supplier != nullptr ? fmt::format("{} ({})", *text, *supplier) : *text;
    }
    labels.insert_or_assign(*id, ProfileLabel{*code, std::move(name)});
  }
  return labels;
}

// Returns 0 when the error has no "plan" parameter, or when its text is not wholly a decimal
// int64.
std::int64_t corrupt_plan_id(const AppError &error) {
  const auto *issue = error.issue();
  const auto found = issue->params.find("plan");
  std::int64_t id = 0;
  if (found == issue->params.end())
    return 0;
  const std::string &text = found->second;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && end == text.data() + text.size() ? id : 0;
}

bool is_plan_corrupt(const AppError &error) {
  return store::has_code(error, store::ErrorCode::E_PLAN_CORRUPT);
}

PlanMeta corrupt_meta(std::int64_t id) {
  PlanMeta meta;
  meta.id = id;
  meta.state = PlanState::corrupt;
  return meta;
}

// None when the project has no plan of that status. Version and snapshot format are checked before
// the digest, so a plan of another version is never compared with the current input. A snapshot
// that is not JSON, or whose duplicateCodes cannot be read, gives plan_corrupt_error for the row.
std::expected<std::optional<PlanMeta>, AppError>
build_meta(CutViewContext &ctx, std::int64_t project_id, PlanStatus status) {
  auto loaded = load_plan(ctx.conn, project_id, status);
  TOBREK_TRY(loaded);
  if (!*loaded)
    return std::nullopt;
  const PlanRow &row = **loaded;
  PlanMeta meta;
  meta.id = row.id;
  meta.use_offcuts = row.use_offcuts;
  meta.created_at = row.created_at;
  meta.released_at = row.released_at;
  if (row.optimizer_version != opt::optimizer_version || row.snapshot_format != 1) {
    meta.state = PlanState::stale_version;
  } else {
    auto digest = current_plan_input_digest(ctx.conn, ctx.systems, ctx.rounding, ctx.row_digests,
                                            project_id, row.use_offcuts);
    TOBREK_TRY(digest);
    meta.state = *digest == row.input_digest ? PlanState::current : PlanState::out_of_date;
  }
  // This runs for stale plans too, so even they need a readable snapshot with duplicateCodes.
  auto snapshot = json::parse_json(row.snapshot);
  if (!snapshot)
    return std::unexpected(store::plan_corrupt_error(row.id));
  auto duplicates = strings_from_json_value(snapshot->find("duplicateCodes"));
  if (!duplicates)
    return std::unexpected(store::plan_corrupt_error(row.id));
  meta.duplicate_codes = std::move(*duplicates);
  if (const json::Value *excluded = snapshot->find("excluded"))
    meta.excluded = *excluded;
  // Without a parsed plan there are no groups, complete stays false and the plan indicators stay
  // empty.
  if (row.parsed) {
    const opt::Plan &plan = *row.parsed;
    const auto labels = profile_labels(*snapshot);
    // Offcut codes are numbered across the whole plan; codes[i] holds group i's consumed and
    // produced offcuts.
    const auto codes = plan_offcut_codes(row.id, plan);
    for (std::size_t i = 0; i < plan.groups.size(); ++i) {
      const opt::GroupPlan &group = plan.groups[i];
      GroupSummary summary;
      if (auto label = labels.find(group.key.profile); label != labels.end()) {
        summary.profile = label->second.code;
        summary.profile_name = label->second.name;
      } else {
        summary.profile = group.key.profile;
      }
      summary.colour = group.key.colour;
      summary.totals = group.totals;
      summary.quality = group.quality;
      summary.proven = group.proven;
      summary.refused = !group.errors.empty();
      summary.errors = group.errors;
      summary.consumed = codes[i].used;
      for (const auto &produced : codes[i].produced)
        summary.produced.push_back(produced.code);
      summary.kpi = group_kpi(group);
      if (const auto *gap = std::get_if<opt::QualityGap>(&group.quality))
        summary.kpi.gap = KpiGap{gap->bars, nm_mm_text(gap->length)};
      meta.groups.push_back(std::move(summary));
    }
    meta.complete = plan.complete;
    meta.kpi = plan_kpi(plan);
  }
  return meta;
}

} // namespace

// Only E_PLAN_CORRUPT is turned into a corrupt PlanMeta; any other error is passed on to the
// caller.
std::expected<std::optional<PlanMeta>, AppError>
build_cut_view(CutViewContext &ctx, std::int64_t project_id, PlanStatus status) {
  auto meta = build_meta(ctx, project_id, status);
  if (!meta && is_plan_corrupt(meta.error()))
    return corrupt_meta(corrupt_plan_id(meta.error()));
  return meta;
}

// The project is checked first, so a missing project gives E_NOT_FOUND rather than an empty view.
std::expected<CutView, AppError> load_cut_view(CutViewContext &ctx, std::int64_t project_id) {
  auto project = projects::load_project(ctx.conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  CutView view;
  auto draft = build_cut_view(ctx, project_id, PlanStatus::draft);
  TOBREK_TRY(draft);
  view.draft = std::move(*draft);
  auto released = build_cut_view(ctx, project_id, PlanStatus::released);
  TOBREK_TRY(released);
  view.released = std::move(*released);
  auto settings = get_cutting_settings(ctx.conn);
  TOBREK_TRY(settings);
  view.settings = std::move(*settings);
  // A draft decides the state even when a released plan exists, so a corrupt draft makes the whole
  // view corrupt.
  view.state = view.draft      ? view.draft->state
               : view.released ? view.released->state
                               : PlanState::none;
  return view;
}

} // namespace tobrek::app::cutting
