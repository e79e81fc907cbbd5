// The workbook reader of the price import: an Office Open XML spreadsheet
// (".xlsx") held in memory, opened with libzip and read with expat as a
// stream, one cell at a time. Before anything is parsed, the archive's
// declared and actually expanded sizes are checked against their bound, so
// a small file that expands enormously costs at most that bound. Documents
// that declare a DTD are refused: no entity is ever expanded or fetched.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "pricing/import_source.hpp"

namespace tobrek::app::pricing {

// The sheet at position `sheet` of the workbook's list as a grid of cell
// texts at their sheet positions, with the names of all sheets. Numbers use
// `decimal` in every column when no roles are given, else only in the price
// columns and "." elsewhere.
std::expected<ImportRead, store::AppError>
read_xlsx_sheet(std::string bytes, std::uint64_t sheet, Decimal decimal,
                const std::optional<std::vector<records::ColumnRole>> &columns);

// Whether a number format shows a date, a time or a duration: the standard's
// built-in date and time formats, or a format code with day, month, year,
// hour or second fields outside quoted and bracketed text.
bool is_date_format(std::uint32_t id, std::string_view code);

} // namespace tobrek::app::pricing
