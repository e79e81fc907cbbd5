/*
 * Serves the bar diagrams of a project's cutting plan. load_cut_bars picks the project's draft
 * plan, or else its released one. lay_out_plan_bars reads the settings and position codes the plan
 * was made with from its JSON snapshot, then runs layout_bar over each selected group. Its builder
 * extends plain_segment_view by attaching to each piece segment the cut's number, construction,
 * position code, role, angles and convention, taken from the cut label. Offcut references come
 * from plan_offcut_codes and stay provisional until the plan is released, and stored data that
 * does not read back is reported as a corrupt plan.
 */
#include "cutting/bar_views.hpp"

#include <charconv>
#include <map>
#include <utility>

#include "cutting/bar_layout.hpp"
#include "cutting/offcut_codes.hpp"
#include "cutting/settings.hpp"
#include "projects/project_rows.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {

using store::AppError;
using store::ErrorCode;

namespace {

struct SnapshotReadings {
  opt::JobSettings settings;
  std::map<std::int64_t, std::string> position_codes;
};

// The settings and position codes a plan was made with; none when either
// cannot be read (which setting failed is not reported).
std::optional<SnapshotReadings> read_snapshot(const core::json::Value &snapshot) {
  // Non-string settings values are skipped here.
  SnapshotReadings out;
  const auto *settings = snapshot.find("settings");
  if (settings == nullptr || settings->as_object() == nullptr)
    return std::nullopt;
  CuttingSettings texts;
  for (const auto &[key, value] : *settings->as_object()) {
    if (const auto *text = value.as_string())
      texts.emplace(key, *text);
  }
  // The slots follow the order of the first four cutting_setting_keys, so the two lists must stay
  // aligned.
  std::uint64_t *slots[] = {&out.settings.kerf, &out.settings.start_trim, &out.settings.end_trim,
                            &out.settings.min_offcut};
  for (std::size_t i = 0; i < 4; ++i) {
    auto nm = cutting_setting_nm(texts, cutting_setting_keys[i]);
    if (!nm)
      return std::nullopt;
    *slots[i] = *nm;
  }
  const auto *constructions = snapshot.find("constructions");
  if (constructions == nullptr)
    return std::nullopt;
  auto codes = snapshot_position_codes(*constructions);
  if (!codes)
    return std::nullopt;
  // insert_or_assign lets a later code replace an earlier one for the same construction id.
  for (auto &[id, code] : *codes)
    out.position_codes.insert_or_assign(id, std::move(code));
  return out;
}

// Builds the corrupt-plan error with the offending label attached as its label param.
AppError label_error(std::int64_t plan_id, std::string_view label) {
  return store::error_with_param(store::plan_corrupt_error(plan_id), "label", label);
}

} // namespace

std::optional<CutLabel> split_cut_label(std::string_view label) {
  const auto at = label.find(cut_label_separator);
  if (at == std::string_view::npos)
    return std::nullopt;
  const std::string_view number = label.substr(0, at);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must be a positive decimal written canonically. The to_string round trip refuses
  // forms such as "07", and zero or a negative value is refused too.
  if (ec != std::errc() || end != number.data() + number.size() || value < 1 ||
      std::to_string(value) != number)
    return std::nullopt;
  // The role is everything after the first separator.
  return CutLabel{value, std::string(label.substr(at + cut_label_separator.size()))};
}

std::expected<BarsReply, AppError> lay_out_plan_bars(const PlanRow &plan,
                                                     std::optional<std::uint64_t> group) {
  // A plan without its parsed form is treated as out of date.
  if (!plan.parsed)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_OUT_OF_DATE));
  const opt::Plan &stored = *plan.parsed;
  // Group indexes are 0-based, so an index equal to or past the group count is not found.
  if (group && *group >= stored.groups.size())
    return std::unexpected(store::error_with_param(store::coded_error(ErrorCode::E_NOT_FOUND), "id",
                                                   std::to_string(*group)));
  auto snapshot = core::json::parse_json(plan.snapshot);
  if (!snapshot)
    return std::unexpected(store::plan_corrupt_error(plan.id));
  auto readings = read_snapshot(*snapshot);
  if (!readings)
    return std::unexpected(store::plan_corrupt_error(plan.id));

  const bool released = plan.released_at.has_value();
  const auto codes = plan_offcut_codes(plan.id, stored);
  const auto &position_codes = readings->position_codes;
  // The builder holds position_codes by reference, and readings outlives every layout_bar call
  // below.
  const SegmentViewBuilder build =
      [&position_codes](std::span<const opt::BarSegment> segments, std::size_t index,
                        const opt::BarPlan &bar, std::uint64_t bar_length,
                        const std::optional<OffcutRef> &offcut, std::int64_t plan_id,
                        bool is_released) -> std::expected<SegmentView, AppError> {
    auto view = plain_segment_view(segments, index, bar, bar_length, offcut, plan_id, is_released);
    if (!view || segments[index].kind != opt::SegmentKind::piece)
      return view;
    const std::size_t cut_index = segments[index].cut;
    // A piece pointing past the bar's cuts makes the plan corrupt.
    if (cut_index >= bar.cuts.size())
      return std::unexpected(store::plan_corrupt_error(plan_id));
    const opt::Cut &cut = bar.cuts[cut_index];
    auto label = split_cut_label(cut.label);
    if (!label)
      return std::unexpected(label_error(plan_id, cut.label));
    auto code = position_codes.find(label->construction);
    if (code == position_codes.end())
      return std::unexpected(label_error(plan_id, cut.label));
    // The cut number is 1-based, so cut index 0 shows as 1.
    view->piece = PieceRef{cut_index + 1,
                           label->construction,
                           code->second,
                           std::move(label->role),
                           cut.start,
                           cut.end,
                           std::string(opt::convention_name(cut.convention))};
    return view;
  };

  BarsReply reply{plan.id, released, {}};
  for (std::size_t g = 0; g < stored.groups.size(); ++g) {
    if (group && *group != g)
      continue;
    const opt::GroupPlan &plan_group = stored.groups[g];
    std::vector<OffcutRef> offcuts;
    for (const auto &produced : codes[g].produced)
      offcuts.push_back(OffcutRef{produced.code, !released});
    LayoutState state;
    state.bars = plan_group.bars;
    state.settings = readings->settings;
    state.plan_id = plan.id;
    state.released = released;
    state.offcuts = offcuts;
    GroupBars out{g, plan_group.key.profile, plan_group.key.colour, {}};
    out.bars.reserve(plan_group.bars.size());
    while (auto bar = layout_bar(state, build))
      out.bars.push_back(std::move(*bar));
    // A failure in any group discards the whole reply, not just that group.
    if (state.error)
      return std::unexpected(std::move(*state.error));
    reply.groups.push_back(std::move(out));
  }
  return reply;
}

std::expected<BarsReply, AppError> load_cut_bars(store::Connection &conn, std::int64_t project,
                                                 std::optional<std::uint64_t> group) {
  auto row = projects::load_project(conn, project);
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(store::not_found_error(project));
  // The draft plan is preferred; the released one is read only when no draft exists.
  auto plan = load_plan(conn, project, PlanStatus::draft);
  TOBREK_TRY(plan);
  if (!*plan) {
    plan = load_plan(conn, project, PlanStatus::released);
    TOBREK_TRY(plan);
    if (!*plan)
      return std::unexpected(store::coded_error(ErrorCode::E_NO_PLAN));
  }
  return lay_out_plan_bars(**plan, group);
}

} // namespace tobrek::app::cutting
