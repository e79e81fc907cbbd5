/*
 * Reads and writes the catalogue_revisions table through cached statements, turning each row into
 * a CatalogueRevisionRow. Every SELECT shares one column list and one row reader, and
 * select_revisions and first_revision serve the list, draft and published loaders.
 * load_working_system builds on those loaders to pick the document a tool works on, and
 * list_catalogue_systems joins the distinct ids with each id's revisions for the system list.
 * Draft inserts commit in their own transaction. A rename runs its two updates without one,
 * relying on the caller's.
 */
#include "catalogue/revisions.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "catalogue/findings.hpp"
#include "records/answer.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::catalogue {

namespace {

// The order here must match the order of the take calls in read_revision_row, since the reader
// assigns columns by position.
constexpr std::string_view revision_columns =
    "id, system_id, revision, status, json, content_hash, semantic_hash, previous_revision, "
    "published_at, change_note, validated_digest";

// All eleven columns are taken before the reader's error is checked once, so one bad column fails
// the whole row.
std::expected<CatalogueRevisionRow, AppError> read_revision_row(const store::Statement &row) {
  CatalogueRevisionRow out;
  std::string status;
  store::RowReader r(row);
  r.take(out.id);
  r.take(out.system_id);
  r.take(out.revision);
  r.take(status);
  r.take(out.json);
  r.take(out.content_hash);
  r.take(out.semantic_hash);
  r.take(out.previous_revision);
  r.take(out.published_at);
  r.take(out.change_note);
  r.take(out.validated_digest);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  // Any status other than "published", such as "draft", reads as unpublished.
  out.published = status == "published";
  return out;
}

// Every query passed here binds the system id as ?1. Rows are stepped until none remain, and the
// first failing step or unreadable row aborts the whole list.
std::expected<std::vector<CatalogueRevisionRow>, AppError>
select_revisions(store::Connection &conn, const std::string &sql, std::string_view system_id) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system_id);
  std::vector<CatalogueRevisionRow> rows;
  while (true) {
    auto step = (*stmt)->step();
    TOBREK_TRY(step);
    if (!*step)
      return rows;
    auto row = read_revision_row(**stmt);
    TOBREK_TRY(row);
    rows.push_back(std::move(*row));
  }
}

// Reads all rows and keeps the first the query yields, so which row wins rests on the query's own
// ORDER BY and LIMIT.
std::expected<std::optional<CatalogueRevisionRow>, AppError>
first_revision(store::Connection &conn, const std::string &sql, std::string_view system_id) {
  auto rows = select_revisions(conn, sql, system_id);
  TOBREK_TRY(rows);
  if (rows->empty())
    return std::nullopt;
  return std::optional<CatalogueRevisionRow>(std::move(rows->front()));
}

// Plain range tests, so the id rule accepts only ASCII whatever the locale.
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

AppError unreadable(std::string_view message) {
  return AppError::other(fmt::format("stored catalogue unreadable: {}", message));
}

// The two members of a document the list reads.
std::expected<std::pair<std::string, std::string>, AppError> read_head(std::string_view json) {
  // Parses the whole stored document just to read its name and supplier. A parse failure, a
  // non-object or a missing or non-text member each becomes an "stored catalogue unreadable: …"
  // error.
  auto value = core::json::parse_json(json);
  if (!value)
    return std::unexpected(unreadable(value.error().message()));
  const auto *object = value->as_object();
  if (object == nullptr)
    return std::unexpected(unreadable("a document must be an object"));
  const core::json::Value *name = value->find("name");
  const core::json::Value *supplier = value->find("supplier_name");
  if (name == nullptr || name->as_string() == nullptr)
    return std::unexpected(unreadable("missing field `name`"));
  if (supplier == nullptr || supplier->as_string() == nullptr)
    return std::unexpected(unreadable("missing field `supplier_name`"));
  return std::pair{*name->as_string(), *supplier->as_string()};
}

} // namespace

// Checks characters before length, e.g. "_a1" passes, "9abc" and "" fail on the first character,
// and a 60-character id with a hyphen reports the bad character rather than the length.
std::optional<AppError> check_system_id(std::string_view id) {
  bool valid = !id.empty() && (ascii_letter(id[0]) || id[0] == '_');
  for (std::size_t i = 1; valid && i < id.size(); ++i)
    valid = ascii_letter(id[i]) || ascii_digit(id[i]) || id[i] == '_';
  if (!valid) {
    return store::error_with_param(store::finding_error(core::DiagnosticCode::E_INVALID_CHARACTER),
                                   "name", core::first_scalars(id, 48));
  }
  // Exactly 48 characters still passes; because the character rule ran first, every character
  // counted here is one byte.
  if (id.size() > 48)
    return store::error_with_param(store::finding_error(core::DiagnosticCode::E_IDENT_TOO_LONG),
                                   "max", "48");
  return std::nullopt;
}

