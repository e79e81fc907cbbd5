// The edit operation the workspace screen sends with ws_edit: one of ten
// variants, written as an object with exactly one member named after the
// variant, e.g. {"SetSize": {"id": 4, "text": "1200x1400"}}, and its reader.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/enum_names.hpp"
#include "records/args.hpp"

namespace tobrek::app::lines {

// Field name -> text, or none for a JSON null; names in ascending byte
// order, the order in which the operations apply them.
using EditFields = std::map<std::string, std::optional<std::string>>;

struct InsertAfter {
  std::optional<std::int64_t> after;
  bool operator==(const InsertAfter &) const = default;
};
struct UpdateFields {
  std::int64_t id = 0;
  EditFields fields;
  bool operator==(const UpdateFields &) const = default;
};
struct SetSize {
  std::int64_t id = 0;
  std::string text;
  bool operator==(const SetSize &) const = default;
};
struct Duplicate {
  std::int64_t id = 0;
  bool operator==(const Duplicate &) const = default;
};
struct Delete {
  std::int64_t id = 0;
  bool operator==(const Delete &) const = default;
};
struct InsertManual {
  std::optional<std::int64_t> after;
  bool operator==(const InsertManual &) const = default;
};
struct AddLine {
  std::int64_t construction = 0;
  std::optional<std::int64_t> after;
  std::string kind;
  EditFields fields;
  bool operator==(const AddLine &) const = default;
};
struct UpdateLine {
  std::int64_t construction = 0;
  std::int64_t id = 0;
  EditFields fields;
  bool operator==(const UpdateLine &) const = default;
};
struct DeleteLine {
  std::int64_t construction = 0;
  std::int64_t id = 0;
  bool operator==(const DeleteLine &) const = default;
};
struct MoveLine {
  std::int64_t construction = 0;
  std::int64_t id = 0;
  std::uint64_t to = 0;
  bool operator==(const MoveLine &) const = default;
};

// In the declared order of the variants.
using EditOp = std::variant<InsertAfter, UpdateFields, SetSize, Duplicate, Delete, InsertManual,
                            AddLine, UpdateLine, DeleteLine, MoveLine>;
// Each alternative of EditOp by its name, in the same order.
enum class EditOpKind : std::uint8_t {
  insert_after,
  update_fields,
  set_size,
  duplicate,
  remove,
  insert_manual,
  add_line,
  update_line,
  delete_line,
  move_line
};
TOBREK_ENUM_NAMES(EditOpKind, "InsertAfter", "UpdateFields", "SetSize", "Duplicate", "Delete",
                  "InsertManual", "AddLine", "UpdateLine", "DeleteLine", "MoveLine")
static_assert(core::enum_names<EditOpKind>().size() == std::variant_size_v<EditOp>);

// The operations on the lines of one manual construction.
using LineOp = std::variant<AddLine, UpdateLine, DeleteLine, MoveLine>;

// Members a variant does not have are ignored; `after` may be left out.
records::Status read_edit_op(records::Reader &r, EditOp &out);
// A map of name -> text or null; a name given twice is refused.
records::Status read_edit_fields(records::Reader &r, EditFields &out);

} // namespace tobrek::app::lines
