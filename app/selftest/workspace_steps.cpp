/*
 * Drives the workspace thread through the self-test's editing steps, using a WorkspaceClient that
 * answers one request at a time. Each step first sets half-even 1mm rounding for three output
 * kinds and creates a customer and project of its own. It then edits rows with insert, update and
 * size operations. The roundtrip step enters an order sheet, checks that every row is ready,
 * undoes until no rows remain, and redoes back to equal rows. The timing step sizes 500 new rows,
 * opens the project, stores a plan, and times 100 further edits that must report that plan out of
 * date.
 */
#include "selftest/workspace_steps.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "selftest/requests.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;
using Clock = std::chrono::steady_clock;
using workspace::WorkspaceRequest;

// Twenty rows; selftest_order_sheet reads only quantity, typology, w, h, colour and handing from
// each. Rows P1 to P4 have a null handing, which is never sent.
const std::string_view order_sheet_json = R"json({
  "_note": "Fictional order sheet. w/h are typed in mm; typeAhead is what is typed in the Typology cell; handing: null = never set (rows before the first handed one).",
  "customer": "Menuiserie Exemple",
  "project": "Résidence fictive, bloc A",
  "rows": [
    {"position": "P1", "quantity": 2, "typology": "fixed_window", "typeAhead": "fix", "w": "1200", "h": "1000", "colour": "White", "handing": null},
    {"position": "P2", "quantity": 3, "typology": "fixed_window", "typeAhead": "fix", "w": "800", "h": "600", "colour": "White", "handing": null},
    {"position": "P3", "quantity": 2, "typology": "sliding_2", "typeAhead": "sli", "w": "2400", "h": "2100", "colour": "White", "handing": null, "filled": {"leaves": "2"}},
    {"position": "P4", "quantity": 2, "typology": "sliding_2", "typeAhead": "sli", "w": "3000", "h": "2200", "colour": "Black", "handing": null, "filled": {"leaves": "2"}},
    {"position": "P5", "quantity": 4, "typology": "casement_1", "typeAhead": "single c", "w": "600", "h": "1200", "colour": "Black", "handing": "left"},
    {"position": "P6", "quantity": 3, "typology": "casement_1", "typeAhead": "single c", "w": "800", "h": "1400", "colour": "Black", "handing": "left"},
    {"position": "P7", "quantity": 2, "typology": "casement_1", "typeAhead": "single c", "w": "900", "h": "1400", "colour": "Black", "handing": "right"},
    {"position": "P8", "quantity": 2, "typology": "casement_2", "typeAhead": "leaf c", "w": "1200", "h": "1400", "colour": "White", "handing": "right", "filled": {"leaves": "2"}},
    {"position": "P9", "quantity": 5, "typology": "casement_2", "typeAhead": "leaf c", "w": "1600", "h": "1200", "colour": "White", "handing": "right", "filled": {"leaves": "2"}},
    {"position": "P10", "quantity": 2, "typology": "casement_2", "typeAhead": "leaf c", "w": "2000", "h": "1500", "colour": "White", "handing": "left", "filled": {"leaves": "2"}},
    {"position": "P11", "quantity": 2, "typology": "door_1", "typeAhead": "single d", "w": "900", "h": "2100", "colour": "Black", "handing": "left"},
    {"position": "P12", "quantity": 2, "typology": "door_1", "typeAhead": "single d", "w": "1000", "h": "2200", "colour": "Black", "handing": "right"},
    {"position": "P13", "quantity": 3, "typology": "door_1", "typeAhead": "single d", "w": "800", "h": "2000", "colour": "White", "handing": "right"},
    {"position": "P14", "quantity": 2, "typology": "door_2", "typeAhead": "leaf d", "w": "1600", "h": "2100", "colour": "White", "handing": "left", "filled": {"leaves": "2"}},
    {"position": "P15", "quantity": 2, "typology": "door_2", "typeAhead": "leaf d", "w": "1800", "h": "2200", "colour": "Black", "handing": "left", "filled": {"leaves": "2"}},
    {"position": "P16", "quantity": 6, "typology": "casement_1", "typeAhead": "single c", "w": "500", "h": "900", "colour": "Black", "handing": "right"},
    {"position": "P17", "quantity": 3, "typology": "casement_2", "typeAhead": "leaf c", "w": "1000", "h": "1000", "colour": "White", "handing": "right", "filled": {"leaves": "2"}},
    {"position": "P18", "quantity": 2, "typology": "fixed_window", "typeAhead": "fix", "w": "1500", "h": "1500", "colour": "White", "handing": "right"},
    {"position": "P19", "quantity": 2, "typology": "sliding_2", "typeAhead": "sli", "w": "2000", "h": "1800", "colour": "White", "handing": "left", "filled": {"leaves": "2"}},
    {"position": "P20", "quantity": 4, "typology": "door_1", "typeAhead": "single d", "w": "750", "h": "2000", "colour": "Black", "handing": "left"}
  ]
})json";