// The SQL is formatted once, on the first call. Descending order puts the highest revision at the
// front, which list_catalogue_systems relies on for each system's head.
std::expected<std::vector<CatalogueRevisionRow>, AppError>
list_system_revisions(store::Connection &conn, std::string_view system_id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM catalogue_revisions WHERE system_id = ?1 ORDER BY revision DESC",
                  revision_columns);
  return select_revisions(conn, sql, system_id);
}

// Without an ORDER BY, several draft rows would yield whichever the database returns first through
// first_revision.
std::expected<std::optional<CatalogueRevisionRow>, AppError>
load_draft_revision(store::Connection &conn, std::string_view system_id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM catalogue_revisions WHERE system_id = ?1 AND status = 'draft'",
                  revision_columns);
  return first_revision(conn, sql, system_id);
}

// Turns the "no draft" case into E_NO_DRAFT {system}, so callers that edit only a draft need not
// handle an empty optional.
std::expected<CatalogueRevisionRow, AppError> require_draft(store::Connection &conn,
                                                            std::string_view system_id) {
  auto row = load_draft_revision(conn, system_id);
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(store::error_with_param(store::coded_error(store::ErrorCode::E_NO_DRAFT),
                                                   "system", system_id));
  return std::move(**row);
}

// LIMIT 1 after sorting by descending revision yields the highest published number, ignoring any
// draft.
std::expected<std::optional<CatalogueRevisionRow>, AppError>
load_published_revision(store::Connection &conn, std::string_view system_id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM catalogue_revisions WHERE system_id = ?1 AND status = "
                  "'published' ORDER BY revision DESC LIMIT 1",
                  revision_columns);
  return first_revision(conn, sql, system_id);
}

// Both created_at and updated_at bind ?5, so a new draft has equal times. An early return on a
// failed run leaves the transaction uncommitted.
std::expected<std::int64_t, AppError>
insert_draft_revision(store::Connection &conn, std::string_view system_id, std::int64_t revision,
                      std::string_view json, std::string_view content_hash, std::string_view time) {
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto stmt = conn.cached("INSERT INTO catalogue_revisions (system_id, revision, status, json, "
                          "content_hash, created_at, updated_at) "
                          "VALUES (?1, ?2, 'draft', ?3, ?4, ?5, ?5)");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, system_id).bind(2, revision).bind(3, json).bind(4, content_hash).bind(5, time);
  TOBREK_TRY((*stmt)->run());
  // Read before the commit, on the same connection that ran the insert.
  const std::int64_t id = conn.last_insert_rowid();
  TOBREK_TRY(tx->commit());
  return id;
}

// The example's id counts as taken even though it has no stored rows, and a single row of any
// status makes any other id taken.
std::expected<bool, AppError> system_id_taken(store::Connection &conn, std::string_view example_id,
                                              std::string_view id) {
  if (id == example_id)
    return true;
  auto rows = list_system_revisions(conn, id);
  TOBREK_TRY(rows);
  return !rows->empty();
}

// The status condition means a row that is published or gone changes nothing, so the result is
// false rather than an error.
std::expected<bool, AppError> save_draft_json(store::Connection &conn, std::int64_t row_id,
                                              std::string_view json, std::string_view content_hash,
                                              std::string_view time) {
  auto stmt = conn.cached("UPDATE catalogue_revisions SET json = ?2, content_hash = ?3, "
                          "updated_at = ?4 WHERE id = ?1 AND status = 'draft'");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, row_id).bind(2, json).bind(3, content_hash).bind(4, time);
  TOBREK_TRY((*stmt)->run());
  return conn.changes() == 1;
}

std::expected<void, AppError> rename_system_rows(store::Connection &conn,
                                                 std::string_view example_id,
                                                 std::string_view old_id, std::string_view new_id) {
  // Returning before the id check lets a rename to the same id succeed even when that id would not
  // pass the rule.
  if (old_id == new_id)
    return {};
  if (auto bad = check_system_id(new_id))
    return std::unexpected(std::move(*bad));
  auto taken = system_id_taken(conn, example_id, new_id);
  TOBREK_TRY(taken);
  if (*taken)
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_SYSTEM_EXISTS), "system", new_id));
  // Revisions move before test cases. If the second update fails the first has already run, so
  // only the caller's transaction keeps the pair together.
  for (const char *sql : {"UPDATE catalogue_revisions SET system_id = ?2 WHERE system_id = ?1",
                          "UPDATE catalogue_tests SET system_id = ?2 WHERE system_id = ?1"}) {
    auto stmt = conn.cached(sql);
    TOBREK_TRY(stmt);
    (*stmt)->bind(1, old_id).bind(2, new_id);
    TOBREK_TRY((*stmt)->run());
  }
  return {};
}

