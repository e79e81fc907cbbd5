// The row operations of a project edit, decided in memory: each gives the row
// changes to write, the history label and where the cursor goes. Nothing here
// reads or writes the database; the edit transaction does both.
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

#include "catalog/system.hpp"
#include "catalogue/loaded_system.hpp"
#include "lines/edit_op.hpp"
#include "lines/history.hpp"
#include "lines/rows.hpp"

namespace tobrek::app::lines {

using RowEditOp = std::variant<InsertAfter, InsertManual, Duplicate, Delete, SetSize>;

// What the edit transaction hands the operation.
struct EditContext {
  std::map<std::string, catalogue::LoadedSystem> systems; // those the operation needs
  std::string default_system_id;
  std::string now;               // the edit's time stamp
  std::vector<ManualLine> lines; // of the construction the operation names
  std::int64_t next_construction_id = 1;
  std::int64_t next_manual_line_id = 1;
};

struct EditOutcome {
  std::vector<RowChange> changes; // empty: nothing changed
  std::string label;
  std::optional<Focus> focus;
};

// A name -> text map ordered by name; unreadable stored inputs count as empty.
using InputsMap = std::map<std::string, std::string>;

// The whole effect of one edit operation: the changes in the order they are
// written forwards, closed by the project header change when there are any.
std::expected<EditOutcome, store::AppError> apply_edit_op(const EditContext &ctx,
                                                          const ProjectRow &project,
                                                          std::span<const Construction> rows,
                                                          const EditOp &op);

// The row operations alone, closed likewise.
std::expected<EditOutcome, store::AppError> apply_row_edit_op(const EditContext &ctx,
                                                              const ProjectRow &project,
                                                              std::span<const Construction> rows,
                                                              const RowEditOp &op);

// The code of a new row after `code`: its trailing digits plus one, kept at
// their width (A9 -> A10, P007 -> P008); "P" and count + 1 without digits, on
// overflow, or beyond 32 characters.
std::string next_position_code(std::string_view code, std::size_t row_count);

// One change per row moving its sort key by `step`; updated_at stays.
std::vector<RowChange> renumber_after_insert(std::span<const Construction> rows, std::int64_t step);

// A whole number 1 to 1000: E_ENTRY_INVALID or E_QUANTITY_RANGE, the caller
// adds the field.
std::expected<std::int64_t, store::ErrorCode> parse_quantity_entry(std::string_view text);

// A field's text trimmed of white space; empty for a null.
std::string_view trimmed_field(const std::optional<std::string> &value);

// An optional "+" or "-" and decimal digits within the signed 64-bit range.
std::optional<std::int64_t> parse_signed_integer(std::string_view text);

std::expected<catalogue::LoadedSystem, store::AppError> find_loaded_system(const EditContext &ctx,
                                                                           std::string_view id);

// The dimension of a row's input: "W" and "H" on a manual row; on a catalogue
// row the declared input of its typology (E_SYSTEM_NOT_PUBLISHED,
// E_NO_TYPOLOGY, E_UNKNOWN_REFERENCE {name}).
std::expected<core::catalog::InputDim, store::AppError>
typology_input_kind(const EditContext &ctx, const Construction &row, std::string_view name);

// Adds min of every input whose bounds read equal and that the map lacks.
void fill_fixed_inputs(const std::vector<core::catalog::Input> &inputs, InputsMap &map);
// Keeps only "W" and "H".
void keep_size_inputs(InputsMap &map);
InputsMap read_inputs_map(const std::string &inputs);
std::string inputs_to_json(const InputsMap &map);

} // namespace tobrek::app::lines
