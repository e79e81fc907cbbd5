/*
 * Decides each edit to a manual construction's lines in memory, and builds the screen's view of
 * those lines. apply_manual_line_op checks the target construction and dispatches to add, update,
 * delete or move. Each of these returns an EditOutcome of before/after RowChanges without touching
 * the database, reading ctx.lines as the construction's lines in sort order with sort keys as
 * 0-based positions. validate_manual_line applies and checks typed fields for adding and updating.
 * list_manual_lines reads a construction, its lines and their articles from the database, and
 * build_manual_line_views turns them into views with per-line issues.
 */
#include "lines/manual_lines.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "lines/manual_results.hpp"
#include "numbers/quantity.hpp"
#include "pricing/length_entry.hpp"
#include "records/entry_value.hpp"
#include "store/try.hpp"

namespace tobrek::app::lines {

namespace {

namespace num = core::numbers;
using store::AppError;
using store::ErrorCode;

inline constexpr std::size_t max_label_characters = 120;

// Scans linearly by id, and the index found serves as the line's position; a missing id yields a
// not-found error carrying that id.
std::expected<std::size_t, AppError> position_of(std::span<const ManualLine> lines,
                                                 std::int64_t id) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].id == id)
      return i;
  return std::unexpected(store::not_found_error(id));
}

// A missing before means an insert and a missing after means a delete, so at least one of them
// must be present to supply the id.
RowChange line_change(std::optional<ManualLine> before, std::optional<ManualLine> after) {
  const std::int64_t id = before ? before->id : after->id;
  RowChange change{std::nullopt, std::nullopt, id, RowKind::manual_line};
  if (before)
    change.before = RowState(std::move(*before));
  if (after)
    change.after = RowState(std::move(*after));
  return change;
}

// The names each kind accepts besides "quantity" and "label".
bool kind_accepts(ManualLineKind kind, std::string_view name) {
  switch (kind) {
  case ManualLineKind::piece:
    return name == "item_id" || name == "length" || name == "start_angle" || name == "end_angle" ||
           name == "convention";
  case ManualLineKind::glass:
    return name == "item_id" || name == "width" || name == "height";
  case ManualLineKind::accessory:
    return name == "item_id";
  case ManualLineKind::other:
    break;
  }
  return false;
}

// An absent angle counts as square, as does any entry whose parsed value is exactly 90, so "90.0"
// and "90" both qualify; unparsable text does not.
bool is_square(const std::optional<std::string> &angle) {
  if (!angle)
    return true;
  auto value = num::parse_value(*angle);
  return value && value->value == num::Rational(90);
}

std::expected<EditOutcome, AppError> add_line(const EditContext &ctx, std::int64_t construction,
                                              const AddLine &op) {
  // The kind is checked before the line limit, so a bad kind is reported even on a full
  // construction.
  const auto kind = core::enum_from_name<ManualLineKind>(op.kind);
  if (!kind)
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "kind"));
  const std::span<const ManualLine> lines = ctx.lines;
  // The error's value is the count after the add, e.g. 501 for 500 existing lines against a limit
  // of 500.
  if (lines.size() >= max_manual_lines)
    return std::unexpected(
        AppError{store::IssueError{std::string(store::error_code_str(ErrorCode::E_JOB_TOO_LARGE)),
                                   {{"what", "lines"},
                                    {"value", std::to_string(lines.size() + 1)},
                                    {"limit", std::to_string(max_manual_lines)}}}});
  // Without op.after the line goes at the end; with it, the line goes right after that line, e.g.
  // after the line at index 0 gives position 1.
  std::size_t position = lines.size();
  if (op.after) {
    auto found = position_of(lines, *op.after);
    TOBREK_TRY(found);
    position = *found + 1;
  }
  ManualLine line;
  line.id = ctx.next_manual_line_id;
  line.construction_id = construction;
  line.sort_key = static_cast<std::int64_t>(position);
  line.kind = *kind;
  // Quantities of kind other are kept in thousandths, so 1000 is one unit; the other kinds count
  // whole pieces.
  line.quantity = *kind == ManualLineKind::other ? 1000 : 1;
  line.updated_at = ctx.now;
  // Fields are validated on the fresh line, so one bad field rejects the whole add before any
  // renumbering is produced.
  auto checked = validate_manual_line(std::move(line), op.fields);
  TOBREK_TRY(checked);
  EditOutcome out{{}, "add_line", std::nullopt};
  // Every line from the insert position on moves down one sort key; with three lines and position
  // 1, keys 1 and 2 become 2 and 3, and the new line takes 1.
  for (const ManualLine &later : lines.subspan(position)) {
    ManualLine moved = later;
    moved.sort_key += 1;
    moved.updated_at = ctx.now;
    out.changes.push_back(line_change(later, moved));
  }
  out.changes.push_back(line_change(std::nullopt, std::move(*checked)));
  return out;
}

