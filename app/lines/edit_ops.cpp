/*
 * Decides each project edit in memory and returns the row changes, the history label and the new
 * focus, without touching storage. apply_edit_op sends field updates and manual-line operations to
 * their own modules and the five row operations to apply_row_edit_op, which runs one of
 * insert_row, duplicate_row, delete_row or set_size. Both entry points finish through close_edit,
 * which appends the project header change only when something changed. Every operation works on
 * `rows`, the project's constructions in list order, and takes new ids, the time stamp, the loaded
 * systems and the named construction's manual lines from EditContext.
 */
#include "lines/edit_ops.hpp"

#include <algorithm>

#include <fmt/format.h>

#include <limits>

#include "base/text.hpp"
#include "catalogue/published.hpp"
#include "lines/field_updates.hpp"
#include "lines/manual_lines.hpp"
#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"
#include "pricing/length_entry.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::app::lines {

namespace {

namespace cat = core::catalog;
using store::AppError;
using store::ErrorCode;

// Linear search by id. The index it returns is what the operations use for sort-key arithmetic and
// subspans, and an absent id becomes not_found_error(id).
std::expected<std::size_t, AppError> position_of(std::span<const Construction> rows,
                                                 std::int64_t id) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id)
      return i;
  return std::unexpected(store::not_found_error(id));
}

// A creation: no before state, the new row as the after state.
RowChange created(const Construction &row) {
  return RowChange{std::nullopt, RowState(row), row.id, RowKind::construction};
}

// Builds the digits least significant first and then reverses them, e.g. 120 gives "021" and then
// "120"; zero needs its own case because the loop would produce no digits.
std::string text_of(core::numbers::uint128 n) {
  if (n == 0)
    return "0";
  std::string digits;
  while (n > 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  }
  return std::string(digits.rbegin(), digits.rend());
}

// First typology of the loaded system whose id matches, or nullptr, which callers treat as no
// typology.
const cat::Typology *typology_in(const catalogue::LoadedSystem &system, std::string_view id) {
  for (const auto &t : system->system.typologies)
    if (t.id == id)
      return &t;
  return nullptr;
}

// Reports a missing `after` id through `failure` rather than through its return value, so the
// caller must start `failure` as a success and check it before using the outcome. The new row
// takes sort key `position`: with rows keyed 0, 1, 2 and `after` naming index 1, it gets key 2 and
// the row at index 2 moves to 3.
EditOutcome insert_row(const EditContext &ctx, const ProjectRow &project,
                       std::span<const Construction> rows, std::optional<std::int64_t> after,
                       bool manual, std::expected<std::size_t, AppError> &failure) {
  // Without `after` the row is appended at the end.
  std::size_t position = rows.size();
  if (after) {
    auto found = position_of(rows, *after);
    if (!found) {
      failure = std::unexpected(found.error());
      return {};
    }
    position = *found + 1;
  }
  // The row just above the insertion point, if any, supplies the position code to continue from
  // and the settings to copy.
  const Construction *previous = position > 0 ? &rows[position - 1] : nullptr;
  Construction row;
  row.id = ctx.next_construction_id;
  row.project_id = project.id;
  row.sort_key = static_cast<std::int64_t>(position);
  row.quantity = 1;
  row.kind = manual ? ConstructionKind::manual : ConstructionKind::catalogue;
  row.updated_at = ctx.now;
  // With no previous row the empty code falls back to "P" and the row count plus one, so the first
  // row of an empty project is P1.
  row.position_code = next_position_code(previous ? previous->position_code : "", rows.size());
  InputsMap inputs;
  if (previous) {
    row.system_id = previous->system_id;
    row.handing = previous->handing;
    row.colour = previous->colour;
    row.glazing = previous->glazing;
    // Only catalogue rows inherit the typology; a manual row gets none. Fixed inputs are filled
    // only when the system is loaded in ctx.systems and still declares that typology; otherwise
    // the inputs stay empty and are written as {}.
    if (!manual) {
      row.typology_id = previous->typology_id;
      if (row.typology_id)
        if (auto system = ctx.systems.find(row.system_id); system != ctx.systems.end())
          if (const cat::Typology *t = typology_in(system->second, *row.typology_id))
            fill_fixed_inputs(t->inputs, inputs);
    }
  } else {
    row.system_id = ctx.default_system_id;
  }
  row.inputs = inputs_to_json(inputs);
  // Changes are written in list order, so the rows below move before the new row takes their old
  // sort key.
  EditOutcome out{renumber_after_insert(rows.subspan(position), 1), "insert",
                  Focus{row.id, "positionCode"}};
  out.changes.push_back(created(row));
  return out;
}

