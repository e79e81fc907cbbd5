// The stored revisions of the workshop's catalogue systems: the row record,
// the readers every catalogue command uses, the system id rule and the list
// of systems the catalogue screen shows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/system.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

using store::AppError;

inline constexpr std::string_view example_system_id = "example_system";

struct CatalogueRevisionRow {
  std::int64_t id = 0;
  std::string system_id;
  std::int64_t revision = 0;
  bool published = false; // exactly when the stored status is "published"
  std::string json;
  std::string content_hash;
  std::optional<std::string> semantic_hash;
  std::optional<std::int64_t> previous_revision;
  std::optional<std::string> published_at;
  std::optional<std::string> change_note;
  std::optional<std::string> validated_digest;
  bool operator==(const CatalogueRevisionRow &) const = default;
};

// One line of the system list.
struct SystemRow {
  std::string id;
  std::string name;
  std::string supplier;
  bool bundled = false;
  std::int64_t latest_revision = 0;
  bool has_draft = false;
  bool published = false;
  bool operator==(const SystemRow &) const = default;
};
// {id, name, supplier, bundled, latestRevision, hasDraft, published}.
template <class W> void write_json(W &w, const SystemRow &row);

// E_INVALID_CHARACTER {name: the first 48 characters} unless the id is an
// ASCII letter or "_" followed by letters, digits or "_"; then
// E_IDENT_TOO_LONG {max: "48"} beyond 48 characters.
std::optional<AppError> check_system_id(std::string_view id);

// Highest revision first; empty for an unknown id.
std::expected<std::vector<CatalogueRevisionRow>, AppError>
list_system_revisions(store::Connection &conn, std::string_view system_id);
std::expected<std::optional<CatalogueRevisionRow>, AppError>
load_draft_revision(store::Connection &conn, std::string_view system_id);
// The highest published revision, whatever the draft's number.
std::expected<std::optional<CatalogueRevisionRow>, AppError>
load_published_revision(store::Connection &conn, std::string_view system_id);

// Stored system ids in ascending byte order.
std::expected<std::vector<std::string>, AppError>
list_catalogue_system_ids(store::Connection &conn);

// The built-in example first, then every stored system by id, under the name
// and supplier of its highest revision.
std::expected<std::vector<SystemRow>, AppError>
list_catalogue_systems(store::Connection &conn, const core::catalog::System &example);

} // namespace tobrek::app::catalogue
