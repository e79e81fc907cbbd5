/*
 * Releases a project's draft cutting plan to the workshop, and cancels such a release.
 * release_plan checks the project first. It then decides whether the draft is current, outside the
 * transaction. Inside one transaction it runs the remaining checks in order, looks up every stored
 * offcut the plan cuts from, marks those as used, inserts the offcuts the plan produces and flips
 * the plan to released. cancel_release finds the released plan and refuses while any offcut it
 * produced is no longer available. Otherwise it deletes those offcuts, makes the used ones
 * available again, drops any newer draft and turns the released plan back into the draft. Every
 * refusal returns before tx->commit(), and the tests show that nothing is then written and no
 * transaction is left open.
 */
#include "cutting/release.hpp"

#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cutting/offcut_codes.hpp"
#include "cutting/plan_state.hpp"
#include "cutting/stock.hpp"
#include "opt/plan.hpp"
#include "projects/project_rows.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {

using store::AppError;
using store::ErrorCode;

namespace {

// The system id of produced offcuts when the snapshot lists no system.
constexpr std::string_view fallback_system_id = "example_system";

// Joins the codes with ", " into the "codes" parameter, so {"A1","B2"} becomes "A1, B2".
AppError codes_error(ErrorCode code, const std::vector<std::string> &codes) {
  return store::error_with_param(store::coded_error(code), "codes",
                                 fmt::format("{}", fmt::join(codes, ", ")));
}

// Lets the helpers below return an error as the expected type they declare.
template <class T> std::expected<T, AppError> failed(AppError error) {
  return std::unexpected(std::move(error));
}

// The id of the first system of the snapshot's "systems" array ("view"."id");
// the fallback for an empty array; none when the array is missing or its
// first entry has no such text.
std::optional<std::string> first_snapshot_system_id(const core::json::Value &snapshot) {
  const auto *systems = snapshot.find("systems");
  if (systems == nullptr || systems->as_array() == nullptr)
    return std::nullopt;
  if (systems->as_array()->empty())
    return std::string(fallback_system_id);
  // Only the first system is consulted, whatever the others hold.
  const auto *view = systems->as_array()->front().find("view");
  const auto *id = view == nullptr ? nullptr : view->find("id");
  if (id == nullptr || id->as_string() == nullptr)
    return std::nullopt;
  return *id->as_string();
}

// The "code" of the snapshot's profile entry whose "id" is `profile`.
std::optional<std::string> snapshot_profile_code(const core::json::Value &snapshot,
                                                 std::string_view profile) {
  const auto *profiles = snapshot.find("profiles");
  if (profiles == nullptr || profiles->as_array() == nullptr)
    return std::nullopt;
  // The first entry whose id matches decides. If that entry has no text code, the result is none,
  // and later entries are not searched.
  for (const auto &entry : *profiles->as_array()) {
    const auto *id = entry.find("id");
    if (id == nullptr || id->as_string() == nullptr || *id->as_string() != profile)
      continue;
    const auto *code = entry.find("code");
    if (code == nullptr || code->as_string() == nullptr)
      return std::nullopt;
    return *code->as_string();
  }
  return std::nullopt;
}

// The whole text must be a decimal int64. For example "2" gives 2. "x2", "2a", "" and values
// beyond the int64 range give none.
std::optional<std::int64_t> read_i64(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The id of the available offcut with that code, none when there is none.
std::expected<std::optional<std::int64_t>, AppError> available_offcut_id(store::Connection &conn,
                                                                         std::string_view code) {
  // Only an offcut with available status counts. A used or discarded offcut with the same code
  // gives none, and the caller reports it as gone.
  auto stmt = conn.cached("SELECT id FROM offcuts WHERE code = ?1 AND status = 'available'");
  if (!stmt)
    return failed<std::optional<std::int64_t>>(std::move(stmt.error()));
  (*stmt)->bind(1, code);
  auto row = (*stmt)->step();
  if (!row)
    return failed<std::optional<std::int64_t>>(std::move(row.error()));
  if (!*row)
    return std::nullopt;
  auto id = (*stmt)->read_int(0);
  if (!id)
    return failed<std::optional<std::int64_t>>(std::move(id.error()));
  return *id;
}

// COUNT(*) always yields one row, so the step result is checked only for an error.
std::expected<std::int64_t, AppError> count_released_plans(store::Connection &conn,
                                                           std::int64_t project) {
  auto stmt =
      conn.cached("SELECT COUNT(*) FROM plans WHERE project_id = ?1 AND status = 'released'");
  if (!stmt)
    return failed<std::int64_t>(std::move(stmt.error()));
  (*stmt)->bind(1, project);
  auto row = (*stmt)->step();
  if (!row)
    return failed<std::int64_t>(std::move(row.error()));
  return (*stmt)->read_int(0);
}

// The id is always bound to ?1. The time is bound to ?2 only when given, so statements with a
// single parameter omit it.
std::expected<void, AppError> run(store::Connection &conn, std::string_view sql, std::int64_t id,
                                  std::optional<std::string_view> time = std::nullopt) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  if (time)
    (*stmt)->bind(2, *time);
  return (*stmt)->run();
}

// A missing project becomes not_found_error carrying its id, before any plan is looked at.
std::expected<void, AppError> ensure_project(store::Connection &conn, std::int64_t project) {
  auto row = projects::load_project(conn, project);
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(store::not_found_error(project));
  return {};
}

} // namespace

