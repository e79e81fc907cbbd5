/*
 * Applies a set of named field edits to a copy of one construction row and reports the change, if
 * any. Kind, system and typology come first, and the typology step re-tidies inputs and handing
 * through set_typology or clear_typology. update_other then takes every other field in the map's
 * order, passing input fields to update_input. The first refused field ends the call, so the
 * stored rows are left as given, and a change of the price alone keeps the stored stamp and inputs
 * text.
 */
#include "lines/field_updates.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "pricing/length_entry.hpp"
#include "store/format.hpp"
#include "store/try.hpp"

namespace tobrek::app::lines {

namespace {

namespace cat = core::catalog;
using store::AppError;
using store::ErrorCode;

// 100'000'000'000 centimes is 1,000,000,000.00, so "1000000000.01" is E_MONEY_RANGE.
inline constexpr std::int64_t max_price_override_centimes = 100'000'000'000;

const cat::Typology *typology_of(const catalogue::LoadedSystem &system, std::string_view id) {
  for (const auto &t : system->system.typologies)
    if (t.id == id)
      return &t;
  return nullptr;
}

bool has_handed_leaf(const cat::Typology &t) {
  return t.drawing && std::any_of(t.drawing->leaves.begin(), t.drawing->leaves.end(),
                                  [](const cat::Leaf &l) { return l.hinge == cat::Hinge::handed; });
}

// Sets the typology, drops the handing unless a leaf is handed, and keeps only inputs the typology
// declares before fill_fixed_inputs adds to them. Moving sliding_2 to S2 turns {H,W} into
// {W,depth:20mm}.
void set_typology(Construction &row, InputsMap &inputs, const cat::Typology &t) {
  row.typology_id = t.id;
  if (!has_handed_leaf(t))
    row.handing.reset();
  std::erase_if(inputs, [&](const auto &entry) {
    return std::none_of(t.inputs.begin(), t.inputs.end(),
                        [&](const cat::Input &in) { return in.name == entry.first; });
  });
  fill_fixed_inputs(t.inputs, inputs);
}

void clear_typology(Construction &row, InputsMap &inputs) {
  row.typology_id.reset();
  row.handing.reset();
  inputs.clear();
}

// Returns null when the field is absent. A field sent as null gives a pointer to an empty
// optional, which each caller handles on its own.
const std::optional<std::string> *find(const EditFields &fields, std::string_view name) {
  auto it = fields.find(std::string(name));
  return it == fields.end() ? nullptr : &it->second;
}

// A trimmed text of at most `limit` characters, or none when null or blank.
std::expected<std::optional<std::string>, AppError>
optional_text(const std::optional<std::string> &value, std::string_view name, std::uint64_t limit) {
  std::optional<std::string_view> view;
  if (value)
    view = *value;
  auto text = store::trim_optional_text(view, limit);
  if (!text)
    return std::unexpected(store::field_error(ErrorCode::E_TEXT_TOO_LONG, name));
  return *text;
}

// The field "input:NAME" on the copy as changed so far.
std::expected<void, AppError> update_input(const EditContext &ctx, const Construction &row,
                                           InputsMap &inputs, const std::string &field,
                                           const std::optional<std::string> &value) {
  // Six is the length of "input:", so "input:W" names W.
  const std::string name = field.substr(6);
  // The input must be declared by the row's typology even to be cleared: an undeclared name fails
  // before the blank check.
  auto kind = typology_input_kind(ctx, row, name);
  TOBREK_TRY(kind);
  const std::string_view trimmed = trimmed_field(value);
  if (trimmed.empty()) {
    inputs.erase(name);
    return {};
  }
  // A count is stored as the parsed number's digits, so "007" becomes "7".
  if (*kind == cat::InputDim::count) {
    auto count = parse_quantity_entry(trimmed);
    if (!count)
      return std::unexpected(store::field_error(count.error(), field));
    inputs[name] = std::to_string(*count);
    return {};
  }
  // A length is stored in its parsed form, so "1,5 m" becomes "1.5m". An entry that parses to no
  // length removes the input, as a blank does.
  auto length = pricing::parse_length_entry(trimmed);
  if (!length)
    return std::unexpected(store::entry_error(length.error(), field));
  if (!*length)
    inputs.erase(name);
  else
    inputs[name] = **length;
  return {};
}

// One of the fields taken after kind, system and typology.
std::expected<void, AppError> update_other(const EditContext &ctx, Construction &row,
                                           InputsMap &inputs, const std::string &name,
                                           const std::optional<std::string> &value) {
  // The position code is required: null or blank is E_ENTRY_INVALID, and more than 32 characters
  // is E_TEXT_TOO_LONG.
  if (name == "position_code") {
    if (!value)
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
    auto code = optional_text(value, name, 32);
    TOBREK_TRY(code);
    if (!*code)
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
    row.position_code = **code;
  } else if (name == "quantity") {
    if (!value)
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
    auto quantity = parse_quantity_entry(*value);
    if (!quantity)
      return std::unexpected(store::field_error(quantity.error(), name));
    row.quantity = *quantity;
  } else if (name == "colour" || name == "glazing" || name == "notes") {
    // A blank colour, glazing or notes clears the field. Notes allow 2000 characters and the other
    // two 64.
    auto text = optional_text(value, name, name == "notes" ? 2000 : 64);
    TOBREK_TRY(text);
    (name == "colour" ? row.colour : name == "glazing" ? row.glazing : row.notes) = *text;
  } else if (name == "handing") {
    // The trimmed handing must be a Side name exactly as spelt, so "Left" is refused. It is not
    // checked against the typology's leaves.
    const std::string_view trimmed = trimmed_field(value);
    if (trimmed.empty())
      row.handing.reset();
    else if (core::enum_from_name<Side>(trimmed))
      row.handing = std::string(trimmed);
    else
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
  } else if (name == "glass_item_id") {
    const std::string_view trimmed = trimmed_field(value);
    if (trimmed.empty()) {
      row.glass_item_id.reset();
    } else {
      // A leading + is accepted, so "+12" is 12. A lone sign or a value past the int64 range is
      // refused.
      auto id = parse_signed_integer(trimmed);
      if (!id)
        return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, name));
      row.glass_item_id = *id;
    }
  } else if (name == "price_override") {
    const std::string_view trimmed = trimmed_field(value);
    if (trimmed.empty()) {
      row.price_override_centimes.reset();
    } else {
      // Reads a '.' decimal with at most two places, scaled to centimes: "12.5" is 1250, while
      // "12.345" is E_MONEY_DECIMALS.
      auto centimes = store::parse_decimal_entry(trimmed, '.', 2, store::money_codes);
      if (!centimes)
        return std::unexpected(store::field_error(centimes.error(), name));
      if (*centimes > max_price_override_centimes)
        return std::unexpected(store::field_error(ErrorCode::E_MONEY_RANGE, name));
      row.price_override_centimes = *centimes;
    }
  } else if (name.starts_with("input:")) {
    return update_input(ctx, row, inputs, name, value);
  } else {
    return std::unexpected(store::field_error(ErrorCode::E_UNKNOWN_FIELD, name));
  }
  return {};
}

} // namespace