// The copy keeps every setting of the source, including kind, typology, quantity and inputs, and
// goes directly below it with sort key source + 1 while each later row moves down one. Its code
// continues the source's, e.g. M1 gives M2.
std::expected<EditOutcome, AppError>
duplicate_row(const EditContext &ctx, std::span<const Construction> rows, std::int64_t id) {
  auto found = position_of(rows, id);
  TOBREK_TRY(found);
  const Construction &source = rows[*found];
  Construction copy = source;
  copy.id = ctx.next_construction_id;
  copy.sort_key = source.sort_key + 1;
  copy.position_code = next_position_code(source.position_code, rows.size());
  copy.updated_at = ctx.now;
  EditOutcome out{renumber_after_insert(rows.subspan(*found + 1), 1), "duplicate",
                  Focus{copy.id, "positionCode"}};
  out.changes.push_back(created(copy));
  // Each manual line in ctx.lines is copied onto the new construction with consecutive ids
  // starting at next_manual_line_id. Their sort keys are kept, so the copy's lines keep their
  // order.
  std::int64_t k = 0;
  for (const auto &line : ctx.lines) {
    ManualLine m = line;
    m.id = ctx.next_manual_line_id + k++;
    m.construction_id = copy.id;
    m.updated_at = ctx.now;
    out.changes.push_back(RowChange{std::nullopt, RowState(m), m.id, RowKind::manual_line});
  }
  return out;
}

// Lists the construction's manual lines before the construction itself, then the rows below it
// moving up by one. Written in that order, no line is left pointing at a removed construction. No
// focus is returned.
std::expected<EditOutcome, AppError>
delete_row(const EditContext &ctx, std::span<const Construction> rows, std::int64_t id) {
  auto found = position_of(rows, id);
  TOBREK_TRY(found);
  EditOutcome out{{}, "delete", std::nullopt};
  for (const auto &line : ctx.lines)
    out.changes.push_back(RowChange{RowState(line), std::nullopt, line.id, RowKind::manual_line});
  out.changes.push_back(
      RowChange{RowState(rows[*found]), std::nullopt, rows[*found].id, RowKind::construction});
  auto moved = renumber_after_insert(rows.subspan(*found + 1), -1);
  out.changes.insert(out.changes.end(), moved.begin(), moved.end());
  return out;
}

// parse_length_entry either fails with its own code, which entry_error reports against field
// `size`, or succeeds with no value. An empty result, such as the empty width of "x1400", is
// refused as E_ENTRY_INVALID; otherwise its text is stored, e.g. "1200" becomes "1200mm" in the
// tests.
std::expected<std::string, AppError> size_part(std::string_view text) {
  auto entry = pricing::parse_length_entry(text);
  if (!entry)
    return std::unexpected(store::entry_error(entry.error(), "size"));
  if (!*entry)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "size"));
  return **entry;
}

