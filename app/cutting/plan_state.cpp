/*
 * Reads a project's rows in the plans table, stores new drafts there, and decides each row's
 * PlanState. Each row is sealed by lines::sha256_of_pair over its snapshot and plan text. Every
 * read checks the seal first, then probes the snapshot's format number with a streaming JSON
 * reader. It then compares the stored optimizer_version and format with opt::optimizer_version and
 * format 1, and only then recomputes the project's input digest to tell current from out of date.
 * load_plan also parses the plan text when version and format match, but load_latest_plan never
 * reads it. A row whose plan text fails to parse is therefore corrupt for stored_plan_state yet
 * can still be current for load_latest_plan.
 */
#include "cutting/plan_state.hpp"

#include "lines/manual_results.hpp"
#include "opt/plan_json.hpp"
#include "projects/project_rows.hpp"
#include "store/row_reader.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {

namespace json = core::json;

namespace {

// Accepts only a number that the reader classes as an unsigned integer and that fits 64 bits. For
// a null value the error is "format is not a number".
std::expected<std::uint64_t, std::string> whole_number(json::Reader &r) {
  auto kind = r.peek();
  if (!kind || *kind != json::Kind::number)
    return std::unexpected("format is not a number");
  auto number = r.read_number();
  if (!number)
    return std::unexpected(number.error().message());
  auto value = number->as_u64();
  if (!value || number->kind() != json::NumberKind::unsigned_integer)
    return std::unexpected("format is not a whole number");
  return *value;
}

} // namespace

std::expected<std::uint64_t, std::string> probe_plan_format(std::string_view snapshot) {
  json::Reader r(snapshot);
  auto kind = r.peek();
  if (!kind)
    return std::unexpected(kind.error().message());
  std::optional<std::uint64_t> format;
  if (*kind == json::Kind::object) {
    if (auto open = r.begin_object(); !open)
      return std::unexpected(open.error().message());
    // An empty key means the object has closed. Keys other than "format" are skipped unread, so a
    // large snapshot is never fully parsed.
    while (true) {
      auto key = r.next_key();
      if (!key)
        return std::unexpected(key.error().message());
      if (!*key)
        break;
      if (**key != "format") {
        if (auto skipped = r.skip_value(); !skipped)
          return std::unexpected(skipped.error().message());
        continue;
      }
      // A second "format" member is refused even when both values agree.
      if (format)
        return std::unexpected("duplicate field `format`");
      auto value = whole_number(r);
      TOBREK_TRY(value);
      format = *value;
    }
  } else if (*kind == json::Kind::array) {
    if (auto open = r.begin_array(); !open)
      return std::unexpected(open.error().message());
    auto first = r.next_element();
    if (!first || !*first)
      return std::unexpected("an array of one format number was expected");
    auto value = whole_number(r);
    TOBREK_TRY(value);
    format = *value;
    auto more = r.next_element();
    if (!more || *more)
      return std::unexpected("an array of one format number was expected");
  } else {
    return std::unexpected("a snapshot must be an object");
  }
  if (!format)
    return std::unexpected("missing field `format`");
  // Runs only after a format was found, and fails if anything follows the top-level value.
  if (auto done = r.finish(); !done)
    return std::unexpected(done.error().message());
  return *format;
}

// In the ORDER BY, status = 'draft' is 1 for the draft, so the draft sorts first and a released
// plan is read only without one. No row at all gives none.
std::expected<PlanState, store::AppError>
load_latest_plan(store::Connection &conn, const catalogue::Systems &systems,
                 const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                 std::int64_t project_id) {
  std::string input_digest, optimizer_version, snapshot, plan, plan_sha256;
  std::int64_t use_offcuts = 0;
  {
    auto stmt = conn.cached(
        "SELECT input_digest, use_offcuts, optimizer_version, snapshot, plan, plan_sha256 FROM "
        "plans WHERE project_id = ?1 ORDER BY status = 'draft' DESC LIMIT 1");
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, project_id);
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return PlanState::none;
    store::RowReader r(**stmt);
    r.take(input_digest);
    r.take(use_offcuts);
    r.take(optimizer_version);
    r.take(snapshot);
    r.take(plan);
    r.take(plan_sha256);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
  }
  auto format = probe_plan_format(snapshot);
  // A seal mismatch or an unreadable format is reported as the corrupt state, not as an error.
  if (lines::sha256_of_pair(snapshot, plan) != plan_sha256 || !format)
    return PlanState::corrupt;
  // A row of another version or format is stale and is decided before the costly digest
  // recomputation.
  if (optimizer_version != opt::optimizer_version || *format != 1)
    return PlanState::stale_version;
  // The digest is recomputed with the row's own use_offcuts, so a plan made without offcuts is
  // compared against inputs without offcuts.
  auto digest =
      current_plan_input_digest(conn, systems, rounding, row_digests, project_id, use_offcuts != 0);
  TOBREK_TRY(digest);
  return *digest == input_digest ? PlanState::current : PlanState::out_of_date;
}

