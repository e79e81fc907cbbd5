/*
 * Grants and reports the validated mark of a supplier system. The mark is a SHA-256 digest, in
 * hexadecimal, of three parts joined by line feeds: the latest published revision's content hash,
 * the system's test cases written as canonical JSON, and the rounding settings written as
 * canonical JSON. validation_status recomputes that digest on each call and compares it with the
 * one stored on the revision row. mark_validated first checks every condition and gathers all
 * unmet ones into a single E_NOT_VALIDATABLE error. It writes the digest only when no condition is
 * unmet, and then returns the status read back afterwards.
 */
#include "catalogue/validated.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/text.hpp"
#include "calc/calc_json.hpp"
#include "catalog/writer.hpp"
#include "catalogue/bench.hpp"
#include "catalogue/findings.hpp"
#include "records/answer.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::app::catalogue {

namespace {

namespace cat = core::catalog;
namespace json = core::json;
using store::AppError;

// The conditions in the order they are named.
enum class Condition : std::uint8_t {
  // The declared order is the order the names appear in E_NOT_VALIDATABLE, because mark_validated
  // collects them in a std::set, which iterates by enumerator value.
  full_validation,
  origin,
  fictional_source,
  typology_without_case,
  case_source,
  case_fails
};
// The names are matched by position, so they must follow the enumerators one for one.
TOBREK_ENUM_NAMES(Condition, "full_validation", "origin", "fictional_source",
                  "typology_without_case", "case_source", "case_fails")

json::Value rounding_list(const std::vector<records::RoundingSetting> &settings) {
  json::Array list;
  // The settings keep the caller's order; swapping two settings changes the digest.
  for (const auto &s : settings)
    core::calc::rounding_setting_to_value(list, {s.output_kind, s.mode, s.increment});
  return list;
}

// Only SourceDocument entries count, and the title must match exactly. Any other kind of source
// never satisfies a case's citation.
bool cites_document(const cat::System &system, std::string_view title) {
  return std::any_of(system.sources.begin(), system.sources.end(), [&](const cat::Source &s) {
    const auto *document = std::get_if<cat::SourceDocument>(&s);
    return document != nullptr && document->title == title;
  });
}

// The page is trimmed before the emptiness test, but the document name is not. A page of "  "
// lacks a source, while a document name of " " only fails if no cited title equals it.
bool lacks_source(const cat::System &system, const TestCaseRow &row) {
  return core::trim_white_space(row.source_page).empty() || row.source_document.empty() ||
         !cites_document(system, row.source_document);
}

// Items are separated by ", ", so an empty list gives an empty text in the error's values.
std::string joined(const auto &items) { return fmt::format("{}", fmt::join(items, ", ")); }

std::expected<void, AppError> store_validated_digest(store::Connection &conn, std::int64_t row_id,
                                                     std::string_view digest,
                                                     std::string_view time) {
  // ?1 is the revision row id. The statement also stamps updated_at, which the digest ignores.
  auto stmt = conn.cached("UPDATE catalogue_revisions SET validated_digest = ?2, updated_at = ?3 "
                          "WHERE id = ?1");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, row_id).bind(2, digest).bind(3, time);
  return (*stmt)->run();
}

} // namespace

// The state is written by its enum name, and a missing revision goes through put_opt_i64.
template <class W> void write_json(W &w, const ValidationStatus &status) {
  w.begin_object().key("system").string(status.system).key("state");
  records::put_name(w, status.state);
  w.key("revision");
  records::put_opt_i64(w, status.revision);
  w.end_object();
}
TOBREK_ANSWER_WRITER(ValidationStatus);

// Parsing the stored texts means that, once written canonically, their blanks and key order no
// longer matter; ids and time stamps are left out. An unreadable stored text returns the parser's
// message.
std::expected<json::Value, std::string> test_case_to_value(const TestCaseRow &row) {
  auto inputs = json::parse_json(row.inputs);
  if (!inputs)
    return std::unexpected(inputs.error().message());
  auto expected = json::parse_json(row.expected);
  if (!expected)
    return std::unexpected(expected.error().message());
  json::Object out{{"typology", row.typology_id},
                   {"name", row.name},
                   {"inputs", std::move(*inputs)},
                   {"expected", std::move(*expected)},
                   {"source_document", row.source_document},
                   {"source_page", row.source_page},
                   {"note", row.note ? json::Value(*row.note) : json::Value()}};
  return out;
}

std::expected<std::string, AppError>
validated_digest_text(store::Connection &conn, const CatalogueRevisionRow &row,
                      const std::vector<records::RoundingSetting> &rounding_settings) {
  // Cases arrive by id, and the list keeps that order, so re-inserting a case under a higher id
  // changes the digest.
  auto tests = load_system_tests(conn, row.system_id);
  TOBREK_TRY(tests);
  json::Array cases;
  for (const TestCaseRow &test : *tests) {
    auto value = test_case_to_value(test);
    // One unreadable case fails the whole digest instead of being skipped.
    if (!value)
      return std::unexpected(AppError::other(std::move(value.error())));
    cases.push_back(std::move(*value));
  }
  // Example: hash "aa…a", no cases and no rounding give "aa…a\n[]\n[]".
  std::string text = row.content_hash + "\n";
  json::write_canonical_json(json::Value(std::move(cases)), text);
  text += "\n";
  json::write_canonical_json(rounding_list(rounding_settings), text);
  return text;
}

