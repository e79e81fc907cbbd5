// The argument records shared by several commands, read by the rules of
// records/args.hpp: each either refuses or ignores keys it does not define,
// as its reader says; optional members take the defaults written here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/system.hpp"
#include "numbers/rational.hpp"
#include "records/answer.hpp"
#include "records/args.hpp"
#include "store/lang.hpp"
#include "json/value.hpp"

namespace tobrek::app::records {

using core::catalog::OutputKind;
using core::numbers::RoundingMode;

// One workshop rounding rule; also what the rounding answer lists. Unknown
// keys are ignored.
struct RoundingSetting {
  OutputKind output_kind = OutputKind::cut_length;
  RoundingMode mode = RoundingMode::half_even;
  std::string increment; // as typed, checked by the handler
  bool operator==(const RoundingSetting &) const = default;
};
Status read_rounding_setting(Reader &r, RoundingSetting &out);
Status read_rounding_settings(Reader &r, std::vector<RoundingSetting> &out);
template <class W> void write_json(W &w, const RoundingSetting &setting);

// An article created on the spot. Unknown keys are refused.
struct QuickAdd {
  std::string kind;
  std::string code;
  std::string name;
  std::string supplier;
  std::optional<std::string> unit;
  std::optional<std::string> price; // net price as typed
  std::vector<std::string> bar_lengths;
  store::Lang lang = store::Lang::fr;
  bool operator==(const QuickAdd &) const = default;
};
Status read_quick_add(Reader &r, QuickAdd &out);

// The role of one column of a supplier price list, tagged by "role". The
// four plain roles ignore other keys; "price" refuses all but "finishId".
struct ColumnRole {
  enum class Role : std::uint8_t { ignore, code, name, unit, price };
  Role role = Role::ignore;
  std::optional<std::int64_t> finish_id; // price: none applies to all finishes
  bool operator==(const ColumnRole &) const = default;
};
TOBREK_ENUM_NAMES(ColumnRole::Role, "ignore", "code", "name", "unit", "price")
Status read_column_role(Reader &r, ColumnRole &out);

// How the columns of a supplier price list are read. Unknown keys are
// refused.
struct Mapping {
  enum class Decimal : std::uint8_t { comma, dot };
  enum class NewCodes : std::uint8_t { create, skip };
  std::string supplier;
  std::uint64_t sheet = 0;
  std::uint64_t first_row = 1;
  std::vector<ColumnRole> columns;
  Decimal decimal = Decimal::comma;
  bool round_half_up = false;
  NewCodes new_codes = NewCodes::skip;
  std::string new_kind = "profile";
  std::string default_unit = "piece";
  bool operator==(const Mapping &) const = default;
};
TOBREK_ENUM_NAMES(Mapping::Decimal, "comma", "dot")
TOBREK_ENUM_NAMES(Mapping::NewCodes, "create", "skip")
Status read_mapping(Reader &r, Mapping &out);

// Where a price list comes from, tagged by "kind": the file picked before
// (other keys ignored), or pasted cells (only "text").
struct ImportSource {
  enum class Kind : std::uint8_t { file, paste };
  Kind kind = Kind::file;
  std::string text; // the pasted cells
  bool operator==(const ImportSource &) const = default;
};
TOBREK_ENUM_NAMES(ImportSource::Kind, "file", "paste")
Status read_import_source(Reader &r, ImportSource &out);

// One expected output of a test case. Unknown keys are refused; also read
// as the array of its values in declared order, the ends left out or not.
struct Expected {
  std::string role;
  OutputKind kind = OutputKind::cut_length;
  std::optional<core::catalog::GlassPosition> position;
  std::string value;
  std::optional<std::array<std::string, 2>> ends; // start, then end
  bool operator==(const Expected &) const = default;
};
Status read_expected(Reader &r, Expected &out);
// {role, kind, position, value, ends}: "position" null when absent, "ends"
// only when present. Also the form the test bench stores.
template <class W> void write_json(W &w, const Expected &e);

// A worked example of a typology for the test bench. Unknown keys are
// refused; also read as the array of its seven values in declared order.
struct TestCaseInput {
  std::string typology;
  std::string name;
  std::map<std::string, std::string> inputs;
  std::vector<Expected> expected;
  std::string source_document;
  std::string source_page;
  std::optional<std::string> note;
  bool operator==(const TestCaseInput &) const = default;
};
Status read_test_case_input(Reader &r, TestCaseInput &out);

// One edit of a catalogue draft, tagged by "op"; every member is required
// and other keys are ignored. `value` may be any JSON value, null included.
namespace draft_op {
struct Set {
  std::string pointer;
  core::json::Value value;
  bool operator==(const Set &) const = default;
};
struct Insert {
  std::string pointer;
  std::uint64_t index = 0;
  core::json::Value value;
  bool operator==(const Insert &) const = default;
};
struct Remove {
  std::string pointer;
  std::uint64_t index = 0;
  bool operator==(const Remove &) const = default;
};
struct Move {
  std::string pointer;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool operator==(const Move &) const = default;
};
struct CiteFictional {
  std::uint64_t document_index = 0;
  bool operator==(const CiteFictional &) const = default;
};
} // namespace draft_op
using DraftOp = std::variant<draft_op::Set, draft_op::Insert, draft_op::Remove, draft_op::Move,
                             draft_op::CiteFictional>;
// Each alternative of DraftOp by its "op" tag, in the same order.
enum class DraftOpKind : std::uint8_t { set, insert, remove, move, cite_fictional };
TOBREK_ENUM_NAMES(DraftOpKind, "set", "insert", "remove", "move", "cite_fictional")
static_assert(core::enum_names<DraftOpKind>().size() == std::variant_size_v<DraftOp>);
Status read_draft_op(Reader &r, DraftOp &out);

} // namespace tobrek::app::records
