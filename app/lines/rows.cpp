/*
 * Reads and writes the stored rows of a project's lines (constructions, manual lines and, through
 * the projects module, the project header) on the caller's connection, using statements taken from
 * the connection's cache. Loaders bind an id, step the statement and turn each row into a value
 * with read_construction_row or map_manual_line_row; collect and load_one share that stepping.
 * Edits are replayed by save_constructions, which first parks every construction and manual line
 * it touches on a negative sort key, then passes each change's before or after state to
 * write_state: a present state is upserted, an absent one deletes the row. Every step returns at
 * the first error through TOBREK_TRY and leaves rollback to the caller.
 */
#include "lines/rows.hpp"

#include <fmt/format.h>

#include "lines/manual_line_rows.hpp"
#include "pricing/items.hpp"
#include "projects/project_writes.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::lines {

namespace {

template <class T> using Result = std::expected<T, AppError>;

// Runs `stmt` and maps every row with `read`.
template <class T, class Read> Result<std::vector<T>> collect(store::Statement &stmt, Read read) {
  std::vector<T> out;
  while (true) {
    auto row = stmt.step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    auto value = read(stmt);
    TOBREK_TRY(value);
    out.push_back(std::move(*value));
  }
}

// The text is formatted once, on the first call, and kept in a function-local static.
const std::string &select_construction_by_id() {
  static const std::string sql =
      fmt::format("SELECT {} FROM constructions WHERE id = ?1", construction_columns);
  return sql;
}

const std::string &select_manual_line_by_id() {
  static const std::string sql =
      fmt::format("SELECT {} FROM manual_lines WHERE id = ?1", manual_line_columns);
  return sql;
}

// Reads only the first row, since the upserts' ON CONFLICT(id) needs id to be unique, so at most
// one row matches. No row gives nullopt, not an error, which load_construction passes on as "no
// row with that id".
template <class T, class Read>
Result<std::optional<RowState>> load_one(store::Connection &conn, const std::string &sql,
                                         std::int64_t id, Read read) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  auto found = (*stmt)->step();
  TOBREK_TRY(found);
  if (!*found)
    return std::nullopt;
  auto row = read(**stmt);
  TOBREK_TRY(row);
  return std::optional<RowState>(RowState(std::move(*row)));
}

// The COALESCE queries below always answer one row, so an empty answer is reported as a database
// error with code 1; the id is that row's first column.
Result<std::int64_t> next_id(store::Connection &conn, std::string_view sql) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(AppError::db(1, "query answered no row"));
  return (*stmt)->read_int(0);
}

// bind_all must fill every placeholder of `sql` before run.
Result<void> run_cached(store::Connection &conn, std::string_view sql, const auto &bind_all) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  bind_all(**stmt);
  return (*stmt)->run();
}

// Upsert: inserts the row under its own id, or, when that id exists, overwrites every other
// column. Writing a before state over a parked row therefore restores it whole, sort key included.
Result<void> write_construction(store::Connection &conn, const Construction &c) {
  return run_cached(
      conn,
      "INSERT INTO constructions (id, project_id, sort_key, position_code, kind, quantity, "
      "system_id, typology_id, inputs, handing, colour, glazing, notes, glass_item_id, "
      "price_override_centimes, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
      "?11, ?12, ?13, ?14, ?15, ?16) ON CONFLICT(id) DO UPDATE SET project_id = "
      "excluded.project_id, sort_key = excluded.sort_key, position_code = "
      "excluded.position_code, kind = excluded.kind, quantity = excluded.quantity, system_id = "
      "excluded.system_id, typology_id = excluded.typology_id, inputs = excluded.inputs, "
      "handing = excluded.handing, colour = excluded.colour, glazing = excluded.glazing, notes "
      "= excluded.notes, glass_item_id = excluded.glass_item_id, price_override_centimes = "
      "excluded.price_override_centimes, updated_at = excluded.updated_at",
      [&](store::Statement &s) {
        // Each bind index must match its ?N in the text, so a new column goes into the column
        // list, VALUES, the SET list and here.
        s.bind(1, c.id).bind(2, c.project_id).bind(3, c.sort_key).bind(4, c.position_code);
        s.bind(5, c.kind).bind(6, c.quantity).bind(7, c.system_id).bind(8, c.typology_id);
        s.bind(9, c.inputs).bind(10, c.handing).bind(11, c.colour).bind(12, c.glazing);
        s.bind(13, c.notes).bind(14, c.glass_item_id).bind(15, c.price_override_centimes);
        s.bind(16, c.updated_at);
      });
}

