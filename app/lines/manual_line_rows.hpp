// The shared readers of the typed-in lines of manual constructions: one row
// into a ManualLine, and every line of a project's manual constructions
// grouped by construction.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "lines/rows.hpp"

namespace tobrek::app::lines {

using store::AppError;

// One row of the manual-line column list, in its order.
std::expected<ManualLine, AppError> map_manual_line_row(const store::Statement &row);

// Construction id -> its lines in sort order; only constructions of kind
// "manual" are read, and one without lines has no entry.
using ProjectManualLines = std::map<std::int64_t, std::vector<ManualLine>>;
std::expected<ProjectManualLines, AppError> load_project_manual_lines(store::Connection &conn,
                                                                      std::int64_t project_id);

} // namespace tobrek::app::lines
