/*
 * Drives the cutting workflow on a construction entered by hand. Three articles are quick-added, a
 * manual row gets five lines, and the project is then opened, optimised, released and its pack
 * read back. Each stage's answer is checked against what that construction must give, and the
 * first mismatch ends the step with a text showing what was found.
 */
#include "selftest/manual_step.hpp"

#include <fmt/format.h>

#include "records/arguments.hpp"
#include "selftest/plan_steps.hpp"
#include "selftest/requests.hpp"
#include "selftest/workspace_steps.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;

namespace {

// Adds one line of the given kind to the construction, keeping only whether the edit failed.
std::expected<void, AppError> add_line(const WorkspaceClient &ws, std::int64_t project,
                                       std::int64_t construction, std::string kind,
                                       lines::EditFields fields) {
  auto added = selftest_edit(
      ws, project, lines::AddLine{construction, std::nullopt, std::move(kind), std::move(fields)});
  if (!added)
    return std::unexpected(added.error());
  return {};
}

// The construction typed in with its five lines; its id.
std::expected<std::int64_t, AppError>
enter_manual_construction(const WorkspaceClient &ws, std::int64_t project, std::int64_t profile,
                          std::int64_t accessory, std::int64_t glass) {
  // The inserted row is taken from the answer's focus; without a focus there is no id to add lines
  // to.
  auto inserted = selftest_edit(ws, project, lines::InsertManual{std::nullopt});
  if (!inserted)
    return std::unexpected(inserted.error());
  if (!inserted->focus)
    return std::unexpected(other_error("no manual row"));
  const std::int64_t row = inserted->focus->id;
  if (auto updated = selftest_edit(
          ws, project, lines::UpdateFields{row, {{"quantity", "1"}, {"colour", "RAL 9016"}}});
      !updated)
    return std::unexpected(updated.error());
  // Three cuts of the profile, 2 × 994, 2 × 894 and 1 × 2000 mm, add up to 5776 mm against its
  // single 6000 mm bar. With the four accessories and the glass pane they make the five lines that
  // the sheet check counts.
  const std::pair<const char *, const char *> pieces[] = {
      {"994mm", "2"}, {"894mm", "2"}, {"2000mm", "1"}};
  for (const auto &[length, quantity] : pieces)
    if (auto added = add_line(
            ws, project, row, "piece",
            {{"item_id", std::to_string(profile)}, {"length", length}, {"quantity", quantity}});
        !added)
      return std::unexpected(added.error());
  if (auto added = add_line(ws, project, row, "accessory",
                            {{"item_id", std::to_string(accessory)}, {"quantity", "4"}});
      !added)
    return std::unexpected(added.error());
  if (auto added = add_line(ws, project, row, "glass",
                            {{"item_id", std::to_string(glass)},
                             {"width", "900mm"},
                             {"height", "1000mm"},
                             {"quantity", "1"}});
      !added)
    return std::unexpected(added.error());
  return row;
}

} // namespace

// Builds the quick-add arguments as JSON and parses them with the command's own reader. Unit and
// price are null, and the name is the code plus " name", so SM-1 becomes "SM-1 name".
std::expected<std::int64_t, AppError> selftest_quick_add(const WorkspaceClient &ws,
                                                         std::string_view kind,
                                                         std::string_view code,
                                                         const json::Value &bar_lengths) {
  json::Object args;
  args["kind"] = kind;
  args["code"] = code;
  args["name"] = std::string(code) + " name";
  args["supplier"] = "Acme";
  args["unit"] = nullptr;
  args["price"] = nullptr;
  args["barLengths"] = bar_lengths;
  args["lang"] = "en";
  auto input = read_json_record<records::QuickAdd>(
      json::write_compact(json::Value(std::move(args))), records::read_quick_add);
  if (!input)
    return std::unexpected(input.error());
  auto answer = selftest_request_value(ws, workspace::ItemsQuickAdd{std::move(*input)});
  if (!answer)
    return std::unexpected(answer.error());
  // The answer must be a number that fits an int64; that number is the new article's id.
  const auto *number = answer->as_number();
  const auto id = number ? number->as_i64() : std::nullopt;
  if (!id)
    return std::unexpected(other_error("no item id"));
  return *id;
}

