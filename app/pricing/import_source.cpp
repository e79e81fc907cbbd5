/*
 * Turns a price list into rows of text cells, from a file or from pasted text. Files are checked
 * for size and read whole; a name ending in xlsx goes to the workbook reader, anything else must
 * pass the UTF-8 check and is split as delimited text. The split guesses its separator from the
 * first line, follows quoted cells, and refuses too long cells, too many columns or too many rows
 * with coded errors carrying {max}. Text reads carry a SHA-256 of the bytes read.
 */
#include "pricing/import_source.hpp"

#include "base/utf8.hpp"
#include "pricing/workbook.hpp"
#include "store/try.hpp"
#include "json/sha256.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

namespace tobrek::app::pricing {

namespace fs = std::filesystem;
using store::AppError;
using store::ErrorCode;

// Each part is followed by a zero byte, so ("ab", "c") and ("a", "bc") hash differently.
std::string sha256_hex_of_parts(std::span<const std::string_view> parts) {
  core::json::Sha256 sha;
  for (std::string_view part : parts) {
    sha.update(part);
    sha.update(std::string_view("\0", 1));
  }
  return sha.hex();
}

AppError limit_error(ErrorCode code, std::uint64_t max) {
  return store::error_with_value(store::coded_error(code), "max", std::to_string(max));
}

// Zero, and so also minus zero, gives "0"; other values give their shortest round-trip digits in
// fixed notation.
std::string shortest_fixed(double value) {
  if (value == 0)
    return "0";
  // The shortest round-trip digits and their exponent, then laid out in
  // fixed notation by hand: the library's own fixed form would print the
  // exact binary value of large numbers rather than the shortest digits.
  std::array<char, 64> buffer{};
  // The magnitude is written and the sign added by hand below.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                 std::chars_format::scientific);
  if (ec != std::errc())
    return "0";
  const std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.')
      digits.push_back(c);
  int exponent = 0;
  // Skips a '+' because from_chars takes no leading plus; a minus is read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  // digits = d0 d1 d2 ..., value = d0.d1d2... * 10^exponent
  const int point = exponent + 1; // digits before the decimal point
  std::string out = value < 0 ? "-" : "";
  // 0.00123 is "1.23e-03": exponent -3, point -2, so "0.", two zeros, then "123".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string cell_text(const CellValue &value, Decimal decimal) {
  struct Visit {
    Decimal decimal;
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      std::string text = shortest_fixed(v);
      // Only the decimal point becomes a comma; no thousands mark is added.
      if (decimal == Decimal::comma)
        if (auto dot = text.find('.'); dot != std::string::npos)
          text[dot] = ',';
      return text;
    }
    std::string operator()(const std::string &v) const { return v; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    // A date cell gives its serial number, not a calendar text.
    std::string operator()(const DateTime &v) const { return shortest_fixed(v.serial); }
    std::string operator()(const IsoText &v) const { return v.text; }
    std::string operator()(const CellErrorValue &v) const {
      static constexpr std::array<std::string_view, 8> texts{
          "#DIV/0!", "#N/A", "#NAME?", "#NULL!", "#NUM!", "#REF!", "#VALUE!", "#DATA!"};
      // kind picks one of the eight texts by its position.
      return std::string(texts[static_cast<std::size_t>(v.kind)]);
    }
    std::string operator()(const EmptyCell &) const { return {}; }
  };
  return std::visit(Visit{decimal}, value);
}

namespace {

// Counts tabs, semicolons and commas on the first line, outside quotes; a newline inside quotes
// does not end the count.
char guess_separator(std::string_view text) {
  std::size_t tabs = 0, semicolons = 0, commas = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted)
      continue;
    if (c == '\n')
      break;
    tabs += c == '\t';
    semicolons += c == ';';
    commas += c == ',';
  }
  // Commas must beat both others and semicolons must beat tabs, so ties fall back: "a;b,c" has one
  // of each and gives ';'.
  if (commas > tabs && commas > semicolons)
    return ',';
  if (semicolons > tabs)
    return ';';
  return '\t';
}

