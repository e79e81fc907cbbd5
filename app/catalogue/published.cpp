/*
 * Loads the latest published revision of a stored system for use. A cached entry is returned as
 * is; otherwise the row is read, validated and inserted into the map held by Systems as a shared
 * const validated system. check_system_available only adds an existence test first, so a missing
 * revision gets its own error. load_published_systems reads every stored system afresh without
 * validating or caching it, and load_example_system validates the built-in one.
 */
#include "catalogue/published.hpp"

#include <algorithm>

#include "catalog/example_system.hpp"
#include "catalog/reader.hpp"
#include "catalogue/findings.hpp"
#include "catalogue/revisions.hpp"
#include "store/try.hpp"
#include "validate/validate_system.hpp"

namespace tobrek::app::catalogue {

namespace {

// The reason is a code string: "no_published_revision", or the joined codes of the findings.
store::AppError unavailable(std::string_view id, std::string reason) {
  auto error = store::error_with_param(store::coded_error(store::ErrorCode::E_SYSTEM_UNAVAILABLE),
                                       "system", id);
  return store::error_with_value(std::move(error), "reason", std::move(reason));
}

} // namespace

store::AppError not_published_error(std::string_view id) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_SYSTEM_NOT_PUBLISHED),
                                 "system", id);
}

std::expected<LoadedSystem, store::AppError> load_published_system(store::Connection &conn,
                                                                   Systems systems,
                                                                   std::string_view id,
                                                                   const core::CancelFlag &cancel) {
  if (auto cached = systems.cached(id))
    return cached;
  auto row = load_published_revision(conn, id);
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(unavailable(id, "no_published_revision"));
  auto validated = parse_and_validate_system((*row)->json, cancel);
  if (!validated) {
    const auto &findings = validated.error();
    // Cancellation is tested first, so a stopped validation is E_CANCELLED rather than an
    // unavailable system with the cancel code as its reason.
    if (has_cancelled(findings))
      return std::unexpected(store::cancelled_error());
    return std::unexpected(unavailable(id, join_diagnostic_codes(findings)));
  }
  // The map is written only after validation succeeds, so a failure keeps nothing;
  // insert_or_assign replaces whatever the id held before.
  auto loaded = std::make_shared<const core::calc::ValidatedSystem>(std::move(*validated));
  systems.published.insert_or_assign(std::string(id), loaded);
  return loaded;
}

std::expected<LoadedSystem, store::AppError>
check_system_available(store::Connection &conn, Systems systems, std::string_view id,
                       const core::CancelFlag &cancel) {
  // A cached system skips the database. Otherwise a missing row becomes E_SYSTEM_NOT_PUBLISHED
  // instead of the unavailable error that load_published_system would give.
  if (!systems.cached(id)) {
    auto row = load_published_revision(conn, id);
    TOBREK_TRY(row);
    if (!*row)
      return std::unexpected(not_published_error(id));
  }
  return load_published_system(conn, systems, id, cancel);
}

std::expected<pricing::CatalogueSystems, store::AppError>
load_published_systems(store::Connection &conn, const core::catalog::System &example) {
  auto ids = list_catalogue_system_ids(conn);
  TOBREK_TRY(ids);
  pricing::CatalogueSystems out;
  for (const auto &id : *ids) {
    auto row = load_published_revision(conn, id);
    TOBREK_TRY(row);
    if (!*row)
      continue;
    // The document is parsed but not validated. One that does not parse adds its id to unreadable
    // instead of failing the whole list.
    auto system = core::catalog::system_from_json((*row)->json);
    if (system)
      out.systems.push_back(std::move(*system));
    else
      out.unreadable.push_back(id);
  }
  // The example goes last, after every stored system.
  out.systems.push_back(example);
  return out;
}

std::expected<LoadedSystem, store::AppError> load_example_system() {
  auto system = core::catalog::example_system();
  if (!system)
    return std::unexpected(store::AppError::other("example catalogue unreadable: " +
                                                  join_diagnostic_codes(system.error())));
  auto validated = core::validate::validate_system(std::move(*system), nullptr);
  if (!validated)
    return std::unexpected(store::AppError::other(
        "example catalogue does not validate: " +
        join_diagnostic_codes(blocking_diagnostics(validated.error().diagnostics))));
  return std::make_shared<const core::calc::ValidatedSystem>(std::move(*validated));
}

} // namespace tobrek::app::catalogue
