// The workshop's four cutting settings (kerf, start trim, end trim, minimum
// offcut): saved as the length texts the user typed, shown with whether all
// four are set, and read in nanometres for a job or a stored plan. There are
// no defaults: a setting without a row is not set.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cutting/job_inputs.hpp"
#include "cutting/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "json/value.hpp"

namespace tobrek::app::cutting {

// The keys in their fixed order: the order of checks, of `missing` and of
// reading a job's settings.
inline constexpr std::string_view cutting_setting_keys[] = {"kerf", "start_trim", "end_trim",
                                                            "min_offcut"};

CuttingSettingsView cutting_settings_record(const CuttingSettings &settings);

std::expected<CuttingSettingsView, AppError> get_cutting_settings(store::Connection &conn);

// Checks the four texts in key order (the first refusal is the answer and
// nothing is written), then replaces the whole table in one transaction. An
// empty text clears its setting; a zero trim is stored as "0mm".
std::expected<CuttingSettingsView, AppError>
set_cutting_settings(store::Connection &conn, const CuttingSettingsInput &input);

// One setting in whole nanometres: E_CUTTING_SETTING_MISSING {field} when
// not set, E_INTERNAL {field} when the stored text is not a whole length of
// at most 10^12 nm (a trim may be "0mm").
std::expected<std::uint64_t, AppError> cutting_setting_nm(const CuttingSettings &settings,
                                                          std::string_view key);

// (id, position code) of every element of a snapshot's "constructions"
// array, in order; none when any element lacks an integer id or a text code.
std::optional<std::vector<std::pair<std::int64_t, std::string>>>
snapshot_position_codes(const core::json::Value &constructions);

} // namespace tobrek::app::cutting