std::expected<EditOutcome, AppError> update_line(const EditContext &ctx, const UpdateLine &op) {
  auto found = position_of(ctx.lines, op.id);
  TOBREK_TRY(found);
  const ManualLine &stored = ctx.lines[*found];
  // Validation starts from the stored line, so fields that are not named keep their stored values.
  auto checked = validate_manual_line(stored, op.fields);
  TOBREK_TRY(checked);
  EditOutcome out{{}, "update_line", std::nullopt};
  // The comparison runs before updated_at is stamped, so repeating the stored values gives an
  // outcome with an empty change list.
  if (!manual_lines_equal(*checked, stored)) {
    checked->updated_at = ctx.now;
    out.changes.push_back(line_change(stored, std::move(*checked)));
  }
  return out;
}

std::expected<EditOutcome, AppError> delete_line(const EditContext &ctx, const DeleteLine &op) {
  auto found = position_of(ctx.lines, op.id);
  TOBREK_TRY(found);
  EditOutcome out{{}, "delete_line", std::nullopt};
  // The deleted line is recorded as it was, then each later line moves up one key to close the
  // gap.
  out.changes.push_back(line_change(ctx.lines[*found], std::nullopt));
  for (const ManualLine &later : std::span(ctx.lines).subspan(*found + 1)) {
    ManualLine moved = later;
    moved.sort_key -= 1;
    moved.updated_at = ctx.now;
    out.changes.push_back(line_change(later, moved));
  }
  return out;
}

std::expected<EditOutcome, AppError> move_line(const EditContext &ctx, const MoveLine &op) {
  auto found = position_of(ctx.lines, op.id);
  TOBREK_TRY(found);
  // op.to is a 0-based index into the final order, so it must be below the number of lines.
  if (op.to >= ctx.lines.size())
    return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "to"));
  // Pointers into ctx.lines stand for the new order, so a line is copied only when its key
  // actually changes.
  std::vector<const ManualLine *> order;
  for (const ManualLine &line : ctx.lines)
    order.push_back(&line);
  const ManualLine *moving = order[*found];
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(*found));
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(op.to), moving);
  EditOutcome out{{}, "move_line", std::nullopt};
  // Only lines whose key differs from their new index are emitted; moving the last of ids 10, 11,
  // 12 to 0 changes all three, while moving id 10 to 1 changes only 10 and 11.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i]->sort_key == static_cast<std::int64_t>(i))
      continue;
    ManualLine moved = *order[i];
    moved.sort_key = static_cast<std::int64_t>(i);
    moved.updated_at = ctx.now;
    out.changes.push_back(line_change(*order[i], moved));
  }
  return out;
}

// Pairs the stored text with its parsed value for display; no stored text means no view.
std::optional<InputView> input_view(const std::optional<std::string> &stored) {
  if (!stored)
    return std::nullopt;
  return InputView{*stored, records::parse_entry_value(*stored)};
}

} // namespace

std::expected<ManualLine, AppError> validate_manual_line(ManualLine line,
                                                         const EditFields &fields) {
  // Fields are applied one by one in the container's order, and the first failure is returned, so
  // with both a bad convention and a bad quantity the convention error wins.
  for (const auto &[name, value] : fields) {
    const std::string_view trimmed = trimmed_field(value);
    if (name == "quantity") {
      // A cleared quantity is refused, so a line never ends up without a quantity.
      if (!value)
        return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
      auto quantity = parse_quantity_entry(*value);
      if (!quantity)
        return std::unexpected(store::field_error(quantity.error(), name));
      // For kind other the entered number is scaled to thousandths, e.g. 3 becomes 3000.
      line.quantity = line.kind == ManualLineKind::other ? *quantity * 1000 : *quantity;
    } else if (name == "label") {
      // The limit is counted with count_scalars on the trimmed text rather than in bytes, and an
      // all-blank label is stored as absent.
      if (core::count_scalars(trimmed) > max_label_characters)
        return std::unexpected(store::field_error(ErrorCode::E_TEXT_TOO_LONG, name));
      line.label = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    } else if (!kind_accepts(line.kind, name)) {
      return std::unexpected(store::field_error(ErrorCode::E_UNKNOWN_FIELD, name));
    } else if (name == "item_id") {
      if (trimmed.empty()) {
        line.item_id.reset();
      } else if (auto id = parse_signed_integer(trimmed)) {
        line.item_id = *id;
      } else {
        return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
      }
    } else if (name == "length" || name == "width" || name == "height") {
      std::optional<std::string> stored;
      if (!trimmed.empty()) {
        // What is stored is the entry returned by parse_length_entry, not the typed text; a blank
        // entry clears the field.
        auto entry = pricing::parse_length_entry(trimmed);
        if (!entry)
          return std::unexpected(store::entry_error(entry.error(), name));
        stored = std::move(*entry);
      }
      (name == "length" ? line.length : name == "width" ? line.width : line.height) = stored;
    } else if (name == "start_angle" || name == "end_angle") {
      std::optional<std::string> stored;
      if (!trimmed.empty()) {
        // Angles are only checked to parse and are kept as the trimmed text, so " 45 " is stored
        // as "45".
        if (!num::parse_value(trimmed))
          return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
        stored = std::string(trimmed);
      }
      (name == "start_angle" ? line.start_angle : line.end_angle) = stored;
    } else { // convention
      // A set convention must pass angled_convention, and a blank one clears it.
      if (trimmed.empty())
        line.convention.reset();
      else if (angled_convention(trimmed))
        line.convention = std::string(trimmed);
      else
        return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
    }
  }
  // Once all fields are applied, a convention is dropped when both ends are square, even if the
  // same edit just set it.
  if (is_square(line.start_angle) && is_square(line.end_angle))
    line.convention.reset();
  return line;
}