std::expected<std::string, AppError>
validated_digest(store::Connection &conn, const CatalogueRevisionRow &row,
                 const std::vector<records::RoundingSetting> &rounding_settings) {
  auto text = validated_digest_text(conn, row, rounding_settings);
  TOBREK_TRY(text);
  return json::sha256_hex(*text);
}

std::expected<ValidationStatus, AppError> validation_status(const MarkContext &ctx,
                                                            std::string_view system) {
  // The example system is answered without reading the store and never has a revision.
  if (system == ctx.example.id)
    return ValidationStatus{std::string(system), ValidationState::example, std::nullopt};
  auto row = load_published_revision(ctx.conn, system);
  TOBREK_TRY(row);
  // A system that is unknown, or has no published revision, is unvalidated and reports no
  // revision.
  if (!*row)
    return ValidationStatus{std::string(system), ValidationState::unvalidated, std::nullopt};
  auto digest = validated_digest(ctx.conn, **row, ctx.rounding_settings);
  TOBREK_TRY(digest);
  // Any change since marking to the content hash, the cases or the rounding makes the two digests
  // differ, and the mark lapses without any write.
  const bool holds = (*row)->validated_digest == *digest;
  return ValidationStatus{std::string(system),
                          holds ? ValidationState::validated : ValidationState::unvalidated,
                          (*row)->revision};
}

std::expected<ValidationStatus, AppError>
mark_validated(const MarkContext &ctx, std::string_view system, const core::CancelFlag &cancel) {
  // The example is refused before anything is loaded.
  if (system == ctx.example.id)
    return std::unexpected(
        store::finding_error(core::DiagnosticCode::E_EXAMPLE_CANNOT_BE_VALIDATED));
  auto row = load_published_revision(ctx.conn, system);
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_NOT_PUBLISHED), "system", system));
  // The parsed document supplies the typologies, sources and origin. A document that does not
  // parse returns its error at once rather than an unmet condition.
  auto document = parse_stored_system((*row)->json);
  TOBREK_TRY(document);
  auto tests = load_system_tests(ctx.conn, system);
  TOBREK_TRY(tests);
  // Cancellation during validation aborts the whole request, so it is never reported as a failed
  // full_validation.
  auto validated = parse_and_validate_system((*row)->json, cancel);
  if (!validated && has_cancelled(validated.error()))
    return std::unexpected(store::cancelled_error());

  std::set<Condition> unmet;
  if (!validated)
    unmet.insert(Condition::full_validation);
  // Collects the ids of typologies that no case names, in document order, for the "typologies"
  // value.
  std::vector<std::string> typologies;
  for (const auto &typology : document->typologies)
    if (std::none_of(tests->begin(), tests->end(),
                     [&](const TestCaseRow &t) { return t.typology_id == typology.id; }))
      typologies.push_back(typology.id);
  if (!typologies.empty())
    unmet.insert(Condition::typology_without_case);
  // A sorted set, so a case that is both unsourced and failing is listed once.
  std::set<std::int64_t> cases;
  for (const TestCaseRow &test : *tests) {
    if (lacks_source(*document, test)) {
      unmet.insert(Condition::case_source);
      cases.insert(test.id);
    }
  }
  for (const TestCaseRow &test : *tests) {
    // Without a validated system nothing can run, so every case counts as failing.
    bool fails = !validated;
    if (validated) {
      auto run = run_test_cases(*validated, test, ctx.rounding, cancel,
                                static_cast<std::uint64_t>((*row)->revision), false);
      // An error from running a case ends the request instead of marking the case as failed.
      TOBREK_TRY(run);
      fails = !run->passed;
    }
    if (fails) {
      unmet.insert(Condition::case_fails);
      cases.insert(test.id);
    }
  }
  if (cat::contains_fictional_source(cat::system_to_value(*document)))
    unmet.insert(Condition::fictional_source);
  if (document->origin != cat::Origin::supplier)
    unmet.insert(Condition::origin);

  // All checks run before this point, so one refusal lists every unmet condition, typology and
  // case.
  if (!unmet.empty()) {
    std::vector<std::string_view> names;
    for (Condition c : unmet)
      names.push_back(core::enum_name(c));
    auto error = store::coded_error(store::ErrorCode::E_NOT_VALIDATABLE);
    error = store::error_with_value(std::move(error), "conditions", joined(names));
    error = store::error_with_value(std::move(error), "typologies", joined(typologies));
    return std::unexpected(store::error_with_value(std::move(error), "cases", joined(cases)));
  }

  // The digest is computed only after all conditions hold. The transaction covers just the one row
  // update.
  auto digest = validated_digest(ctx.conn, **row, ctx.rounding_settings);
  TOBREK_TRY(digest);
  auto tx = store::Transaction::begin(ctx.conn);
  TOBREK_TRY(tx);
  TOBREK_TRY(store_validated_digest(ctx.conn, (*row)->id, *digest, store::now_rfc3339(ctx.clock)));
  TOBREK_TRY(tx->commit());
  // Re-reads the status instead of building it here, so the answer reflects the stored digest.
  return validation_status(ctx, system);
}

} // namespace tobrek::app::catalogue