std::expected<EditOutcome, AppError> apply_update_fields(const EditContext &ctx,
                                                         std::span<const Construction> rows,
                                                         std::int64_t id,
                                                         const EditFields &fields) {
  auto stored = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.id == id; });
  if (stored == rows.end())
    return std::unexpected(store::not_found_error(id));
  Construction row = *stored;
  InputsMap inputs = read_inputs_map(row.inputs);

  // The kind must be an exact, case-sensitive name after trimming. Only a row leaving catalogue
  // for manual calls keep_size_inputs, which turns {D,H,W} into {H,W}; typology and handing stay.
  if (const auto *kind = find(fields, "kind")) {
    const auto value =
        *kind ? core::enum_from_name<ConstructionKind>(trimmed_field(*kind)) : std::nullopt;
    if (!value)
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "kind"));
    if (*value == ConstructionKind::manual && stored->kind != ConstructionKind::manual)
      keep_size_inputs(inputs);
    row.kind = *value;
  }
  if (const auto *system = find(fields, "system_id")) {
    const std::string_view value = trimmed_field(*system);
    if (value.empty())
      return std::unexpected(store::field_error(ErrorCode::E_ENTRY_INVALID, "system_id"));
    row.system_id = std::string(value);
  }
  const auto *typology = find(fields, "typology_id");
  // The system is looked up when a typology is given, or when a catalogue row changes system, and
  // an unknown system fails with the lookup's error. A manual row changing system is not
  // re-tidied.
  if (typology || (row.system_id != stored->system_id && row.kind == ConstructionKind::catalogue)) {
    auto system = find_loaded_system(ctx, row.system_id);
    TOBREK_TRY(system);
    if (typology) {
      const std::string_view wanted = trimmed_field(*typology);
      if (wanted.empty()) {
        clear_typology(row, inputs);
      } else if (const cat::Typology *t = typology_of(*system, wanted)) {
        set_typology(row, inputs, *t);
      } else {
        return std::unexpected(store::error_with_param(
            store::finding_error(core::DiagnosticCode::E_UNKNOWN_REFERENCE), "typology", wanted));
      }
    } else if (const cat::Typology *t =
                   row.typology_id ? typology_of(*system, *row.typology_id) : nullptr) {
      // On a system change alone, the typology is kept and re-tidied when the new system has the
      // same id; otherwise it is cleared without error.
      set_typology(row, inputs, *t);
    } else {
      clear_typology(row, inputs);
    }
  }

  // Fields are taken in the map's order, so "a" is refused before "colour", and "colour" before
  // "zz". A refusal returns at once and the copy is discarded.
  for (const auto &[name, value] : fields) {
    if (name == "kind" || name == "system_id" || name == "typology_id")
      continue;
    TOBREK_TRY(update_other(ctx, row, inputs, name, value));
  }
  // Inputs are rewritten in one form, so an inputs text that differs only in spacing or order
  // still counts as a change.
  row.inputs = inputs_to_json(inputs);

  EditOutcome out{{}, "update_fields", std::nullopt};
  if (!construction_rows_equal(row, *stored)) {
    // The stamp and the inputs text feed the plan's input digest, and a unit
    // price typed by hand changes nothing to cut: a change of the price alone
    // keeps both as stored, so that the plan stays current.
    Construction priced_only = *stored;
    priced_only.price_override_centimes = row.price_override_centimes;
    Construction stored_inputs = row;
    stored_inputs.inputs = stored->inputs;
    // For example, take a stored price of 100, inputs text { "W": "800mm", "H":"1000mm" } and
    // price "3". The copy gets 300 and a rewritten inputs text, but the maps match and all else
    // equals the stored row. So the stored row with price 300 is kept, with its stamp and inputs
    // text unchanged.
    const bool price_alone = row.price_override_centimes != stored->price_override_centimes &&
                             inputs == read_inputs_map(stored->inputs) &&
                             construction_rows_equal(stored_inputs, priced_only);
    if (price_alone)
      row = std::move(priced_only);
    else
      row.updated_at = ctx.now;
    out.changes.push_back(RowChange{RowState(*stored), RowState(row), id, RowKind::construction});
  }
  return out;
}

} // namespace tobrek::app::lines
