/*
 * Reads, checks, creates, lists and deletes projects. The "fields" argument is read by
 * read_project_fields, trimmed and checked by validate_project_fields, and stored by
 * insert_project; create_project requires the customer to exist first. list_projects reads each
 * header with its customer's name and then adds construction counts, summaries for the first
 * summarized_projects items, display times and quote counts. delete_project checks, takes the
 * safety copy and deletes inside one transaction.
 */
#include "projects/projects.hpp"

#include <fmt/format.h>

#include "store/row_reader.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::projects {

namespace typed = core::json::typed;
using store::EntryError;

namespace {

using typed::opt_text;
using typed::text;

// Exactly "YYYY-MM-DD" naming a day that exists: what reading with
// "%Y-%m-%d" and writing it back gives the same text for.
bool is_calendar_date(std::string_view text) {
  // The length and both dashes are checked before any digit is read; calendar_time then decides
  // whether the day exists.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return false;
  }
  // Digits are parsed by hand so a sign, space or other character in any position refuses the
  // text; "0042" for example gives 42.
  int fields[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f) {
    for (std::size_t i = 0; i < lengths[f]; ++i) {
      const char c = text[starts[f] + i];
      if (c < '0' || c > '9') {
        return false;
      }
      fields[f] = fields[f] * 10 + (c - '0');
    }
  }
  return store::calendar_time(fields[0], fields[1], fields[2], 0, 0, 0).has_value();
}

// Used only with COUNT and EXISTS queries, which always give one row, so the step's result is not
// looked at.
std::expected<std::int64_t, AppError> count(Connection &conn, std::string_view sql,
                                            std::int64_t id) {
  auto s = conn.cached(sql);
  TOBREK_TRY(s);
  (*s)->bind(1, id);
  auto row = (*s)->step();
  TOBREK_TRY(row);
  return (*s)->column_int(0);
}

} // namespace

records::Status read_project_fields(records::Reader &r, ProjectFields &out) {
  // Only "name" is required; keys other than these four are skipped.
  static constexpr typed::Member<ProjectFields> kMembers[] = {
      {"name", true, text<&ProjectFields::name>},
      {"reference", false, opt_text<&ProjectFields::reference>},
      {"date", false, opt_text<&ProjectFields::date>},
      {"notes", false, opt_text<&ProjectFields::notes>},
  };
  return typed::read_record<ProjectFields>(r, "ProjectFields", kMembers, out, typed::Unknown::skip);
}

std::expected<ProjectRow, AppError> validate_project_fields(const ProjectFields &fields,
                                                            std::int64_t id,
                                                            std::int64_t customer_id,
                                                            std::optional<std::string> created_at,
                                                            std::optional<std::string> updated_at) {
  // The date is judged first: a too long date gives E_TEXT_TOO_LONG, a date that is no calendar
  // day E_ENTRY_INVALID {date}, either before the name is looked at.
  auto date = trim_optional_field(fields.date, project_date_limit, "date");
  TOBREK_TRY(date);
  // An empty or all white space date trims to none and is accepted.
  if (*date && !is_calendar_date(**date)) {
    return std::unexpected(store::entry_error(EntryError::Invalid, "date"));
  }
  auto name = trim_required_field(fields.name, project_name_limit, "name");
  TOBREK_TRY(name);
  auto reference = trim_optional_field(fields.reference, project_reference_limit, "reference");
  TOBREK_TRY(reference);
  auto notes = trim_optional_field(fields.notes, project_notes_limit, "notes");
  TOBREK_TRY(notes);
  return ProjectRow{id,
                    std::move(*name),
                    customer_id,
                    std::move(*reference),
                    std::move(*date),
                    std::move(*notes),
                    std::move(created_at),
                    std::move(updated_at)};
}

std::expected<ProjectRow, AppError> create_project(Connection &conn, const store::Clock &clock,
                                                   std::int64_t customer_id,
                                                   const ProjectFields &fields) {
  // A missing customer is reported before the fields are judged.
  TOBREK_TRY(find_customer(conn, customer_id));
  // One reading of the clock, so creation and change time are equal.
  const std::string now = store::now_rfc3339(clock);
  // Id 0 stands until the insert gives the row its id below.
  auto row = validate_project_fields(fields, 0, customer_id, now, now);
  TOBREK_TRY(row);
  auto id = insert_project(conn, *row);
  TOBREK_TRY(id);
  row->id = *id;
  return row;
}