std::expected<EditOutcome, AppError>
set_size(const EditContext &ctx, std::span<const Construction> rows, const SetSize &op) {
  auto found = position_of(rows, op.id);
  TOBREK_TRY(found);
  const Construction &row = rows[*found];
  // Splits at the earliest separator found, and width is the separator's length in bytes, so the
  // two-byte UTF-8 × is skipped whole. In "1200 x 1400" the split is at 5, giving "1200 " and "
  // 1400"; "1200x1400x5" leaves "1400x5" as the height, which the length parser refuses.
  std::size_t split = std::string_view::npos, width = 0;
  for (std::string_view sep : {"x", "X", "\u00D7", "*"}) {
    std::size_t at = std::string_view(op.text).find(sep);
    if (at < split) {
      split = at;
      width = sep.size();
    }
  }
  if (split == std::string_view::npos)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "size"));
  auto w = size_part(std::string_view(op.text).substr(0, split));
  TOBREK_TRY(w);
  auto h = size_part(std::string_view(op.text).substr(split + width));
  TOBREK_TRY(h);
  // Both lengths are parsed before the typology is checked, so a row without a typology reports
  // E_NO_TYPOLOGY only for an otherwise valid size. The returned dimensions are not used: the
  // calls only refuse names the row does not accept. Any other stored inputs are kept.
  InputsMap inputs = read_inputs_map(row.inputs);
  TOBREK_TRY(typology_input_kind(ctx, row, "W"));
  inputs["W"] = *w;
  TOBREK_TRY(typology_input_kind(ctx, row, "H"));
  inputs["H"] = *h;
  Construction edited = row;
  edited.inputs = inputs_to_json(inputs);
  EditOutcome out{{}, "set_size", std::nullopt};
  // The time stamp is set after the comparison, so rewriting the stored W and H gives no change
  // and, through close_edit, no header change either.
  if (!construction_rows_equal(edited, row)) {
    edited.updated_at = ctx.now;
    out.changes.push_back(
        RowChange{RowState(row), RowState(edited), row.id, RowKind::construction});
  }
  return out;
}

// Every effective edit also rewrites the project header's updated_at.
void close_edit(const EditContext &ctx, const ProjectRow &project,
                std::expected<EditOutcome, AppError> &outcome) {
  // A failed or empty outcome is left as it is.
  if (outcome && !outcome->changes.empty()) {
    ProjectRow after = project;
    after.updated_at = ctx.now;
    outcome->changes.push_back(
        RowChange{RowState(project), RowState(after), project.id, RowKind::project});
  }
}

} // namespace

std::expected<EditOutcome, AppError> apply_row_edit_op(const EditContext &ctx,
                                                       const ProjectRow &project,
                                                       std::span<const Construction> rows,
                                                       const RowEditOp &op) {
  std::expected<EditOutcome, AppError> outcome;
  if (const auto *insert = std::get_if<InsertAfter>(&op)) {
    // Both insert branches start `failure` as a success, so TOBREK_TRY passes unless insert_row
    // stored an error in it.
    std::expected<std::size_t, AppError> failure = 0;
    outcome = insert_row(ctx, project, rows, insert->after, false, failure);
    TOBREK_TRY(failure);
  } else if (const auto *manual = std::get_if<InsertManual>(&op)) {
    std::expected<std::size_t, AppError> failure = 0;
    outcome = insert_row(ctx, project, rows, manual->after, true, failure);
    TOBREK_TRY(failure);
  } else if (const auto *duplicate = std::get_if<Duplicate>(&op)) {
    outcome = duplicate_row(ctx, rows, duplicate->id);
  } else if (const auto *remove = std::get_if<Delete>(&op)) {
    outcome = delete_row(ctx, rows, remove->id);
  } else {
    // SetSize is the only alternative left in RowEditOp.
    outcome = set_size(ctx, rows, std::get<SetSize>(op));
  }
  close_edit(ctx, project, outcome);
  return outcome;
}

// Field and manual-line operations go to their own modules together with the rows; the row
// operations are converted to RowEditOp and delegated.
std::expected<EditOutcome, AppError> apply_edit_op(const EditContext &ctx,
                                                   const ProjectRow &project,
                                                   std::span<const Construction> rows,
                                                   const EditOp &op) {
  std::expected<EditOutcome, AppError> outcome;
  if (const auto *update = std::get_if<UpdateFields>(&op)) {
    outcome = apply_update_fields(ctx, rows, update->id, update->fields);
  } else if (const auto *add = std::get_if<AddLine>(&op)) {
    outcome = apply_manual_line_op(ctx, rows, add->construction, *add);
  } else if (const auto *line = std::get_if<UpdateLine>(&op)) {
    outcome = apply_manual_line_op(ctx, rows, line->construction, *line);
  } else if (const auto *remove = std::get_if<DeleteLine>(&op)) {
    outcome = apply_manual_line_op(ctx, rows, remove->construction, *remove);
  } else if (const auto *move = std::get_if<MoveLine>(&op)) {
    outcome = apply_manual_line_op(ctx, rows, move->construction, *move);
  } else {
    // Returns directly because apply_row_edit_op has already run close_edit; closing again would
    // append a second header change.
    return apply_row_edit_op(ctx, project, rows,
                             std::visit(
                                 [](const auto &o) -> RowEditOp {
                                   using T = std::decay_t<decltype(o)>;
                                   if constexpr (std::is_constructible_v<RowEditOp, T>)
                                     return o;
                                   else
                                     return InsertAfter{}; // every other variant is handled above
                                 },
                                 op));
  }
  close_edit(ctx, project, outcome);
  return outcome;
}