std::expected<void, AppError> release_plan(store::Connection &conn,
                                           const catalogue::Systems &systems,
                                           const core::calc::WorkshopPolicies &rounding,
                                           RowDigestCache &row_digests, std::int64_t project,
                                           const store::Clock &clock) {
  // Checked first, so an unknown project reports not-found rather than E_NO_PLAN.
  TOBREK_TRY(ensure_project(conn, project));

  // Currentness is decided before the transaction, on this same thread:
  // nothing can change the project in between.
  bool current = false;
  {
    auto draft = load_plan(conn, project, PlanStatus::draft);
    TOBREK_TRY(draft);
    // A draft from another optimiser version or snapshot format is never current. current stays
    // false, and the release later ends in E_PLAN_OUT_OF_DATE unless an earlier check fails first.
    if (*draft && (*draft)->optimizer_version == opt::optimizer_version &&
        (*draft)->snapshot_format == 1) {
      // Recomputed with the draft's own use_offcuts, so a draft counts as current only when its
      // stored digest matches today's inputs.
      auto digest = current_plan_input_digest(conn, systems, rounding, row_digests, project,
                                              (*draft)->use_offcuts);
      TOBREK_TRY(digest);
      current = *digest == (*draft)->input_digest;
    }
  }

  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  const std::string now = store::now_rfc3339(clock);

  // The draft is loaded again inside the transaction; the result of the first load only decided
  // currentness.
  auto loaded = load_plan(conn, project, PlanStatus::draft);
  TOBREK_TRY(loaded);
  if (!*loaded)
    return std::unexpected(store::coded_error(ErrorCode::E_NO_PLAN));
  const PlanRow &draft = **loaded;
  // Built once; it is returned for every damaged part of the snapshot or stored plan.
  const AppError corrupt = store::plan_corrupt_error(draft.id);

  auto snapshot = core::json::parse_json(draft.snapshot);
  if (!snapshot)
    return std::unexpected(corrupt);
  // The duplicate codes must be a list of texts; ["A1",2] makes the plan corrupt.
  auto duplicates = strings_from_json_value(snapshot->find("duplicateCodes"));
  if (!duplicates)
    return std::unexpected(corrupt);
  // Checked before currentness, so a stale draft with duplicates still reports the duplicated
  // codes.
  if (!duplicates->empty())
    return std::unexpected(codes_error(ErrorCode::E_POSITION_DUPLICATE, *duplicates));
  // A draft without a parsed plan is treated as out of date, the same as a digest mismatch.
  if (!current || !draft.parsed)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_OUT_OF_DATE));
  const opt::Plan &plan = *draft.parsed;
  if (!plan.complete)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_INCOMPLETE));
  auto released = count_released_plans(conn, project);
  TOBREK_TRY(released);
  // Any released plan of the project refuses a second release.
  if (*released >= 1)
    return std::unexpected(store::coded_error(ErrorCode::E_ALREADY_RELEASED));
  auto system_id = first_snapshot_system_id(*snapshot);
  if (!system_id)
    return std::unexpected(corrupt);

  // codes[g] holds the used and produced codes of plan.groups[g]; the loop below relies on that
  // index match.
  const auto codes = plan_offcut_codes(draft.id, plan);
  std::vector<std::int64_t> found;
  std::vector<std::string> gone;
  // Every used code is looked up before any write. The refusal then lists all missing codes at
  // once, and a missing one leaves the stock untouched.
  for (const auto &group : codes)
    for (const auto &code : group.used) {
      auto id = available_offcut_id(conn, code);
      TOBREK_TRY(id);
      if (*id)
        found.push_back(**id);
      else
        gone.push_back(code);
    }
  if (!gone.empty())
    return std::unexpected(codes_error(ErrorCode::E_OFFCUT_GONE, gone));

  // Each offcut is marked used, with this plan's id recorded as the user.
  for (const std::int64_t id : found)
    TOBREK_TRY(set_offcut_status(conn, id, OffcutStatus::used, draft.id, now));
  for (std::size_t g = 0; g < plan.groups.size(); ++g) {
    const opt::GroupKey &key = plan.groups[g].key;
    // The group key's profile is the article id in decimal. A non-number such as "x2" makes the
    // plan corrupt.
    const auto item_id = read_i64(key.profile);
    if (!item_id)
      return std::unexpected(corrupt);
    // A profile id absent from the snapshot's profiles, such as "3", is also corrupt.
    auto profile_code = snapshot_profile_code(*snapshot, key.profile);
    if (!profile_code)
      return std::unexpected(corrupt);
    for (const auto &produced : codes[g].produced) {
      // The optimiser never leaves a length this long; a stored plan that
      // does is damaged.
      if (produced.length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(corrupt);
      // Each produced offcut takes the snapshot's first system, the profile code, the article id,
      // the group colour, its length and this plan as its source.
      const NewOffcut offcut{produced.code, *system_id, *profile_code,
                             *item_id,      key.colour, static_cast<std::int64_t>(produced.length),
                             draft.id};
      // A failing insert, such as a code already in stock, returns the database error, and the
      // uncommitted markings go with it.
      TOBREK_TRY(insert_offcut(conn, offcut, now));
    }
  }
  // Marked released only after all offcut writes have succeeded, with the same timestamp.
  if (auto done = run(conn, "UPDATE plans SET status = 'released', released_at = ?2 WHERE id = ?1",
                      draft.id, now);
      !done)
    return done;
  return tx->commit();
}