namespace {

// Every step's project gets the same rounding setting for each of these three output kinds.
constexpr std::string_view rounded_kinds[] = {"cut_length", "glass_dimension", "gasket_length"};

// Null when the member is missing or not a JSON string, so a null or numeric value counts as
// absent.
const json::Value *text_member(const json::Value &row, std::string_view key) {
  const auto *member = row.find(key);
  return member && member->as_string() ? member : nullptr;
}

std::optional<std::string> text_of(const json::Value &row, std::string_view key) {
  const auto *member = text_member(row, key);
  return member ? std::optional<std::string>(*member->as_string()) : std::nullopt;
}

// Total rows, and how many of them have the ready status.
struct RowCounts {
  std::size_t rows = 0;
  std::size_t ready = 0;
};
// The steps pass only when both counts equal the number of rows they entered.
RowCounts count_ready(const std::vector<lines::ConstructionView> &rows) {
  return {rows.size(), static_cast<std::size_t>(std::ranges::count_if(rows, [](const auto &row) {
            return row.status == lines::RowStatus::ready;
          }))};
}

// Elapsed time since start, clamped at zero so a sample is never negative.
std::chrono::nanoseconds since(Clock::time_point start) {
  return std::max(Clock::now() - start, Clock::duration::zero());
}

} // namespace

// A setting with the given outputKind, mode "half_even" and increment "1mm", built as JSON so it
// can go through the record reader used for JSON input.
json::Value rounding_setting_value(std::string_view output_kind) {
  json::Object setting;
  setting["outputKind"] = output_kind;
  setting["mode"] = "half_even";
  setting["increment"] = "1mm";
  return setting;
}

// Sets rounding for all three kinds in one SetRounding request. It then creates a customer and a
// project, both named "selftest " + label, and returns the project's id. The first failing request
// ends it with that error.
std::expected<std::int64_t, AppError> selftest_rounding_and_history(const WorkspaceClient &ws,
                                                                    std::string_view label) {
  workspace::SetRounding rounding;
  // Each setting is written out and read back with read_rounding_setting, so a reader rejection
  // fails the step before any request is sent.
  for (const auto kind : rounded_kinds) {
    auto setting = read_json_record<records::RoundingSetting>(
        json::write_compact(rounding_setting_value(kind)), records::read_rounding_setting);
    if (!setting)
      return std::unexpected(setting.error());
    rounding.settings.push_back(std::move(*setting));
  }
  // Only an error answer fails here; the reply's variant is not checked.
  if (auto set = ws(std::move(rounding)); !set)
    return std::unexpected(set.error());
  const std::string name = "selftest " + std::string(label);
  auto customer = ask<workspace::reply::Customer>(
      ws, workspace::CreateCustomer{{name, std::nullopt, std::nullopt, std::nullopt}},
      "create customer");
  if (!customer)
    return std::unexpected(customer.error());
  auto project = ask<workspace::reply::Project>(
      ws, workspace::CreateProject{customer->value.id, {name, {}, {}, {}}}, "create project");
  if (!project)
    return std::unexpected(project.error());
  return project->value.id;
}

// One edit of the project. Only an Edited answer passes, and its EditReply carries the focus row,
// the undo and redo flags and the plan state that callers check.
std::expected<workspace::EditReply, AppError>
selftest_edit(const WorkspaceClient &ws, std::int64_t project, lines::EditOp op) {
  auto edited = ask<workspace::reply::Edited>(ws, workspace::Edit{project, std::move(op)}, "edit");
  if (!edited)
    return std::unexpected(edited.error());
  return std::move(edited->value);
}

// Sends Undo (or Redo) until the reply says nothing more can be undone (redone), and returns how
// many requests were sent, including the last. E.g. with three steps of history the flags read
// true, true, false, and 3 is returned. When nothing can be undone, one request is still sent, and
// 1 is returned if it gets an Edited answer.
std::expected<std::uint64_t, AppError>
selftest_undo_redo_all(const WorkspaceClient &ws, std::int64_t project, HistoryWay way) {
  for (std::uint64_t sent = 1;; ++sent) {
    const WorkspaceRequest request = way == HistoryWay::undo
                                         ? WorkspaceRequest(workspace::Undo{project})
                                         : WorkspaceRequest(workspace::Redo{project});
    auto edited = ask<workspace::reply::Edited>(ws, request, "undo or redo");
    if (!edited)
      return std::unexpected(edited.error());
    if (!(way == HistoryWay::undo ? edited->value.can_undo : edited->value.can_redo))
      return sent;
  }
}