// The view points into *value, so it is valid only while that string lives.
std::string_view trimmed_field(const std::optional<std::string> &value) {
  return value ? core::trim_white_space(*value) : std::string_view{};
}

// Accepts only one optional sign followed by ASCII digits, with no spaces; a lone sign or empty
// text gives nullopt.
std::optional<std::int64_t> parse_signed_integer(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty())
    return std::nullopt;
  // Accumulated as a negative number, so the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const int digit = c - '0';
    // Refuses before value * 10 - digit would go below the minimum. For "-9223372036854775808" the
    // last step has value -922337203685477580, and (lowest + 8) / 10 equals it, so the check
    // passes and value becomes exactly lowest. Without the minus sign that value cannot be negated
    // and is refused.
    if (value < (lowest + digit) / 10)
      return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest)
      return std::nullopt;
    value = -value;
  }
  return value;
}

std::string next_position_code(std::string_view code, std::size_t row_count) {
  // Used when there is no trailing digit run, when the run would overflow, or when the result is
  // too long; e.g. with 3 rows it is P4.
  const std::string fallback = fmt::format("P{}", row_count + 1);
  std::size_t start = code.size();
  // Finds the run of trailing ASCII digits; anything before it, such as "X-" in "X-5", is kept as
  // the prefix.
  while (start > 0 && code[start - 1] >= '0' && code[start - 1] <= '9')
    --start;
  std::string_view run = code.substr(start);
  if (run.empty())
    return fallback;
  core::numbers::uint128 n = 0;
  const core::numbers::uint128 max = ~static_cast<core::numbers::uint128>(0);
  for (char c : run) {
    unsigned digit = static_cast<unsigned>(c - '0');
    // Stops before n * 10 + digit would exceed the largest uint128. n == max is refused after the
    // loop because n + 1 would wrap.
    if (n > (max - digit) / 10)
      return fallback;
    n = n * 10 + digit;
  }
  if (n == max)
    return fallback;
  std::string next = text_of(n + 1);
  // Pads back to the run's width with leading zeros, so P007 gives 8, padded to 008. A result
  // longer than the run is kept, so A9 gives A10.
  if (next.size() < run.size())
    next.insert(0, run.size() - next.size(), '0');
  std::string result = std::string(code.substr(0, start)) + next;
  // The limit is counted by count_scalars, so 31 letters followed by a 9 give a 33-long code and
  // therefore the fallback.
  if (core::count_scalars(result) > 32)
    return fallback;
  return result;
}

// Called with +1 for insertions and -1 for deletion. Only sort_key changes, so updated_at stays as
// it was.
std::vector<RowChange> renumber_after_insert(std::span<const Construction> rows,
                                             std::int64_t step) {
  std::vector<RowChange> out;
  out.reserve(rows.size());
  for (const auto &row : rows) {
    Construction moved = row;
    moved.sort_key += step;
    out.push_back(RowChange{RowState(row), RowState(moved), row.id, RowKind::construction});
  }
  return out;
}