std::expected<std::optional<PlanRow>, store::AppError>
load_plan(store::Connection &conn, std::int64_t project_id, PlanStatus status) {
  PlanRow row;
  {
    auto stmt = conn.cached("SELECT id, use_offcuts, created_at, released_at, input_digest, "
                            "optimizer_version, snapshot, plan, plan_sha256 "
                            "FROM plans WHERE project_id = ?1 AND status = ?2");
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, project_id).bind(2, core::enum_name(status));
    auto found = (*stmt)->step();
    TOBREK_TRY(found);
    if (!*found)
      return std::nullopt;
    std::int64_t use_offcuts = 0;
    store::RowReader r(**stmt);
    r.take(row.id);
    r.take(use_offcuts);
    r.take(row.created_at);
    r.take(row.released_at);
    r.take(row.input_digest);
    r.take(row.optimizer_version);
    r.take(row.snapshot);
    r.take(row.plan);
    r.take(row.plan_sha256);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    row.use_offcuts = use_offcuts != 0;
  }
  // The seal is checked before anything in the snapshot is read. A mismatch is E_PLAN_CORRUPT
  // carrying the row id.
  if (lines::sha256_of_pair(row.snapshot, row.plan) != row.plan_sha256)
    return std::unexpected(store::plan_corrupt_error(row.id));
  auto format = probe_plan_format(row.snapshot);
  if (!format)
    return std::unexpected(store::plan_corrupt_error(row.id));
  row.snapshot_format = *format;
  // For another version or format the plan text stays unparsed and parsed stays empty. This is not
  // an error: callers see the row as stale.
  if (row.optimizer_version == opt::optimizer_version && *format == 1) {
    auto parsed = opt::plan_from_json(row.plan);
    if (!parsed)
      return std::unexpected(store::plan_corrupt_error(row.id));
    row.parsed = std::move(*parsed);
  }
  return row;
}

// Only E_PLAN_CORRUPT from load_plan becomes the corrupt state, and every other failure passes up
// as the error.
std::expected<std::optional<PlanState>, store::AppError>
stored_plan_state(store::Connection &conn, const catalogue::Systems &systems,
                  const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                  std::int64_t project_id, PlanStatus status) {
  auto row = load_plan(conn, project_id, status);
  if (!row) {
    if (store::has_code(row.error(), store::ErrorCode::E_PLAN_CORRUPT))
      return PlanState::corrupt;
    return std::unexpected(std::move(row.error()));
  }
  if (!*row)
    return std::nullopt;
  // Uses the snapshot_format recorded by load_plan rather than probing the snapshot again.
  if ((*row)->optimizer_version != opt::optimizer_version || (*row)->snapshot_format != 1)
    return PlanState::stale_version;
  auto digest = current_plan_input_digest(conn, systems, rounding, row_digests, project_id,
                                          (*row)->use_offcuts);
  TOBREK_TRY(digest);
  return *digest == (*row)->input_digest ? PlanState::current : PlanState::out_of_date;
}

std::expected<void, store::AppError> write_draft_plan(store::Connection &conn,
                                                      const store::Clock &clock,
                                                      const DraftPlan &draft,
                                                      const opt::Plan &plan) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto project = projects::load_project(conn, draft.project);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(draft.project));
  // The timestamp is taken from the injected clock, so tests can fix it.
  const std::string created_at = store::now_rfc3339(clock);
  {
    // Deleting the draft first keeps at most one draft per project, and the released plan is
    // untouched. Inside the transaction the old draft returns if the insert fails.
    auto stmt = conn.cached("DELETE FROM plans WHERE project_id = ?1 AND status = 'draft'");
    TOBREK_TRY(stmt);
    TOBREK_TRY((*stmt)->bind(1, draft.project).run());
  }
  const std::string text = opt::plan_to_json(plan);
  // The seal covers the exact plan text stored in the row, which load_plan rehashes on every read.
  const std::string seal = lines::sha256_of_pair(draft.snapshot, text);
  auto stmt = conn.cached("INSERT INTO plans (project_id, status, use_offcuts, created_at, "
                          "input_digest, optimizer_version, snapshot, plan, plan_sha256) "
                          "VALUES (?1, 'draft', ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  TOBREK_TRY(stmt);
  // Returning before commit leaves the transaction uncommitted, so neither the delete nor the
  // insert remains.
  if (auto run = (*stmt)
                     ->bind(1, draft.project)
                     .bind(2, std::int64_t{draft.use_offcuts ? 1 : 0})
                     .bind(3, created_at)
                     .bind(4, draft.input_digest)
                     .bind(5, plan.optimizer_version)
                     .bind(6, draft.snapshot)
                     .bind(7, text)
                     .bind(8, seal)
                     .run();
      !run)
    return run;
  return tx->commit();
}

} // namespace tobrek::app::cutting