std::expected<void, AppError> cancel_release(store::Connection &conn, std::int64_t project,
                                             const store::Clock &clock) {
  TOBREK_TRY(ensure_project(conn, project));
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  const std::string now = store::now_rfc3339(clock);

  std::int64_t plan_id = 0;
  {
    // Only the first released row is read.
    auto stmt = conn.cached("SELECT id FROM plans WHERE project_id = ?1 AND status = 'released'");
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, project);
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return std::unexpected(store::coded_error(ErrorCode::E_NO_PLAN));
    auto id = (*stmt)->read_int(0);
    TOBREK_TRY(id);
    plan_id = *id;
  }
  {
    // Ordered inside the aggregate's input so the codes come in id order.
    auto stmt = conn.cached(
        "SELECT group_concat(code, ', ') FROM (SELECT code FROM offcuts WHERE source_plan_id = "
        "?1 AND status <> 'available' ORDER BY id)");
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, plan_id);
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    auto locked = (*stmt)->read_opt_text(0);
    TOBREK_TRY(locked);
    if (*locked)
      return std::unexpected(store::error_with_param(
          store::coded_error(ErrorCode::E_RELEASE_LOCKED), "codes", **locked));
  }
  // After the lock check, every offcut left from this plan is available, so all of them go.
  TOBREK_TRY(run(conn, "DELETE FROM offcuts WHERE source_plan_id = ?1", plan_id));
  // Offcuts this plan cut from become available and lose their user.
  if (auto done = run(conn,
                      "UPDATE offcuts SET status = 'available', used_by_plan_id = NULL, "
                      "updated_at = ?2 WHERE used_by_plan_id = ?1",
                      plan_id, now);
      !done)
    return done;
  // Drafts are deleted before the status flip. Done afterwards, this statement would delete the
  // restored plan itself.
  if (auto done =
          run(conn, "DELETE FROM plans WHERE project_id = ?1 AND status = 'draft'", project);
      !done)
    return done;
  if (auto done =
          run(conn, "UPDATE plans SET status = 'draft', released_at = NULL WHERE id = ?1", plan_id);
      !done)
    return done;
  return tx->commit();
}

} // namespace tobrek::app::cutting
