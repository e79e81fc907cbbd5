/*
 * Loads, checks, reports and replaces the workshop's rounding of the length kinds. Stored rows are
 * read as raw text by load_workshop_rounding and turned into policies by build_workshop_policy,
 * which sets aside any row that fails the check. workshop_rounding_policy is the one check shared
 * by that load path and by saving. set_rounding_settings builds every new policy first, swaps them
 * into the actor, evaluates each cached project again, writes the table, and only then replaces
 * the cached project states; any failure after the swap puts the old policies back.
 */
#include "workspace/rounding.hpp"

#include <fmt/format.h>

#include <map>

#include "catalog/system.hpp"
#include "lines/rows.hpp"
#include "store/try.hpp"
#include "workspace/actor.hpp"

namespace tobrek::app::workspace {

using store::AppError;
using store::ErrorCode;

namespace {

// Attaches the kind's name as the output_kind parameter, so a refused piece_count setting reports
// output_kind = piece_count.
AppError kind_error(ErrorCode code, OutputKind kind) {
  return store::error_with_param(store::coded_error(code), "output_kind", core::enum_name(kind));
}

} // namespace

std::expected<std::vector<StoredRounding>, AppError>
load_workshop_rounding(store::Connection &conn) {
  // ORDER BY sorts on the stored text of the kind, not on the enum.
  auto stmt = conn.prepare(
      "SELECT output_kind, mode, increment FROM workshop_rounding ORDER BY output_kind");
  TOBREK_TRY(stmt);
  std::vector<StoredRounding> rows;
  for (;;) {
    auto row = stmt->step();
    TOBREK_TRY(row);
    // step() gives false once the rows run out, so an empty table returns an empty vector.
    if (!*row)
      return rows;
    // Columns are taken as text unchecked; a bad kind, mode or increment is only noticed by
    // build_workshop_policy.
    rows.push_back({stmt->column_text(0), stmt->column_text(1), stmt->column_text(2)});
  }
}

std::expected<WorkshopPolicy, AppError> workshop_rounding_policy(OutputKind kind, RoundingMode mode,
                                                                 std::string_view increment) {
  // The kind is checked before the increment, so a count kind with a valid increment is refused
  // for its kind.
  if (!core::calc::is_length_kind(kind))
    return std::unexpected(kind_error(ErrorCode::E_ROUNDING_KIND_NOT_SETTABLE, kind));
  auto parsed = core::calc::parse_increment(increment);
  // A reader failure keeps the reader's own code with no parameters, e.g. E_STRUCTURE for "2"
  // without a unit or E_UNIT_DIM_MISMATCH for an area.
  if (!parsed) {
    return std::unexpected(
        store::AppError{store::IssueError{std::string(core::code_name(parsed.error().code)), {}}});
  }
  // The key is derived from the kind, e.g. workshop:glass_dimension for glass_dimension.
  return WorkshopPolicy{core::calc::workshop_policy_key(kind), std::move(*parsed), mode};
}

BuiltPolicies build_workshop_policy(const std::vector<StoredRounding> &rows) {
  BuiltPolicies built;
  for (const auto &row : rows) {
    // Each rejection names the stored kind text and the reason, so the caller can report it and
    // carry on with the next row.
    const auto reject = [&](std::string why) {
      built.rejected.push_back(fmt::format(
          "workshop rounding for \"{}\" ignored ({}); the next rounding save removes it",
          row.output_kind, why));
    };
    const auto kind = core::enum_from_name<OutputKind>(row.output_kind);
    // A name that does not read as a kind and a count kind are rejected alike.
    if (!kind || !core::calc::is_length_kind(*kind)) {
      reject("not a length kind");
      continue;
    }
    const auto mode = core::numbers::rounding_mode_from_name(row.mode);
    if (!mode) {
      reject(fmt::format("unknown mode \"{}\"", row.mode));
      continue;
    }
    auto policy = workshop_rounding_policy(*kind, *mode, row.increment);
    if (!policy) {
      reject(fmt::format("increment \"{}\" refused: {}", row.increment,
                         store::fmt_app_error(policy.error())));
      continue;
    }
    // If two rows name the same kind, the later row in load order replaces the earlier one rather
    // than being rejected.
    built.policies.insert_or_assign(*kind, std::move(*policy));
  }
  return built;
}

std::vector<RoundingSetting> get_rounding_settings(const WorkshopPolicies &policies) {
  std::vector<RoundingSetting> settings;
  settings.reserve(policies.size());
  for (const auto &[kind, policy] : policies)
    settings.push_back({kind, policy.mode, policy.increment.authored});
  return settings;
}

namespace {

std::expected<WorkshopPolicies, AppError>
build_new_policies(const std::vector<RoundingSetting> &list) {
  WorkshopPolicies policies;
  for (const auto &setting : list) {
    auto policy = workshop_rounding_policy(setting.output_kind, setting.mode, setting.increment);
    TOBREK_TRY(policy);
    // Each setting is fully checked before the duplicate test, so a repeated kind with a 0mm
    // increment reports E_INVALID_INCREMENT; the first failing setting ends the build.
    if (!policies.emplace(setting.output_kind, std::move(*policy)).second)
      return std::unexpected(kind_error(ErrorCode::E_ROUNDING_DUPLICATE_KIND, setting.output_kind));
  }
  return policies;
}

std::expected<void, AppError> write_rounding_rows(store::Connection &conn,
                                                  const WorkshopPolicies &policies) {
  // The delete and every insert share this transaction; an early return before commit leaves the
  // old rows in the table.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // The table is emptied rather than updated, so kinds left out of the new list lose their rows
  // and an empty list leaves none.
  TOBREK_TRY(conn.exec("DELETE FROM workshop_rounding"));
  for (const auto &[kind, policy] : policies) {
    auto stmt = conn.cached(
        "INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES (?1, ?2, ?3)");
    TOBREK_TRY(stmt);
    auto done = (*stmt)
                    ->bind(1, core::enum_name(kind))
                    .bind(2, core::numbers::rounding_mode_name(policy.mode))
                    .bind(3, policy.increment.authored)
                    .run();
    TOBREK_TRY(done);
  }
  // The commit's own result is the answer, so a failed commit also counts as a failed write.
  return tx->commit();
}

// Every cached project evaluated afresh with the policies now held, into a
// new cache; the first failure (a database error, or the flag set) drops it.
std::expected<std::map<std::int64_t, lines::ProjectState>, AppError>
reevaluate_cached_projects(WorkspaceActor &actor, const core::CancelFlag &cancel) {
  // Results go into a new map; actor.projects.project_states is only read here, so a failure
  // leaves it untouched.
  std::map<std::int64_t, lines::ProjectState> states;
  ProjectContext ctx = project_context(actor);
  // One evaluation context serves every project; it is built after the swap, so it carries the new
  // policies.
  lines::EvalContext eval = ctx.eval();
  for (const auto &entry : actor.projects.project_states) {
    const std::int64_t project_id = entry.first;
    // Rows are read again from the database, so a project whose rows can no longer be read fails
    // the whole change.
    auto rows = lines::load_project_constructions(actor.connection, project_id);
    TOBREK_TRY(rows);
    auto state = lines::evaluate_constructions_cancellable(eval, *rows, cancel);
    TOBREK_TRY(state);
    states.emplace(project_id, std::move(*state));
  }
  return states;
}

} // namespace

std::expected<void, AppError> set_rounding_settings(WorkspaceActor &actor,
                                                    const std::vector<RoundingSetting> &list,
                                                    const core::CancelFlag &cancel) {
  // A flag already set returns before any policy is built or swapped.
  if (core::is_cancelled(cancel))
    return std::unexpected(store::cancelled_error());
  auto fresh = build_new_policies(list);
  TOBREK_TRY(fresh);
  // The new policies are in force while the cached projects are evaluated
  // again; every failure from here on puts the old ones back, so no other
  // request ever sees policies that were not stored.
  WorkshopPolicies old = std::exchange(actor.workshop_policies, std::move(*fresh));
  auto states = reevaluate_cached_projects(actor, cancel);
  if (!states) {
    actor.workshop_policies = std::move(old);
    return std::unexpected(std::move(states.error()));
  }
  // actor.workshop_policies holds the fresh policies at this point, so those are what get written.
  if (auto written = write_rounding_rows(actor.connection, actor.workshop_policies); !written) {
    actor.workshop_policies = std::move(old);
    return written;
  }
  // The new evaluations are installed only after the write succeeds, so cached states always match
  // the stored rounding.
  actor.projects.project_states = std::move(*states);
  return {};
}

} // namespace tobrek::app::workspace