// Enters each sheet row as two edits: an insert with no anchor row, then an update of the inserted
// row's fields. Returns the sheet's row count.
std::expected<std::uint64_t, AppError>
selftest_order_sheet(const WorkspaceClient &ws, std::int64_t project, std::string_view sheet_json) {
  auto sheet = json_error_to_app_error(json::parse_json(sheet_json));
  if (!sheet)
    return std::unexpected(sheet.error());
  // A sheet that is not an object, or whose "rows" member is not an array, fails with "order sheet
  // has no rows" before any edit.
  const auto *rows_member = sheet->as_object() ? sheet->find("rows") : nullptr;
  const auto *rows = rows_member ? rows_member->as_array() : nullptr;
  if (!rows)
    return std::unexpected(other_error("order sheet has no rows"));
  for (const auto &row : *rows) {
    auto inserted = selftest_edit(ws, project, lines::InsertAfter{std::nullopt});
    if (!inserted)
      return std::unexpected(inserted.error());
    // The focus is the inserted row; without it there is no id to update.
    if (!inserted->focus)
      return std::unexpected(other_error("insert returned no focus"));
    const auto *quantity = row.find("quantity");
    // The quantity is sent as its JSON text (the number 2 becomes "2"); the other fields carry the
    // row's strings, or are absent when the member is not a string.
    lines::EditFields fields{
        {"quantity", json::write_compact(quantity ? *quantity : json::Value())},
        {"typology_id", text_of(row, "typology")},
        {"input:W", text_of(row, "w")},
        {"input:H", text_of(row, "h")},
        {"colour", text_of(row, "colour")},
    };
    // A handing never set is not sent at all.
    if (auto handing = text_of(row, "handing"))
      fields["handing"] = *handing;
    auto updated =
        selftest_edit(ws, project, lines::UpdateFields{inserted->focus->id, std::move(fields)});
    if (!updated)
      return std::unexpected(updated.error());
  }
  // The number of sheet rows, which is 20 for order_sheet_json.
  return rows->size();
}

// Returns the construction rows exactly as the Opened answer lists them.
std::expected<std::vector<lines::ConstructionView>, AppError>
selftest_open_project(const WorkspaceClient &ws, std::int64_t project) {
  auto opened = ask<workspace::reply::Opened>(ws, workspace::OpenProject{project}, "open");
  if (!opened)
    return std::unexpected(opened.error());
  return std::move(opened->value.constructions);
}