// Signs, decimal points and inner spaces all fail the digit test and give E_ENTRY_INVALID. Leading
// zeros are dropped, and all zeros read as 0, which is out of range. More than four significant
// digits are refused before std::stoll runs, so stoll never sees a value too big for it; " 007 "
// reads as 7.
std::expected<std::int64_t, ErrorCode> parse_quantity_entry(std::string_view text) {
  std::string_view t = core::trim_white_space(text);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected(ErrorCode::E_ENTRY_INVALID);
  std::size_t first = t.find_first_not_of('0');
  std::string_view digits = first == std::string_view::npos ? "0" : t.substr(first);
  if (digits.size() > 4)
    return std::unexpected(ErrorCode::E_QUANTITY_RANGE);
  std::int64_t value = std::stoll(std::string(digits));
  if (value < 1 || value > 1000)
    return std::unexpected(ErrorCode::E_QUANTITY_RANGE);
  return value;
}

// Returns a copy of the map entry; an id not loaded into ctx.systems is reported as not published.
std::expected<catalogue::LoadedSystem, AppError> find_loaded_system(const EditContext &ctx,
                                                                    std::string_view id) {
  if (auto it = ctx.systems.find(std::string(id)); it != ctx.systems.end())
    return it->second;
  return std::unexpected(catalogue::not_published_error(id));
}

// Manual rows accept exactly W and H, as lengths, without consulting a catalogue. A catalogue row
// needs its system in ctx.systems and a typology id the system still declares, else E_NO_TYPOLOGY.
// The first input with that name then gives the dimension, and any other name is
// E_UNKNOWN_REFERENCE with the name attached.
std::expected<cat::InputDim, AppError>
typology_input_kind(const EditContext &ctx, const Construction &row, std::string_view name) {
  auto unknown = [&] {
    return store::error_with_param(store::finding_error(core::DiagnosticCode::E_UNKNOWN_REFERENCE),
                                   "name", name);
  };
  if (row.kind == ConstructionKind::manual) {
    if (name == "W" || name == "H")
      return cat::InputDim::length;
    return std::unexpected(unknown());
  }
  auto system = find_loaded_system(ctx, row.system_id);
  TOBREK_TRY(system);
  const cat::Typology *t = row.typology_id ? typology_in(*system, *row.typology_id) : nullptr;
  if (t == nullptr)
    return std::unexpected(store::coded_error(ErrorCode::E_NO_TYPOLOGY));
  for (const auto &input : t->inputs)
    if (input.name == name)
      return input.dim;
  return std::unexpected(unknown());
}

// Length inputs are parsed as lengths and every other dimension as dimensionless. An input whose
// bounds fail to parse is skipped. When the bounds parse to the same value, the min text is stored
// as written, but a value already in the map wins, e.g. n with bounds 2..2 stays 3 in the tests.
void fill_fixed_inputs(const std::vector<cat::Input> &inputs, InputsMap &map) {
  namespace num = core::numbers;
  for (const auto &input : inputs) {
    num::Dim dim = input.dim == cat::InputDim::length ? num::Dim::length : num::Dim::dimensionless;
    auto min = num::parse_quantity(input.min, dim, false);
    auto max = num::parse_quantity(input.max, dim, false);
    if (min && max && min->value == max->value && !map.contains(input.name))
      map.emplace(input.name, input.min);
  }
}

void keep_size_inputs(InputsMap &map) {
  std::erase_if(map, [](const auto &entry) { return entry.first != "W" && entry.first != "H"; });
}

// Text that is not a JSON object yields an empty map, and a single non-string member also empties
// the whole map rather than dropping just that member. A name seen twice keeps its first value, as
// emplace does.
InputsMap read_inputs_map(const std::string &inputs) {
  InputsMap out;
  auto value = core::json::parse_json(inputs);
  if (!value || value->as_object() == nullptr)
    return out;
  for (const auto &[name, member] : *value->as_object()) {
    if (member.as_string() == nullptr)
      return {};
    out.emplace(name, *member.as_string());
  }
  return out;
}

// Names are written in the map's ascending order, so equal maps always give equal text; set_size
// relies on this when it compares rows.
std::string inputs_to_json(const InputsMap &map) {
  core::json::TextWriter w;
  w.begin_object();
  for (const auto &[name, text] : map)
    w.key(name).string(text);
  w.end_object();
  return w.take();
}

} // namespace tobrek::app::lines