// Matching the example id returns the built-in system without touching the database. Otherwise a
// requested number is searched among published rows only, and without one the draft is preferred,
// then the highest published row. The draft flag is set exactly when the chosen row is not
// published.
std::expected<WorkingSystem, AppError> load_working_system(store::Connection &conn,
                                                           const core::catalog::System &example,
                                                           std::string_view system_id,
                                                           std::optional<std::uint64_t> revision) {
  if (system_id == example.id)
    return WorkingSystem{example, example.revision, false};
  std::optional<CatalogueRevisionRow> row;
  if (revision) {
    auto rows = list_system_revisions(conn, system_id);
    TOBREK_TRY(rows);
    for (auto &r : *rows) {
      // The sign check comes before the unsigned cast so a stored -1 cannot wrap to
      // 18446744073709551615 and match a huge requested number.
      if (r.published && r.revision >= 0 && static_cast<std::uint64_t>(r.revision) == *revision) {
        row = std::move(r);
        break;
      }
    }
  } else {
    // A draft with revision 3 hides a published revision 2 here, so tools see pending edits by
    // default.
    auto draft = load_draft_revision(conn, system_id);
    TOBREK_TRY(draft);
    row = std::move(*draft);
    if (!row) {
      auto published = load_published_revision(conn, system_id);
      TOBREK_TRY(published);
      row = std::move(*published);
    }
  }
  if (!row)
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_NOT_FOUND), "id", system_id));
  // Reading the stored text is left to parse_stored_system, which can still fail after a row was
  // found.
  auto system = parse_stored_system(row->json);
  TOBREK_TRY(system);
  return WorkingSystem{std::move(*system), static_cast<std::uint64_t>(row->revision),
                       !row->published};
}

std::expected<std::vector<std::string>, AppError>
list_catalogue_system_ids(store::Connection &conn) {
  auto stmt = conn.cached("SELECT DISTINCT system_id FROM catalogue_revisions ORDER BY system_id");
  TOBREK_TRY(stmt);
  std::vector<std::string> ids;
  while (true) {
    auto step = (*stmt)->step();
    TOBREK_TRY(step);
    if (!*step)
      return ids;
    auto id = (*stmt)->read_text(0);
    TOBREK_TRY(id);
    ids.push_back(std::move(*id));
  }
}

// Costs one revisions query per stored id. A single unreadable head document fails the whole list
// rather than dropping that system.
std::expected<std::vector<SystemRow>, AppError>
list_catalogue_systems(store::Connection &conn, const core::catalog::System &example) {
  std::vector<SystemRow> rows;
  // The example row is marked bundled and published with no draft, numbered by the example's own
  // revision.
  rows.push_back(SystemRow{example.id, example.name, example.supplier_name, true,
                           static_cast<std::int64_t>(example.revision), false, true});
  auto ids = list_catalogue_system_ids(conn);
  TOBREK_TRY(ids);
  for (const auto &id : *ids) {
    auto revisions = list_system_revisions(conn, id);
    TOBREK_TRY(revisions);
    if (revisions->empty())
      continue;
    auto head = read_head(revisions->front().json);
    TOBREK_TRY(head);
    // The front row is the highest revision, even a draft, so a draft 3 above published 2 gives
    // latestRevision 3 and the draft's name and supplier.
    SystemRow row{id, head->first, head->second, false, revisions->front().revision, false, false};
    // Revisions 3 draft and 2 published give hasDraft true and published true, while a lone draft
    // 1 gives hasDraft true and published false.
    for (const auto &revision : *revisions) {
      row.has_draft = row.has_draft || !revision.published;
      row.published = row.published || revision.published;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Field names are camelCase and fixed by the header's contract; the revision goes through put_i64
// rather than a plain number call.
template <class W> void write_json(W &w, const SystemRow &row) {
  w.begin_object();
  w.key("id").string(row.id);
  w.key("name").string(row.name);
  w.key("supplier").string(row.supplier);
  w.key("bundled").boolean(row.bundled);
  w.key("latestRevision");
  records::put_i64(w, row.latest_revision);
  w.key("hasDraft").boolean(row.has_draft);
  w.key("published").boolean(row.published);
  w.end_object();
}
TOBREK_ANSWER_WRITER(SystemRow);

} // namespace tobrek::app::catalogue