StepOutcome manual_pack_step(const WorkspaceClient &ws) {
  auto project = selftest_rounding_and_history(ws, "manual");
  if (!project)
    return std::unexpected(project.error());
  // The profile gets the only bar length, 6000 mm; the accessory and the glass get none.
  auto profile = selftest_quick_add(ws, "profile", "SM-1", json::Array{"6000mm"});
  if (!profile)
    return std::unexpected(profile.error());
  auto accessory = selftest_quick_add(ws, "accessory", "SM-A", json::Array{});
  if (!accessory)
    return std::unexpected(accessory.error());
  auto glass = selftest_quick_add(ws, "glass", "SM-G", json::Array{});
  if (!glass)
    return std::unexpected(glass.error());
  if (auto set = ws(workspace::SetCuttingSettings{{"3mm", "3mm", "3mm", "300mm"}}); !set)
    return std::unexpected(set.error());
  if (auto row = enter_manual_construction(ws, *project, *profile, *accessory, *glass); !row)
    return std::unexpected(row.error());

  auto rows = selftest_open_project(ws, *project);
  if (!rows)
    return std::unexpected(rows.error());
  // The manual row must be the project's only row, ready and without results. With no rows, the
  // failure text shows - for the status.
  if (rows->size() != 1 || rows->front().status != lines::RowStatus::ready || rows->front().results)
    return std::unexpected(other_error(fmt::format(
        "manual row: {} rows, status {}", rows->size(),
        rows->empty() ? std::string_view("-") : core::enum_name(rows->front().status))));

  auto optimized = selftest_cut_request(ws, workspace::CutOptimize{*project, false});
  if (!optimized)
    return std::unexpected(optimized.error());
  const json::Value draft =
      optimized->draft ? workspace::plan_meta_to_value(*optimized->draft) : json::Value();
  const json::Value &new_bars = member_of(member_of(draft, "kpi"), "newBarCount");
  // The plan must be current and need exactly one new bar for the 5776 mm of cuts.
  if (optimized->state != cutting::PlanState::current || new_bars != json::Value(1))
    return std::unexpected(
        other_error(fmt::format("{}, {} new bars (expected 1)", plan_state_debug(optimized->state),
                                json::write_compact(new_bars))));
  auto released = selftest_cut_request(ws, workspace::CutRelease{*project});
  if (!released)
    return std::unexpected(released.error());
  // A release that stored no plan fails the step even though the request itself succeeded.
  if (!released->released)
    return std::unexpected(other_error("release stored no plan"));

  auto pack = selftest_pack_roundtrip(ws, *project);
  if (!pack)
    return std::unexpected(pack.error());
  // The names are searched for in the whole pack's text, so they may appear anywhere in it.
  const std::string text = json::write_compact(*pack);
  if (!text.contains("SM-1") || !text.contains("SM-G"))
    return std::unexpected(other_error("the pack does not name the manual articles"));
  const auto *sheets = member_of(*pack, "constructions").as_array();
  // Only the first construction sheet is checked: it must list all five lines, have no drawing and
  // name SM-A.
  const json::Value sheet = sheets && !sheets->empty() ? sheets->front() : json::Value();
  const json::Value &sheet_lines = member_of(sheet, "lines");
  const std::size_t count = sheet_lines.as_array() ? sheet_lines.as_array()->size() : 0;
  if (count != 5 || !member_of(sheet, "drawing").is_null() ||
      !json::write_compact(sheet_lines).contains("SM-A"))
    return std::unexpected(other_error(fmt::format("construction sheet: {} lines (expected 5), {}",
                                                   count, json::write_compact(sheet))));
  return std::string("manual row ready (no results), 1 bar, released, pack names the manual "
                     "articles, sheet has its 5 lines");
}

} // namespace tobrek::app::selftest