// The split's running state and its three checks.
class Splitter {
public:
  std::expected<void, AppError> append(char c) {
    // The row number is the one being built, counting from 1.
    cell_.push_back(c);
    if (cell_.size() > import_cell_limit)
      return std::unexpected(
          store::error_with_value(limit_error(ErrorCode::E_IMPORT_CELL_TOO_LONG, import_cell_limit),
                                  "row", std::to_string(rows_.size() + 1)));
    return {};
  }
  std::expected<void, AppError> end_cell() {
    // A row holds at most import_columns_limit cells; the check comes before the push.
    if (row_.size() >= import_columns_limit)
      return std::unexpected(
          limit_error(ErrorCode::E_IMPORT_TOO_MANY_COLUMNS, import_columns_limit));
    row_.push_back(std::move(cell_));
    cell_.clear();
    return {};
  }
  std::expected<void, AppError> end_row() {
    // Ending a row always adds its last cell, so every row has at least one, even a blank line.
    TOBREK_TRY(end_cell());
    if (rows_.size() >= import_rows_limit)
      return std::unexpected(limit_error(ErrorCode::E_IMPORT_TOO_MANY_ROWS, import_rows_limit));
    rows_.push_back(std::move(row_));
    row_.clear();
    return {};
  }
  bool cell_empty() const { return cell_.empty(); }
  // Text ending without a newline still has a row to close; text ending in one adds no empty row
  // after it.
  bool pending() const { return !cell_.empty() || !row_.empty(); }
  Rows take() { return std::move(rows_); }

private:
  std::string cell_;
  std::vector<std::string> row_;
  Rows rows_;
};

} // namespace

std::expected<Rows, AppError> parse_delimited_text(std::string_view text) {
  // A three-byte prefix is dropped when present, before the separator is guessed, so it never
  // lands in the first cell.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  const char separator = guess_separator(text);
  Splitter split;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        TOBREK_TRY(split.append(c));
        continue;
      }
      // Inside quotes a doubled quote is one literal quote, and separators and newlines stay in
      // the cell.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        TOBREK_TRY(split.append('"'));
        ++i;
        continue;
      }
      // The closing quote: what follows is read as outside quotes.
      quoted = false;
      continue;
    }
    // A quote opens a quoted cell only at the cell's start; elsewhere it is kept as text.
    if (c == '"' && split.cell_empty()) {
      quoted = true;
    } else if (c == separator) {
      TOBREK_TRY(split.end_cell());
    } else if (c == '\n') {
      TOBREK_TRY(split.end_row());
    } else if (c != '\r') {
      TOBREK_TRY(split.append(c));
    }
  }
  if (split.pending())
    TOBREK_TRY(split.end_row());
  return split.take();
}

namespace {

// Judged by name alone: the extension is compared with xlsx ignoring ASCII case, and a name
// starting with its only dot has none.
bool names_workbook(const fs::path &path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..")
    return false;
  std::string extension = name.substr(dot + 1);
  if (extension.size() != 4)
    return false;
  for (char &c : extension)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return extension == "xlsx";
}

AppError io_error_now() {
  // errno when set, else EIO.
  return AppError::io(std::error_code(errno ? errno : EIO, std::generic_category()));
}

// Reads at most `size` bytes and keeps only what arrived; an early end of file is no error, only a
// stream gone bad.
std::expected<std::string, AppError> read_whole(const fs::path &path, std::uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(io_error_now());
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (in.bad())
    return std::unexpected(io_error_now());
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

ImportRead read_text(Rows rows, std::string_view bytes) {
  const std::string_view parts[] = {bytes};
  // The hash covers the bytes as given, including any prefix the split dropped.
  return ImportRead{std::move(rows), {}, sha256_hex_of_parts(parts)};
}

} // namespace

std::expected<ImportRead, AppError>
read_import_file(const fs::path &path, std::uint64_t sheet, Decimal decimal,
                 const std::optional<std::vector<records::ColumnRole>> &columns) {
  std::error_code ec;
  // The size is checked before reading, so a larger file is refused before its buffer is
  // allocated.
  const std::uint64_t size = fs::file_size(path, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  if (size > import_file_limit)
    return std::unexpected(store::coded_error(ErrorCode::E_IMPORT_FILE_TOO_BIG));
  auto bytes = read_whole(path, size);
  TOBREK_TRY(bytes);
  // Workbooks go to the sheet reader with the raw bytes; everything else must pass the UTF-8 check
  // before splitting.
  if (names_workbook(path))
    return read_xlsx_sheet(std::move(*bytes), sheet, decimal, columns);
  if (core::check_utf8(*bytes))
    return std::unexpected(store::coded_error(ErrorCode::E_IMPORT_NOT_UTF8));
  auto rows = parse_delimited_text(*bytes);
  TOBREK_TRY(rows);
  return read_text(std::move(*rows), *bytes);
}

std::expected<ImportRead, AppError> read_pasted_text(std::string_view text) {
  // The paste limit is applied before any split.
  if (text.size() > import_paste_limit)
    return std::unexpected(store::coded_error(ErrorCode::E_IMPORT_PASTE_TOO_BIG));
  auto rows = parse_delimited_text(text);
  TOBREK_TRY(rows);
  return read_text(std::move(*rows), text);
}

} // namespace tobrek::app::pricing