std::expected<std::int64_t, AppError> insert_project(Connection &conn, const ProjectRow &row) {
  auto s = conn.cached("INSERT INTO projects (name, customer_id, reference, date, notes, "
                       "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  TOBREK_TRY(s);
  (*s)->bind(1, row.name)
      .bind(2, row.customer_id)
      .bind(3, row.reference)
      .bind(4, row.date)
      .bind(5, row.notes)
      .bind(6, row.created_at)
      .bind(7, row.updated_at);
  TOBREK_TRY((*s)->run());
  return conn.last_insert_rowid();
}

std::expected<std::vector<ProjectListItem>, AppError>
list_projects(Connection &conn, const store::Clock &clock, std::optional<std::int64_t> customer,
              const Summarize &summarize, const ConstructionCounts &constructions) {
  if (customer) {
    TOBREK_TRY(find_customer(conn, *customer));
  }
  // "?1 IS NULL" lets one statement list every project (no customer) or one customer's; newest
  // change first, then higher id.
  auto s = conn.prepare(
      fmt::format("SELECT {}, (SELECT name FROM customers WHERE id = projects.customer_id) FROM "
                  "projects "
                  "WHERE ?1 IS NULL OR customer_id = ?1 ORDER BY updated_at DESC, id DESC",
                  project_columns));
  TOBREK_TRY(s);
  s->bind(1, customer);
  std::vector<ProjectListItem> items;
  while (true) {
    auto more = s->step();
    TOBREK_TRY(more);
    if (!*more) {
      break;
    }
    auto header = read_project_row(*s);
    TOBREK_TRY(header);
    ProjectListItem item;
    // The customer name follows the eight header columns, at column 8.
    store::RowReader tail(*s, 8);
    tail.take(item.customer_name);
    if (tail.error()) {
      return std::unexpected(std::move(*tail.error()));
    }
    item.id = header->id;
    item.name = std::move(header->name);
    item.customer_id = header->customer_id;
    item.reference = std::move(header->reference);
    item.date = std::move(header->date);
    item.notes = std::move(header->notes);
    item.updated_at = std::move(header->updated_at);
    const auto counted = constructions.find(item.id);
    // A project absent from the map has no constructions.
    item.construction_count = counted == constructions.end() ? 0 : counted->second;
    items.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    ProjectListItem &item = items[i];
    // Only the first summarized_projects items in list order get a summary; the rest keep the
    // default.
    if (i < summarized_projects) {
      // Evaluating never fails as such (problems become a row's status), so
      // what fails here is reading the project: the list fails with it.
      auto summary = summarize(item.id);
      TOBREK_TRY(summary);
      item.summary = *summary;
    }
    item.updated_display = store::format_date_time(item.updated_at, clock);
    // One query per project gives its quote count.
    auto devis = count(conn, "SELECT COUNT(*) FROM devis WHERE project_id = ?1", item.id);
    TOBREK_TRY(devis);
    item.devis_count = static_cast<std::uint64_t>(*devis);
  }
  return items;
}

std::expected<void, AppError> delete_project(Connection &conn, std::int64_t id,
                                             const SafetyCopy &safety_copy) {
  // Each early return below ends without commit, so a missing project or a failed copy deletes
  // nothing.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto exists = count(conn, "SELECT EXISTS(SELECT 1 FROM projects WHERE id = ?1)", id);
  TOBREK_TRY(exists);
  if (*exists == 0) {
    return std::unexpected(store::not_found_error(id));
  }
  // The copy reads the last committed state, which this transaction keeps
  // as it is until the deletion below.
  TOBREK_TRY(safety_copy());
  auto s = conn.prepare("DELETE FROM projects WHERE id = ?1");
  TOBREK_TRY(s);
  s->bind(1, id);
  TOBREK_TRY(s->run());
  // The row may still have vanished between the check and the delete; no row deleted is reported
  // as not found and nothing is committed.
  if (conn.changes() == 0) {
    return std::unexpected(store::not_found_error(id));
  }
  return tx->commit();
}

} // namespace tobrek::app::projects
