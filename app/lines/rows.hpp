// The rows of a project's lines as they are stored: construction rows, the
// typed-in lines of manual constructions, the articles those lines name, and
// the row changes that edits produce, the history keeps and the writer
// replays forwards (edit, redo) or backwards (undo). Every operation runs
// inside the caller's transaction on the workspace connection.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lines/records.hpp"
#include "projects/project_rows.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::lines {

using projects::ProjectRow;
using store::AppError;

struct Construction {
  std::int64_t id = 0;
  std::int64_t project_id = 0;
  std::int64_t sort_key = 0;
  std::string position_code;
  ConstructionKind kind = ConstructionKind::catalogue;
  std::int64_t quantity = 1;
  std::string system_id;
  std::optional<std::string> typology_id;
  std::string inputs = "{}"; // JSON object text: input name -> authored text
  std::optional<std::string> handing;
  std::optional<std::string> colour;
  std::optional<std::string> glazing;
  std::optional<std::string> notes;
  std::optional<std::int64_t> glass_item_id;
  std::optional<std::int64_t> price_override_centimes;
  std::optional<std::string> updated_at;
  bool operator==(const Construction &) const = default;
};

inline bool construction_rows_equal(const Construction &a, const Construction &b) { return a == b; }

struct ManualLine {
  std::int64_t id = 0;
  std::int64_t construction_id = 0;
  std::int64_t sort_key = 0;
  ManualLineKind kind = ManualLineKind::piece;
  std::optional<std::int64_t> item_id;
  std::optional<std::string> label;
  std::int64_t quantity = 1; // thousandths of the unit for kind "other"
  std::optional<std::string> length;
  std::optional<std::string> start_angle;
  std::optional<std::string> end_angle;
  std::optional<std::string> convention;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::string updated_at;
  bool operator==(const ManualLine &) const = default;
};

inline bool manual_lines_equal(const ManualLine &a, const ManualLine &b) { return a == b; }

enum class RowKind : std::uint8_t { project, construction, manual_line };

// The full stored state of one row; the alternative follows RowKind.
using RowState = std::variant<ProjectRow, Construction, ManualLine>;

RowKind row_kind_of(const RowState &state);

struct RowChange {
  std::optional<RowState> before; // absent: the row did not exist
  std::optional<RowState> after;  // absent: the row no longer exists
  std::int64_t id = 0;
  RowKind kind = RowKind::construction;
  bool operator==(const RowChange &) const = default;
};

// An article as manual lines and edits need it.
struct LineItem {
  std::int64_t id = 0;
  pricing::ItemKind kind = pricing::ItemKind::profile;
  std::string code;
  std::string name;
  std::vector<std::string> bar_lengths; // stored order; empty when unreadable
  std::string supplier;
  bool operator==(const LineItem &) const = default;
};

using LineItems = std::map<std::int64_t, LineItem>;

inline constexpr std::string_view construction_columns =
    "id, project_id, sort_key, position_code, kind, quantity, system_id, typology_id, inputs, "
    "handing, colour, glazing, notes, glass_item_id, price_override_centimes, updated_at";
inline constexpr std::string_view manual_line_columns =
    "id, construction_id, sort_key, kind, item_id, label, quantity, length, start_angle, "
    "end_angle, convention, width, height, updated_at";

// One row of `construction_columns`; a column of the wrong type fails.
std::expected<Construction, AppError> read_construction_row(const store::Statement &row);

// Every construction of the project in ascending sort key.
std::expected<std::vector<Construction>, AppError>
load_project_constructions(store::Connection &conn, std::int64_t project_id);

// The number of constructions of each project that has any.
std::expected<projects::ConstructionCounts, AppError>
count_project_constructions(store::Connection &conn);

// The systems the project's catalogue constructions use, each once, in
// ascending byte order.
std::expected<std::vector<std::string>, AppError> load_project_system_ids(store::Connection &conn,
                                                                          std::int64_t project_id);

// The current state of one row, or nothing when no row has that id.
std::expected<std::optional<RowState>, AppError> load_construction(store::Connection &conn,
                                                                   RowKind kind, std::int64_t id);

std::expected<std::vector<ManualLine>, AppError> load_manual_lines(store::Connection &conn,
                                                                   std::int64_t construction_id);

// The articles with these ids; ids without a row are left out.
std::expected<LineItems, AppError> load_line_items(store::Connection &conn,
                                                   std::span<const std::int64_t> ids);
std::expected<LineItems, AppError> check_edit_items(store::Connection &conn, std::int64_t id);

// The stored JSON array of bar length texts; NULL, or anything but an array
// of strings, is the empty list.
std::vector<std::string> parse_bar_lengths(const std::optional<std::string> &stored);

// The next id that automatic assignment would give: the table's counter plus
// one, 1 for a table that never held a row. Read inside the edit's transaction.
std::expected<std::int64_t, AppError> next_construction_id(store::Connection &conn);
std::expected<std::int64_t, AppError> next_manual_line_id(store::Connection &conn);

// Writes the after states first to last (reverse false) or the before
// states last to first (reverse true). Rows are parked on negative sort keys
// first, so any permutation of keys can be written under the unique indexes.
// The first failing statement ends the write; the caller rolls back.
std::expected<void, AppError> save_constructions(store::Connection &conn,
                                                 std::span<const RowChange> changes, bool reverse);

} // namespace tobrek::app::lines
