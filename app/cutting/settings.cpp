/*
 * Saves, shows and reads the workshop's four cutting settings. set_cutting_settings checks each
 * typed text in cutting_setting_keys order and keeps the accepted texts. It then swaps the whole
 * table in one transaction and reads it back through get_cutting_settings, which maps the rows
 * into a view with cutting_settings_record. cutting_setting_nm turns one stored text into whole
 * nanometres for a job. snapshot_position_codes pulls (id, positionCode) pairs out of a stored
 * snapshot's constructions array.
 */
#include "cutting/settings.hpp"

#include "base/text.hpp"
#include "numbers/quantity.hpp"
#include "pricing/length_entry.hpp"
#include "store/try.hpp"

namespace tobrek::app::cutting {

namespace num = core::numbers;

namespace {

// Any key ending in "trim" counts, so start_trim and end_trim, but also keys such as
// fraction_trim.
bool is_trim(std::string_view key) { return key.ends_with("trim"); }

// A trim the entry reader calls not positive is zero when nothing but
// zeros and decimal marks stand before the unit; "-0" is still negative.
bool is_zero_text(std::string_view typed) {
  const std::string text = core::ascii_lower(core::trim_white_space(typed));
  std::string_view rest = text;
  // "mm" must be tried before "m": "0mm" also ends with "m", and stripping only that would leave
  // "0m", whose 'm' then fails the digit check.
  if (rest.ends_with("mm"))
    rest.remove_suffix(2);
  else if (rest.ends_with("m"))
    rest.remove_suffix(1);
  rest = core::trim_white_space(rest);
  // A bare unit such as "mm" leaves nothing and is not a zero. Example: " 0,0 MM " lowers to "0,0
  // mm", loses "mm" and leaves "0,0", which is zero.
  if (rest.empty())
    return false;
  return rest.find_first_not_of("0,.") == std::string_view::npos;
}

} // namespace

CuttingSettingsView cutting_settings_record(const CuttingSettings &settings) {
  CuttingSettingsView view;
  // Slot i is filled for key i, so this array must stay in cutting_setting_keys order.
  std::optional<std::string> *slots[] = {&view.kerf, &view.start_trim, &view.end_trim,
                                         &view.min_offcut};
  for (std::size_t i = 0; i < std::size(cutting_setting_keys); ++i) {
    auto found = settings.find(std::string(cutting_setting_keys[i]));
    if (found != settings.end())
      *slots[i] = found->second;
    else
      view.missing.emplace_back(cutting_setting_keys[i]);
  }
  // Ready only when every key has a row.
  view.ready = view.missing.empty();
  return view;
}

std::expected<CuttingSettingsView, AppError> get_cutting_settings(store::Connection &conn) {
  auto settings = load_cutting_settings(conn);
  TOBREK_TRY(settings);
  return cutting_settings_record(*settings);
}

std::expected<CuttingSettingsView, AppError>
set_cutting_settings(store::Connection &conn, const CuttingSettingsInput &input) {
  // Same order as cutting_setting_keys, since typed[i] is read for key i.
  const std::string *typed[] = {&input.kerf, &input.start_trim, &input.end_trim, &input.min_offcut};
  std::vector<std::pair<std::string_view, std::string>> stored;
  for (std::size_t i = 0; i < std::size(cutting_setting_keys); ++i) {
    const std::string_view key = cutting_setting_keys[i];
    auto entry = pricing::parse_length_entry(*typed[i]);
    if (entry) {
      // An accepted entry with no text (a blank input, in the tests) adds no row, so that setting
      // ends up cleared.
      if (*entry)
        stored.emplace_back(key, std::move(**entry));
      continue;
    }
    // The first refused key is the answer, alone: nothing is written.
    if (entry.error() != store::EntryError::NotPositive)
      return std::unexpected(store::entry_error(entry.error(), key));
    // Only trims may be zero; a not-positive kerf or minimum offcut is always refused.
    if (!is_trim(key))
      return std::unexpected(store::entry_error(store::EntryError::NotPositive, key));
    if (!is_zero_text(*typed[i]))
      return std::unexpected(store::error_with_param(
          store::coded_error(store::ErrorCode::E_ENTRY_NEGATIVE), "field", key));
    // Every zero trim is stored as the same text "0mm", which cutting_setting_nm reads as 0
    // without parsing.
    stored.emplace_back(key, "0mm");
  }

  // All four checks are done before the transaction starts, so a refusal never reaches the table.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  // Delete-then-insert replaces the whole table, so a setting left out of stored loses its row.
  TOBREK_TRY(conn.exec("DELETE FROM cutting_settings"));
  for (const auto &[key, value] : stored) {
    auto insert = conn.cached("INSERT INTO cutting_settings (key, value) VALUES (?1, ?2)");
    TOBREK_TRY(insert);
    (*insert)->bind(1, key).bind(2, value);
    TOBREK_TRY((*insert)->run());
  }
  TOBREK_TRY(tx->commit());
  // Reads the table back, so the answer shows exactly the texts that were stored.
  return get_cutting_settings(conn);
}

std::expected<std::uint64_t, AppError> cutting_setting_nm(const CuttingSettings &settings,
                                                          std::string_view key) {
  auto found = settings.find(std::string(key));
  if (found == settings.end())
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_CUTTING_SETTING_MISSING), "field", key));
  // Only a trim's exact "0mm" takes this shortcut; any other key goes on to the parse below, where
  // the tests show "0mm" ends in E_INTERNAL.
  if (is_trim(key) && found->second == "0mm")
    return 0;
  auto internal = [&] { return store::error_with_param(store::internal_error(), "field", key); };
  auto quantity = num::parse_quantity(found->second, num::Dim::length, false);
  // The parsed value is in nanometres: "3mm" gives 3'000'000, while "0.0000001mm" is not whole and
  // is refused.
  if (!quantity || quantity->dim != num::Dim::length || !quantity->value.is_integer())
    return std::unexpected(internal());
  auto whole = quantity->value.to_int64();
  if (!whole || *whole < 0)
    return std::unexpected(internal());
  return static_cast<std::uint64_t>(*whole);
}

// All or nothing: one bad element makes the whole answer empty, never a partial list.
std::optional<std::vector<std::pair<std::int64_t, std::string>>>
snapshot_position_codes(const core::json::Value &constructions) {
  const auto *list = constructions.as_array();
  if (list == nullptr)
    return std::nullopt;
  std::vector<std::pair<std::int64_t, std::string>> out;
  out.reserve(list->size());
  for (const auto &element : *list) {
    const auto *id = element.find("id");
    const auto *code = element.find("positionCode");
    if (id == nullptr || code == nullptr || id->as_number() == nullptr ||
        code->as_string() == nullptr)
      return std::nullopt;
    // as_i64 fails for a non-whole id such as 3.5, which also empties the answer.
    auto value = id->as_number()->as_i64();
    if (!value)
      return std::nullopt;
    out.emplace_back(*value, *code->as_string());
  }
  return out;
}

} // namespace tobrek::app::cutting
