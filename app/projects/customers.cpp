/*
 * Keeps the customers table: reading a customer's fields from a typed record, trimming and
 * checking them, and listing, creating, updating and deleting rows over a Connection. Every write
 * goes through validate_customer_fields, so stored texts are trimmed and within their limits, and
 * the name is never empty. Timestamps come from the store::Clock passed in. Listing adds each
 * customer's project count and the construction counts of its projects. Deletion also removes the
 * customer's projects inside one transaction, after a safety copy.
 */
#include "projects/customers.hpp"

#include "base/text.hpp"
#include "store/row_reader.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::projects {

namespace typed = core::json::typed;
using store::EntryError;
using store::ErrorCode;

namespace {

using typed::opt_text;
using typed::text;

} // namespace

// Passes the error kind of store::trim_optional_text on as an entry error that names `field`, so
// the caller learns which field failed.
std::expected<std::optional<std::string>, AppError>
trim_optional_field(const std::optional<std::string> &text, std::uint64_t limit,
                    std::string_view field) {
  auto trimmed = store::trim_optional_text(text, limit);
  if (!trimmed) {
    return std::unexpected(store::entry_error(trimmed.error(), field));
  }
  return std::move(*trimmed);
}

// The limit is counted in Unicode scalars of the trimmed text, not in bytes, and is checked before
// emptiness. Example: "  Ali  " trims to "Ali", 3 scalars; text that is only white space trims to
// empty and is Invalid.
std::expected<std::string, AppError> trim_required_field(std::string_view text, std::uint64_t limit,
                                                         std::string_view field) {
  const std::string_view trimmed = core::trim_white_space(text);
  if (core::count_scalars(trimmed) > limit) {
    return std::unexpected(store::entry_error(EntryError::TextTooLong, field));
  }
  if (trimmed.empty()) {
    return std::unexpected(store::entry_error(EntryError::Invalid, field));
  }
  return std::string(trimmed);
}

// The name member is read with text and the others with opt_text, which fills the optional fields;
// members that are not listed are skipped, not refused.
records::Status read_customer_fields(records::Reader &r, CustomerFields &out) {
  static constexpr typed::Member<CustomerFields> kMembers[] = {
      {"name", true, text<&CustomerFields::name>},
      {"phone", false, opt_text<&CustomerFields::phone>},
      {"address", false, opt_text<&CustomerFields::address>},
      {"notes", false, opt_text<&CustomerFields::notes>},
  };
  return typed::read_record<CustomerFields>(r, "CustomerFields", kMembers, out,
                                            typed::Unknown::skip);
}

// Fields are checked in order, name, phone, address, notes, and the first failure returns, so an
// error names only that field. The timestamps are passed through unchecked.
std::expected<CustomerRow, AppError>
validate_customer_fields(const CustomerFields &fields, std::int64_t id,
                         std::optional<std::string> created_at,
                         std::optional<std::string> updated_at) {
  auto name = trim_required_field(fields.name, customer_name_limit, "name");
  TOBREK_TRY(name);
  auto phone = trim_optional_field(fields.phone, customer_phone_limit, "phone");
  TOBREK_TRY(phone);
  auto address = trim_optional_field(fields.address, customer_address_limit, "address");
  TOBREK_TRY(address);
  auto notes = trim_optional_field(fields.notes, customer_notes_limit, "notes");
  TOBREK_TRY(notes);
  return CustomerRow{id,
                     std::move(*name),
                     std::move(*phone),
                     std::move(*address),
                     std::move(*notes),
                     std::move(created_at),
                     std::move(updated_at)};
}

// load_customer distinguishes a failing query (error) from a missing row (empty optional); only
// the latter becomes not-found with `id`.
std::expected<CustomerRow, AppError> find_customer(Connection &conn, std::int64_t id) {
  auto row = load_customer(conn, id);
  TOBREK_TRY(row);
  if (!*row) {
    return std::unexpected(store::not_found_error(id));
  }
  return std::move(**row);
}

// `constructions` is keyed by project id; the first query runs only when it holds any counts and
// sums them per owning customer. Rows are ordered by the later of the customer's updated_at and
// its projects' latest updated_at, with a NULL taken as the empty text, newest first; equal keys
// fall back to the higher id first.
std::expected<std::vector<CustomerListItem>, AppError>
list_customers(Connection &conn, const store::Clock &clock,
               const ConstructionCounts &constructions) {
  // The constructions of each customer, summed over its projects.
  std::map<std::int64_t, std::uint64_t> by_customer;
  if (!constructions.empty()) {
    auto owners = conn.prepare("SELECT id, customer_id FROM projects");
    TOBREK_TRY(owners);
    while (true) {
      auto row = owners->step();
      TOBREK_TRY(row);
      if (!*row) {
        break;
      }
      const auto counted = constructions.find(owners->column_int(0));
      if (counted != constructions.end()) {
        by_customer[owners->column_int(1)] += counted->second;
      }
    }
  }
  auto s = conn.prepare(
      "SELECT c.id, c.name, c.phone, c.address, c.notes, c.updated_at, "
      "(SELECT COUNT(*) FROM projects WHERE customer_id = c.id) "
      "FROM customers c "
      "ORDER BY MAX(COALESCE(c.updated_at, ''), COALESCE((SELECT MAX(updated_at) FROM projects "
      "WHERE customer_id = c.id), '')) DESC, c.id DESC");
  TOBREK_TRY(s);
  std::vector<CustomerListItem> items;
  while (true) {
    auto row = s->step();
    TOBREK_TRY(row);
    if (!*row) {
      return items;
    }
    CustomerListItem item;
    std::int64_t projects = 0;
    store::RowReader columns(*s);
    columns.take(item.id);
    columns.take(item.name);
    columns.take(item.phone);
    columns.take(item.address);
    columns.take(item.notes);
    columns.take(item.updated_at);
    columns.take(projects);
    // RowReader keeps its first column error, so a single check after all the takes covers each
    // column.
    if (columns.error()) {
      return std::unexpected(std::move(*columns.error()));
    }
    // COUNT(*) is never negative, so the cast keeps its value.
    item.project_count = static_cast<std::uint64_t>(projects);
    const auto counted = by_customer.find(item.id);
    item.construction_count = counted == by_customer.end() ? 0 : counted->second;
    item.updated_display = store::format_date_time(item.updated_at, clock);
    items.push_back(std::move(item));
  }
}