// The same upsert for manual lines; its placeholders follow the order of manual_line_columns.
Result<void> write_manual_line(store::Connection &conn, const ManualLine &m) {
  return run_cached(
      conn,
      "INSERT INTO manual_lines (id, construction_id, sort_key, kind, item_id, label, quantity, "
      "length, start_angle, end_angle, convention, width, height, updated_at) VALUES (?1, ?2, "
      "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) ON CONFLICT(id) DO UPDATE SET "
      "construction_id = excluded.construction_id, sort_key = excluded.sort_key, kind = "
      "excluded.kind, item_id = excluded.item_id, label = excluded.label, quantity = "
      "excluded.quantity, length = excluded.length, start_angle = excluded.start_angle, "
      "end_angle = excluded.end_angle, convention = excluded.convention, width = "
      "excluded.width, height = excluded.height, updated_at = excluded.updated_at",
      [&](store::Statement &s) {
        s.bind(1, m.id).bind(2, m.construction_id).bind(3, m.sort_key).bind(4, m.kind);
        s.bind(5, m.item_id).bind(6, m.label).bind(7, m.quantity).bind(8, m.length);
        s.bind(9, m.start_angle).bind(10, m.end_angle).bind(11, m.convention);
        s.bind(12, m.width).bind(13, m.height).bind(14, m.updated_at);
      });
}

// Project rows go to the projects module. The other kinds index the array by enum value
// (construction 1, manual_line 2), so the empty text at index 0 is never run.
Result<void> delete_row(store::Connection &conn, RowKind kind, std::int64_t id) {
  if (kind == RowKind::project)
    return projects::remove_project_row(conn, id);
  static const std::string sqls[] = {"", "DELETE FROM constructions WHERE id = ?1",
                                     "DELETE FROM manual_lines WHERE id = ?1"};
  return run_cached(conn, sqls[static_cast<int>(kind)],
                    [&](store::Statement &s) { s.bind(1, id); });
}

// Ids from next_id start at 1, so the negated id is unique and below every key from 0 up. Swapping
// rows 1 and 2 from keys 0 and 1 first parks them at -1 and -2; writing 1 and then 0 then never
// meets a key another row still holds.
Result<void> park(store::Connection &conn, RowKind kind, std::int64_t id) {
  static const std::string sqls[] = {"", "UPDATE constructions SET sort_key = -id WHERE id = ?1",
                                     "UPDATE manual_lines SET sort_key = -id WHERE id = ?1"};
  return run_cached(conn, sqls[static_cast<int>(kind)],
                    [&](store::Statement &s) { s.bind(1, id); });
}

// An absent state means the row did not exist (before) or no longer exists (after), so the row is
// deleted; otherwise the variant's alternative picks the writer.
Result<void> write_state(store::Connection &conn, const RowChange &change,
                         const std::optional<RowState> &state) {
  if (!state)
    return delete_row(conn, change.kind, change.id);
  return std::visit(
      [&](const auto &row) -> Result<void> {
        using T = std::decay_t<decltype(row)>;
        if constexpr (std::is_same_v<T, ProjectRow>)
          return projects::write_project_row(conn, row);
        else if constexpr (std::is_same_v<T, Construction>)
          return write_construction(conn, row);
        else
          return write_manual_line(conn, row);
      },
      *state);
}

} // namespace

// Relies on RowState listing its alternatives in RowKind's order: ProjectRow 0, Construction 1,
// ManualLine 2.
RowKind row_kind_of(const RowState &state) { return static_cast<RowKind>(state.index()); }

// Each take reads the next column, so the takes must follow construction_columns. The error is
// checked once after all of them; a mistyped value, such as text in sort_key, comes back as that
// error.
std::expected<Construction, AppError> read_construction_row(const store::Statement &row) {
  Construction c;
  store::RowReader r(row);
  r.take(c.id);
  r.take(c.project_id);
  r.take(c.sort_key);
  r.take(c.position_code);
  r.take(c.kind);
  r.take(c.quantity);
  r.take(c.system_id);
  r.take(c.typology_id);
  r.take(c.inputs);
  r.take(c.handing);
  r.take(c.colour);
  r.take(c.glazing);
  r.take(c.notes);
  r.take(c.glass_item_id);
  r.take(c.price_override_centimes);
  r.take(c.updated_at);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return c;
}

std::expected<std::vector<Construction>, AppError>
load_project_constructions(store::Connection &conn, std::int64_t project_id) {
  static const std::string sql = fmt::format(
      "SELECT {} FROM constructions WHERE project_id = ?1 ORDER BY sort_key", construction_columns);
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  return collect<Construction>(**stmt, read_construction_row);
}

// GROUP BY only sees existing constructions, so a project with none has no entry rather than a
// zero.
std::expected<projects::ConstructionCounts, AppError>
count_project_constructions(store::Connection &conn) {
  auto stmt = conn.cached("SELECT project_id, COUNT(*) FROM constructions GROUP BY project_id");
  TOBREK_TRY(stmt);
  projects::ConstructionCounts counts;
  while (true) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return counts;
    counts.emplace((*stmt)->column_int(0), static_cast<std::uint64_t>((*stmt)->column_int(1)));
  }
}

