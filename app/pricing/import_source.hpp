// Reading a supplier's price list into one neutral table of cell texts: a
// workbook file, a delimited text file or pasted cells. Nothing here
// interprets the table (which row is a heading, which column a price); the
// readers never trim a text and stop at the first limit crossed, returning
// the whole table or an error, never part of one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/arguments.hpp"
#include "store/error.hpp"

namespace tobrek::app::pricing {

using Decimal = records::Mapping::Decimal;
using Rows = std::vector<std::vector<std::string>>;

// What reading a source yields. For a workbook, row i is sheet row i + 1 and
// cell j is column j + 1; `sheets` names every sheet in workbook order.
struct ImportRead {
  Rows rows;
  std::vector<std::string> sheets;
  std::string digest; // sha256_hex_of_parts of the source's bytes
  bool operator==(const ImportRead &) const = default;
};

// The readers' limits; a value equal to a limit passes.
inline constexpr std::uint64_t import_file_limit = 10485760;
inline constexpr std::uint64_t import_paste_limit = 5242880;
inline constexpr std::uint64_t import_expanded_limit = 104857600;
inline constexpr std::uint64_t import_rows_limit = 50000;
inline constexpr std::uint64_t import_columns_limit = 64;
inline constexpr std::uint64_t import_cell_limit = 512;
inline constexpr std::uint64_t import_sheet_text_limit = 33554432;

// SHA-256 over every part followed by one zero byte, as 64 lowercase hex
// digits.
std::string sha256_hex_of_parts(std::span<const std::string_view> parts);

// The coded error of a limit: the code with "max" in plain digits.
store::AppError limit_error(store::ErrorCode code, std::uint64_t max);

// One workbook cell's value as the workbook reader yields it.
struct DateTime {
  double serial = 0; // days from the workbook's origin, the time as fraction
  bool operator==(const DateTime &) const = default;
};
struct IsoText {
  std::string text; // an ISO 8601 date-time or duration, kept as written
  bool operator==(const IsoText &) const = default;
};
enum class CellErrorKind : std::uint8_t { div0, na, name, null, num, ref, value, getting_data };
struct CellErrorValue {
  CellErrorKind kind = CellErrorKind::na;
  bool operator==(const CellErrorValue &) const = default;
};
struct EmptyCell {
  bool operator==(const EmptyCell &) const = default;
};
using CellValue = std::variant<std::int64_t, double, std::string, bool, DateTime, IsoText,
                               CellErrorValue, EmptyCell>;

// The text of a cell under a decimal mark: numbers in the shortest decimal
// that reads back as the same double, never in exponent form, with "," for
// "comma"; dates as their serial number with "." whatever the mark.
std::string cell_text(const CellValue &value, Decimal decimal);
// The shortest fixed-notation text of a finite double ("." as mark): the
// shortest round-trip digits padded with zeros, so 2^63 gives
// 9223372036854776000; negative zero gives "0".
std::string shortest_fixed(double value);

// Delimited text (valid UTF-8) into rows: the separator guessed from the
// first record (tab, ";" or ","), quotes opening only at the start of a
// cell, CR dropped, the limits of cells, columns and rows checked as the
// text is consumed.
std::expected<Rows, store::AppError> parse_delimited_text(std::string_view text);

// A file: its size checked first, then a workbook when its name ends in
// ".xlsx" (any case), else strict UTF-8 delimited text. `sheet`, `decimal`
// and `columns` only matter to a workbook.
std::expected<ImportRead, store::AppError>
read_import_file(const std::filesystem::path &path, std::uint64_t sheet, Decimal decimal,
                 const std::optional<std::vector<records::ColumnRole>> &columns);

// Pasted cells: refused over 5 MiB, else parsed as delimited text.
std::expected<ImportRead, store::AppError> read_pasted_text(std::string_view text);

} // namespace tobrek::app::pricing