// Milliseconds with two decimals, built from whole seconds plus the remainder. E.g. 1'234'567 ns
// gives 0 + 0.001234567 s, which is 1.234567 ms and prints as "1.23".
std::string duration_ms_text(std::chrono::nanoseconds duration) {
  const auto count = duration.count();
  const double ms = (static_cast<double>(count / 1'000'000'000) +
                     static_cast<double>(count % 1'000'000'000) / 1e9) *
                    1000.0;
  return fmt::format("{:.2f}", ms);
}

// Passes the reply on unchanged when it holds the Cut alternative; selftest_cut_request relies on
// this check.
workspace::WorkspaceResult expect_cut_reply(workspace::Reply reply) {
  if (!std::holds_alternative<workspace::reply::Cut>(reply))
    return std::unexpected(other_error("unexpected reply to a cutting request"));
  return reply;
}
AppError article_without_id_error() { return other_error("an article without an id"); }
AppError no_draft_error() { return other_error("optimize stored no draft"); }

// Requires every entered row to be ready, undo to leave no rows, and redo to give rows equal to
// those read before the undo.
StepOutcome workspace_roundtrip_step(const WorkspaceClient &ws, std::string_view sheet_json) {
  auto project = selftest_rounding_and_history(ws, "roundtrip");
  if (!project)
    return std::unexpected(project.error());
  auto entered = selftest_order_sheet(ws, *project, sheet_json);
  if (!entered)
    return std::unexpected(entered.error());
  // n is the number of sheet rows entered, each by one insert and one update.
  const std::uint64_t n = *entered;
  auto before = selftest_open_project(ws, *project);
  if (!before)
    return std::unexpected(before.error());
  const auto counts = count_ready(*before);
  // E.g. 20 entered rows with one not ready gives "20 rows, 19 ready (expected 20)".
  if (counts.rows != n || counts.ready != n)
    return std::unexpected(
        other_error(fmt::format("{} rows, {} ready (expected {})", counts.rows, counts.ready, n)));
  auto undone = selftest_undo_redo_all(ws, *project, HistoryWay::undo);
  if (!undone)
    return std::unexpected(undone.error());
  auto emptied = selftest_open_project(ws, *project);
  if (!emptied)
    return std::unexpected(emptied.error());
  // Undo must reach back past every insert of the sheet for the list to be empty.
  if (!emptied->empty())
    return std::unexpected(
        other_error(fmt::format("{} rows left after undoing {} steps", emptied->size(), *undone)));
  auto redone = selftest_undo_redo_all(ws, *project, HistoryWay::redo);
  if (!redone)
    return std::unexpected(redone.error());
  auto after = selftest_open_project(ws, *project);
  if (!after)
    return std::unexpected(after.error());
  // The rows are compared through their JSON values, so lists with equal JSON forms count as
  // equal.
  if (workspace::construction_rows_to_value(*after) !=
      workspace::construction_rows_to_value(*before))
    return std::unexpected(other_error("redo did not restore the rows"));
  // The undo and redo counts are the requests each loop sent, final one included.
  return fmt::format("{} rows ready; undo {} steps -> empty; redo {} steps -> equal", n, *undone,
                     *redone);
}

// Times 500 SetSize edits, one for each newly inserted row, then the open of the project, then 100
// further SetSize edits after a plan has been stored.
StepOutcome actor_apply_p95_step(const WorkspaceClient &ws) {
  constexpr int rows = 500;
  constexpr int planned_edits = 100;
  auto project = selftest_rounding_and_history(ws, "p95");
  if (!project)
    return std::unexpected(project.error());
  std::vector<std::chrono::nanoseconds> samples;
  for (int i = 0; i < rows; ++i) {
    auto inserted = selftest_edit(ws, *project, lines::InsertAfter{std::nullopt});
    if (!inserted)
      return std::unexpected(inserted.error());
    if (!inserted->focus)
      return std::unexpected(other_error("insert returned no focus"));
    const std::int64_t row = inserted->focus->id;
    // Only the first row gets a typology; every row's size is set below.
    if (i == 0) {
      auto typed =
          selftest_edit(ws, *project, lines::UpdateFields{row, {{"typology_id", "casement_1"}}});
      if (!typed)
        return std::unexpected(typed.error());
    }
    // The timed span covers only the SetSize edit, not the insert before it.
    const auto start = Clock::now();
    auto sized =
        selftest_edit(ws, *project, lines::SetSize{row, fmt::format("{}x{}", 500 + i, 600 + i)});
    if (!sized)
      return std::unexpected(sized.error());
    samples.push_back(since(start));
  }
  // Sorted so that percentiles can be read by index.
  std::ranges::sort(samples);

  const auto open_start = Clock::now();
  auto opened = selftest_open_project(ws, *project);
  if (!opened)
    return std::unexpected(opened.error());
  const auto counts = count_ready(*opened);
  // The timed open also covers counting the ready rows.
  const auto open_time = since(open_start);
  // All 500 rows must be listed and ready.
  if (counts.rows != rows || counts.ready != rows)
    return std::unexpected(other_error(
        fmt::format("opened {} rows, {} ready (expected {})", counts.rows, counts.ready, rows)));

  // A stored plan whose input digest never matches: every edit must now
  // report it out of date.
  opt::Plan plan;
  plan.job_id = "selftest";
  plan.optimizer_version = "0.2.0";
  plan.complete = true;
  // Stores a complete plan with fixed job id and optimizer version, whose input lists no
  // constructions; only an error answer fails here.
  if (auto stored = ws(workspace::OptimizeDone{
          *project,
          false,
          "selftest",
          R"({"format":1,"constructions":[],"excluded":[],"duplicateCodes":[]})",
          {},
          plan});
      !stored)
    return std::unexpected(stored.error());
  std::vector<std::chrono::nanoseconds> planned;
  for (int j = 0; j < planned_edits; ++j) {
    const auto start = Clock::now();
    // Sizes the first 100 opened rows to new values, starting at 510x610, so each edit differs
    // from the size set before.
    auto sized = selftest_edit(ws, *project,
                               lines::SetSize{(*opened)[static_cast<std::size_t>(j)].id,
                                              fmt::format("{}x{}", 510 + j, 610 + j)});
    if (!sized)
      return std::unexpected(sized.error());
    planned.push_back(since(start));
    // Any other state ends the step, with the state named through plan_state_debug.
    if (sized->plan_state != cutting::PlanState::out_of_date)
      return std::unexpected(other_error(fmt::format("plan state after an edit is {}, expected "
                                                     "out_of_date",
                                                     plan_state_debug(sized->plan_state))));
  }
  std::ranges::sort(planned);
  // In the sorted samples, of 500, index 250 is the p50, 475 the p95 (0.95 × 500) and 499 the max;
  // of 100, indexes 50 and 95 give the p50 and p95.
  return fmt::format("p50 {} ms, p95 {} ms, max {} ms over {} size edits; open of {} rows {} ms; "
                     "with a stored plan: p50 {} ms, p95 {} ms over {} size edits",
                     duration_ms_text(samples[250]), duration_ms_text(samples[475]),
                     duration_ms_text(samples[499]), rows, rows, duration_ms_text(open_time),
                     duration_ms_text(planned[50]), duration_ms_text(planned[95]), planned_edits);
}

} // namespace tobrek::app::selftest