std::expected<std::vector<std::string>, AppError> load_project_system_ids(store::Connection &conn,
                                                                          std::int64_t project_id) {
  auto stmt = conn.cached("SELECT DISTINCT system_id FROM constructions WHERE project_id = ?1 "
                          "AND kind = 'catalogue' ORDER BY system_id");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  return collect<std::string>(**stmt, [](const store::Statement &row) { return row.read_text(0); });
}

// The return after the switch covers a kind value outside the three enumerators.
std::expected<std::optional<RowState>, AppError> load_construction(store::Connection &conn,
                                                                   RowKind kind, std::int64_t id) {
  switch (kind) {
  case RowKind::project: {
    auto project = projects::load_project(conn, id);
    TOBREK_TRY(project);
    if (!*project)
      return std::nullopt;
    return std::optional<RowState>(RowState(std::move(**project)));
  }
  case RowKind::construction:
    return load_one<Construction>(conn, select_construction_by_id(), id, read_construction_row);
  case RowKind::manual_line:
    return load_one<ManualLine>(conn, select_manual_line_by_id(), id, map_manual_line_row);
  }
  return std::nullopt;
}

std::expected<std::vector<ManualLine>, AppError> load_manual_lines(store::Connection &conn,
                                                                   std::int64_t construction_id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM manual_lines WHERE construction_id = ?1 ORDER BY sort_key",
                  manual_line_columns);
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, construction_id);
  return collect<ManualLine>(**stmt, map_manual_line_row);
}

// Any non-string element empties the whole list rather than keeping the strings before it:
// ["6500mm", 1] gives {}. A parse failure or a non-array value also gives {}.
std::vector<std::string> parse_bar_lengths(const std::optional<std::string> &stored) {
  std::vector<std::string> out;
  if (!stored)
    return out;
  auto value = core::json::parse_json(*stored);
  if (!value)
    return out;
  const auto *array = value->as_array();
  if (array == nullptr)
    return out;
  for (const auto &element : *array) {
    const auto *text = element.as_string();
    if (text == nullptr)
      return {};
    out.push_back(*text);
  }
  return out;
}

// An id already in the map is skipped, so {5, 9, 5} looks up 5 and 9 once each; with no row for 9
// the result holds only 5. Entries are keyed by the stored row's id.
std::expected<LineItems, AppError> load_line_items(store::Connection &conn,
                                                   std::span<const std::int64_t> ids) {
  LineItems out;
  for (std::int64_t id : ids) {
    if (out.contains(id))
      continue;
    auto found = pricing::find_item(conn, id);
    TOBREK_TRY(found);
    if (!*found)
      continue;
    auto &row = **found;
    out.emplace(row.id, LineItem{row.id, row.kind, std::move(row.code), std::move(row.name),
                                 parse_bar_lengths(row.bar_lengths), std::move(row.supplier)});
  }
  return out;
}

// The single id is passed as a one-element span over the parameter.
std::expected<LineItems, AppError> check_edit_items(store::Connection &conn, std::int64_t id) {
  return load_line_items(conn, std::span<const std::int64_t>(&id, 1));
}

// sqlite_sequence holds the highest id an AUTOINCREMENT table has ever used, not the current
// maximum, so deleted ids are not handed out again. A table that never held a row has no entry
// there, and 0 + 1 gives 1.
std::expected<std::int64_t, AppError> next_construction_id(store::Connection &conn) {
  return next_id(conn, "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                       "'constructions'), 0) + 1");
}

std::expected<std::int64_t, AppError> next_manual_line_id(store::Connection &conn) {
  return next_id(conn, "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                       "'manual_lines'), 0) + 1");
}

// Parking everything comes first because a row's new key may still be held by a later row in the
// list until that row is written. Undo walks backwards so the rows come back in the reverse of the
// order the edit removed them: a delete that lists lines before their construction is undone
// construction first.
std::expected<void, AppError> save_constructions(store::Connection &conn,
                                                 std::span<const RowChange> changes, bool reverse) {
  for (const auto &change : changes) {
    if (change.kind == RowKind::project)
      continue;
    TOBREK_TRY(park(conn, change.kind, change.id));
  }
  auto write = [&](const RowChange &change) {
    return write_state(conn, change, reverse ? change.before : change.after);
  };
  if (reverse) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
      TOBREK_TRY(write(*it));
  } else {
    for (const auto &change : changes)
      TOBREK_TRY(write(change));
  }
  return {};
}

} // namespace tobrek::app::lines
