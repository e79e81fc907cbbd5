/*
 * Publishes a system's draft revision. publish_system trims and bounds the note, reads and
 * validates the draft, compares it with the published revision and refuses removals that projects
 * still use. In one transaction it then syncs catalogue items, marks the draft published and reads
 * the affected projects and usage counts. Only after the commit does it drop the cached system,
 * its history and each affected project's state from the context, then return the counts together
 * with the non-blocking warnings from publish_warnings.
 */
#include "catalogue/publish.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "catalogue/findings.hpp"
#include "catalogue/id_keys.hpp"
#include "catalogue/issues.hpp"
#include "catalogue/revisions.hpp"
#include "pricing/item_sync.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "validate/names.hpp"

namespace tobrek::app::catalogue {

using store::AppError;

namespace {

constexpr std::size_t max_note_characters = 2000;

// "count" is the number of blocking findings and "codes" their summary with adjacent repeats
// dropped, so count can exceed the number of names listed.
AppError publish_blocked(const std::vector<core::Diagnostic> &diagnostics) {
  auto error = store::error_with_value(store::coded_error(store::ErrorCode::E_PUBLISH_BLOCKED),
                                       "count", std::to_string(diagnostics.size()));
  return store::error_with_value(std::move(error), "codes", join_diagnostic_codes(diagnostics));
}

// The typologies, profiles and accessories of the previous revision that
// the draft drops must be used by no project.
std::expected<void, AppError> check_removals(store::Connection &conn, std::string_view system_id,
                                             const CatalogueRevisionRow &previous,
                                             const core::catalog::System &draft) {
  // The previous revision is read with the strict reader; a previous document that no longer reads
  // fails publishing with E_INTERNAL.
  auto before = parse_stored_system(previous.json);
  TOBREK_TRY(before);
  const auto kept = system_id_keys(draft);
  for (const auto &key : system_id_keys(*before)) {
    if (kept.contains(key))
      continue;
    // Only dropped typologies, profiles and accessories are checked; dropped inputs and roles
    // pass. Usage is checked against the previous document, because its rules are what tie a
    // dropped profile to typologies.
    const auto kind = split_id_key(key).kind;
    if (kind != "typology" && kind != "profile" && kind != "accessory")
      continue;
    if (auto unused = check_id_unused(conn, system_id, *before, key); !unused)
      return unused;
  }
  return {};
}

std::expected<void, AppError> mark_revision_published(store::Connection &conn, std::int64_t row_id,
                                                      std::string_view semantic_hash,
                                                      std::optional<std::int64_t> previous,
                                                      std::string_view note,
                                                      std::string_view time) {
  // The status = 'draft' guard means the update touches no row once the row is no longer a draft.
  // ?5 sets both timestamps to the same time.
  auto stmt = conn.cached(
      "UPDATE catalogue_revisions SET status = 'published', semantic_hash = ?2, "
      "previous_revision = ?3, change_note = ?4,\n         published_at = ?5, updated_at = ?5 "
      "WHERE id = ?1 AND status = 'draft'");
  TOBREK_TRY(stmt);
  return (*stmt)
      ->bind(1, row_id)
      .bind(2, semantic_hash)
      .bind(3, previous)
      .bind(4, note)
      .bind(5, time)
      .run();
}

std::expected<std::vector<std::int64_t>, AppError>
projects_using_system(store::Connection &conn, std::string_view system_id) {
  auto stmt = conn.cached(
      "SELECT DISTINCT project_id FROM constructions WHERE system_id = ?1 ORDER BY project_id");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system_id);
  std::vector<std::int64_t> ids;
  while (true) {
    auto step = (*stmt)->step();
    TOBREK_TRY(step);
    if (!*step)
      return ids;
    auto id = (*stmt)->read_int(0);
    TOBREK_TRY(id);
    ids.push_back(*id);
  }
}

std::expected<std::pair<std::int64_t, std::int64_t>, AppError>
count_system_usage(store::Connection &conn, std::string_view system_id) {
  // COUNT yields a row even with no constructions, in which case both counts are 0, so the step's
  // result is not tested.
  auto stmt = conn.cached("SELECT COUNT(*), COUNT(DISTINCT project_id) FROM constructions "
                          "WHERE system_id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system_id);
  auto step = (*stmt)->step();
  TOBREK_TRY(step);
  auto constructions = (*stmt)->read_int(0);
  TOBREK_TRY(constructions);
  auto projects = (*stmt)->read_int(1);
  TOBREK_TRY(projects);
  return std::pair{*constructions, *projects};
}

} // namespace

std::vector<records::IssueView> publish_warnings(const core::calc::ValidatedSystem &validated) {
  std::vector<records::IssueView> out;
  // Warnings are the validator's non-blocking findings followed by check_names_present's findings.
  // No typology is passed, so no millimetre conversion happens.
  for (const auto &d : validated.findings.diagnostics)
    if (!core::is_blocking(d))
      out.push_back(issue_from_diagnostic(d, nullptr));
  for (const auto &d : core::validate::check_names_present(validated.system.typologies))
    out.push_back(issue_from_diagnostic(d, nullptr));
  return out;
}

std::expected<PublishReply, AppError> publish_system(PublishContext &ctx,
                                                     std::string_view system_id,
                                                     std::string_view note,
                                                     const core::CancelFlag &cancel) {
  // The limit counts scalars of the trimmed note, so surrounding white space never counts against
  // it, and the trimmed text is what gets stored.
  const std::string_view trimmed = core::trim_white_space(note);
  if (core::count_scalars(trimmed) > max_note_characters)
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_TEXT_TOO_LONG), "field", "note"));
  auto draft = require_draft(ctx.conn, system_id);
  TOBREK_TRY(draft);
  const CatalogueRevisionRow &row = *draft;
  auto validated = parse_and_validate_system(row.json, cancel);
  if (!validated) {
    const auto &findings = validated.error();
    // A cancelled validation becomes the store's cancelled error rather than E_PUBLISH_BLOCKED.
    if (findings.size() == 1 && findings[0].code == core::DiagnosticCode::E_CANCELLED)
      return std::unexpected(store::cancelled_error());
    return std::unexpected(publish_blocked(findings));
  }
  auto previous = load_published_revision(ctx.conn, system_id);
  TOBREK_TRY(previous);
  // semantic_changed starts true, so a first publication with no previous revision reports a
  // change.
  PublishReply reply{std::string(system_id), row.revision, true, 0, 0, {}};
  std::optional<std::int64_t> previous_number;
  if (*previous) {
    const CatalogueRevisionRow &p = **previous;
    previous_number = p.revision;
    // A previous revision without a stored hash also counts as changed.
    reply.semantic_changed = !(p.semantic_hash && *p.semantic_hash == validated->semantic_hash);
    // Removal checks run before the transaction opens, so a refusal writes nothing.
    TOBREK_TRY(check_removals(ctx.conn, system_id, p, validated->system));
  }

  auto tx = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(tx);
  // The item sync and the status update share the transaction. The clock is read separately for
  // each, so their times can differ.
  TOBREK_TRY(
      pricing::sync_catalogue_items(ctx.conn, validated->system, store::now_rfc3339(ctx.clock)));
  TOBREK_TRY(mark_revision_published(ctx.conn, row.id, validated->semantic_hash, previous_number,
                                     trimmed, store::now_rfc3339(ctx.clock)));
  // The projects to evaluate afresh and the counts are read before the
  // commit, so that no failure can come once the revision is published.
  auto projects = projects_using_system(ctx.conn, system_id);
  TOBREK_TRY(projects);
  auto usage = count_system_usage(ctx.conn, system_id);
  TOBREK_TRY(usage);
  TOBREK_TRY(tx->commit());

  // Committed: what memory holds of the old revision goes now.
  if (auto it = ctx.published.find(std::string(system_id)); it != ctx.published.end())
    ctx.published.erase(it);
  if (auto it = ctx.histories.find(system_id); it != ctx.histories.end())
    ctx.histories.erase(it);
  // Every project with a construction of this system is forgotten, including projects whose
  // typologies did not change.
  for (const std::int64_t project : *projects)
    ctx.forget_project(project);
  reply.constructions = usage->first;
  reply.projects = usage->second;
  // Warnings are built after the commit; publish_warnings returns a plain list and cannot fail.
  reply.warnings = publish_warnings(*validated);
  return reply;
}

template <class W> void write_json(W &w, const PublishReply &reply) {
  w.begin_object();
  w.key("system").string(reply.system);
  w.key("revision");
  records::put_i64(w, reply.revision);
  w.key("semanticChanged").boolean(reply.semantic_changed);
  w.key("constructions");
  records::put_i64(w, reply.constructions);
  w.key("projects");
  records::put_i64(w, reply.projects);
  w.key("warnings");
  records::put_list(w, reply.warnings);
  w.end_object();
}
TOBREK_ANSWER_WRITER(PublishReply);

} // namespace tobrek::app::catalogue