std::expected<EditOutcome, AppError> apply_manual_line_op(const EditContext &ctx,
                                                          std::span<const Construction> rows,
                                                          std::int64_t construction_id,
                                                          const LineOp &op) {
  // The construction must be found in rows and be manual before any line operation runs.
  auto row = std::find_if(rows.begin(), rows.end(),
                          [&](const Construction &c) { return c.id == construction_id; });
  if (row == rows.end())
    return std::unexpected(store::not_found_error(construction_id));
  if (row->kind != ConstructionKind::manual)
    return std::unexpected(store::coded_error(ErrorCode::E_NOT_MANUAL));
  if (const auto *add = std::get_if<AddLine>(&op))
    return add_line(ctx, construction_id, *add);
  if (const auto *update = std::get_if<UpdateLine>(&op))
    return update_line(ctx, *update);
  if (const auto *remove = std::get_if<DeleteLine>(&op))
    return delete_line(ctx, *remove);
  // MoveLine is the alternative left after the three checks above.
  return move_line(ctx, std::get<MoveLine>(op));
}

std::vector<ManualLineView> build_manual_line_views(const Construction &construction,
                                                    std::span<const ManualLine> lines,
                                                    const LineItems &articles) {
  std::vector<ManualLineView> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ManualLine &line = lines[i];
    ManualLineView view;
    view.id = line.id;
    view.sort_key = line.sort_key;
    view.kind = line.kind;
    // An article id that is not among the loaded items leaves the view without an item rather than
    // failing.
    if (line.item_id)
      if (auto it = articles.find(*line.item_id); it != articles.end())
        view.item = ItemRef{it->second.id, it->second.kind, it->second.code, it->second.name};
    view.label = line.label;
    // Quantities of kind other are shown from thousandths, e.g. 2500 as 2.5.
    view.quantity = line.kind == ManualLineKind::other ? thousandths_text(line.quantity)
                                                       : std::to_string(line.quantity);
    view.length = input_view(line.length);
    view.start_angle = line.start_angle;
    view.end_angle = line.end_angle;
    view.convention = line.convention;
    view.width = input_view(line.width);
    view.height = input_view(line.height);
    // The line goes through manual_lines_to_pieces with its 1-based number, so any problem becomes
    // an issue on that line while the view is still listed.
    if (auto entry = manual_lines_to_pieces(construction, i + 1, line, articles); !entry)
      view.issues.push_back(entry.error().issue);
    out.push_back(std::move(view));
  }
  return out;
}

std::expected<std::vector<ManualLineView>, AppError>
list_manual_lines(store::Connection &conn, std::int64_t construction_id) {
  // A missing construction is reported as not found, and a non-manual one is refused before any
  // lines are read.
  auto row = load_construction(conn, RowKind::construction, construction_id);
  TOBREK_TRY(row);
  if (!*row)
    return std::unexpected(store::not_found_error(construction_id));
  const auto &construction = std::get<Construction>(**row);
  if (construction.kind != ConstructionKind::manual)
    return std::unexpected(store::coded_error(ErrorCode::E_NOT_MANUAL));
  auto lines = load_manual_lines(conn, construction_id);
  TOBREK_TRY(lines);
  // Article ids are sorted and deduplicated so that each item is loaded once.
  std::vector<std::int64_t> ids;
  for (const ManualLine &line : *lines)
    if (line.item_id)
      ids.push_back(*line.item_id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto articles = load_line_items(conn, ids);
  TOBREK_TRY(articles);
  return build_manual_line_views(construction, *lines, *articles);
}

} // namespace tobrek::app::lines
