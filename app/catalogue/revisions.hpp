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
// The draft row, or E_NO_DRAFT {system}.
std::expected<CatalogueRevisionRow, AppError> require_draft(store::Connection &conn,
                                                            std::string_view system_id);
// The highest published revision, whatever the draft's number.
std::expected<std::optional<CatalogueRevisionRow>, AppError>
load_published_revision(store::Connection &conn, std::string_view system_id);

// Inserts a draft row in a transaction of its own, created and updated at
// `time`; the new row's id. Nothing stays behind on failure.
std::expected<std::int64_t, AppError>
insert_draft_revision(store::Connection &conn, std::string_view system_id, std::int64_t revision,
                      std::string_view json, std::string_view content_hash, std::string_view time);

// Whether `id` is the example's or has any stored row.
std::expected<bool, AppError> system_id_taken(store::Connection &conn, std::string_view example_id,
                                              std::string_view id);

// Stores a draft's new text; whether exactly one draft row changed.
std::expected<bool, AppError> save_draft_json(store::Connection &conn, std::int64_t row_id,
                                              std::string_view json, std::string_view content_hash,
                                              std::string_view time);

// Gives the rows and test cases of a system another id (nothing when the
// ids are equal): the new id must follow the id rule and be free
// (E_SYSTEM_EXISTS {system}). Runs inside the caller's transaction.
std::expected<void, AppError> rename_system_rows(store::Connection &conn,
                                                 std::string_view example_id,
                                                 std::string_view old_id, std::string_view new_id);

// The document a catalogue tool works on.
struct WorkingSystem {
  core::catalog::System system;
  std::uint64_t revision = 0;
  bool draft = false;
};

// The example itself (copied; the revision argument ignored); else with a
// revision number the published row of that number; else the draft, else
// the latest published row. E_NOT_FOUND {id} when nothing matches,
// E_INTERNAL {codes} when the stored document does not read.
std::expected<WorkingSystem, AppError> load_working_system(store::Connection &conn,
                                                           const core::catalog::System &example,
                                                           std::string_view system_id,
                                                           std::optional<std::uint64_t> revision);

// Stored system ids in ascending byte order.
std::expected<std::vector<std::string>, AppError>
list_catalogue_system_ids(store::Connection &conn);

// The built-in example first, then every stored system by id, under the name
// and supplier of its highest revision.
std::expected<std::vector<SystemRow>, AppError>
list_catalogue_systems(store::Connection &conn, const core::catalog::System &example);

} // namespace tobrek::app::catalogue