std::expected<CustomerRow, AppError> create_customer(Connection &conn, const store::Clock &clock,
                                                     const CustomerFields &fields) {
  // One `now` serves both timestamps, so a new customer's created_at and updated_at are equal. The
  // id 0 given to validation is replaced by the row id the insert produced.
  const std::string now = store::now_rfc3339(clock);
  auto row = validate_customer_fields(fields, 0, now, now);
  TOBREK_TRY(row);
  auto s = conn.cached("INSERT INTO customers (name, phone, address, notes, created_at, "
                       "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  TOBREK_TRY(s);
  (*s)->bind(1, row->name)
      .bind(2, row->phone)
      .bind(3, row->address)
      .bind(4, row->notes)
      .bind(5, row->created_at)
      .bind(6, row->updated_at);
  TOBREK_TRY((*s)->run());
  row->id = conn.last_insert_rowid();
  return row;
}

std::expected<CustomerRow, AppError> update_customer(Connection &conn, const store::Clock &clock,
                                                     std::int64_t id,
                                                     const CustomerFields &fields) {
  // Looking the row up first turns a missing id into not-found before any write and supplies the
  // created_at that is kept.
  auto stored = find_customer(conn, id);
  TOBREK_TRY(stored);
  auto row = validate_customer_fields(fields, id, stored->created_at, store::now_rfc3339(clock));
  TOBREK_TRY(row);
  // The stored updated_at is put into the copy so the comparison sees only the field contents.
  // When nothing changed, the stored row is returned without a write, and its updated_at does not
  // move.
  CustomerRow same_time = *row;
  same_time.updated_at = stored->updated_at;
  if (same_time == *stored) {
    return stored;
  }
  auto s = conn.cached("UPDATE customers SET name = ?2, phone = ?3, address = ?4, notes = ?5, "
                       "updated_at = ?6 WHERE id = ?1");
  TOBREK_TRY(s);
  (*s)->bind(1, id)
      .bind(2, row->name)
      .bind(3, row->phone)
      .bind(4, row->address)
      .bind(5, row->notes)
      .bind(6, row->updated_at);
  TOBREK_TRY((*s)->run());
  return row;
}

std::expected<std::vector<std::int64_t>, AppError>
delete_customer(Connection &conn, std::int64_t id, const SafetyCopy &safety_copy) {
  // Every step below runs in one transaction; an early return skips the commit.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto exists = conn.prepare("SELECT EXISTS(SELECT 1 FROM customers WHERE id = ?1)");
  TOBREK_TRY(exists);
  exists->bind(1, id);
  TOBREK_TRY(exists->step());
  if (exists->column_int(0) == 0) {
    return std::unexpected(store::not_found_error(id));
  }
  exists->reset();
  // The copy reads the last committed state, which this transaction holds
  // still until the deletion below.
  TOBREK_TRY(safety_copy());
  // The project ids are gathered before the deletion, since afterwards they can no longer be
  // looked up, and they are returned to the caller.
  auto projects = conn.prepare("SELECT id FROM projects WHERE customer_id = ?1");
  TOBREK_TRY(projects);
  projects->bind(1, id);
  std::vector<std::int64_t> project_ids;
  while (true) {
    auto row = projects->step();
    TOBREK_TRY(row);
    if (!*row) {
      break;
    }
    project_ids.push_back(projects->column_int(0));
  }
  // The customer's projects are deleted before the customer itself.
  for (std::string_view sql : {std::string_view("DELETE FROM projects WHERE customer_id = ?1"),
                               std::string_view("DELETE FROM customers WHERE id = ?1")}) {
    auto s = conn.prepare(sql);
    TOBREK_TRY(s);
    s->bind(1, id);
    TOBREK_TRY(s->run());
  }
  // changes() counts the rows of the last statement, the customer delete; if none went, the
  // function returns before commit, so the project deletions are not committed.
  if (conn.changes() == 0) {
    return std::unexpected(store::not_found_error(id));
  }
  TOBREK_TRY(tx->commit());
  return project_ids;
}

} // namespace tobrek::app::projects
