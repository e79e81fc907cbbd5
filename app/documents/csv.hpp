// The pack's lists and the supplier order list as CSV files for a spreadsheet: UTF-8 with a byte
// order mark, ";" between cells, CR LF after every row, headers and decimal marks in the chosen
// language, and an apostrophe before any cell a spreadsheet would otherwise read as a formula.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/records.hpp"
#include "documents/pack_view.hpp"
#include "store/lang.hpp"

namespace tobrek::app::documents {

using CsvRow = std::vector<std::string>;

// The file's bytes: the byte order mark, then each row's cells joined by
// ";" (a cell holding ";", a double quote, CR or LF quoted, its quotes
// doubled) and ended by CR LF.
std::string write_csv_file(const std::vector<CsvRow> &rows);

// The text, with "'" in front when it starts with + - = @ TAB or CR.
std::string csv_text_cell(std::string_view text);
// A decimal text with "." as its mark, written with the language's mark
// when it holds only digits and at most one "."; any other text as a text
// cell.
std::string csv_number_cell(std::string_view text, store::Lang lang);

// The header row and the data rows of one pack list ("cut_list", "glass"
// or "accessories"); the pack must hold that list.
std::vector<CsvRow> csv_pack_list_rows(const PackView &pack, std::string_view list,
                                       store::Lang lang);

// A net price as whole units, the language's decimal mark and two digits
// of centimes, without grouping or currency; empty without a price.
std::string csv_price_cell(const std::optional<records::Amount> &price, store::Lang lang);

// The 13 cells of an accessory or gasket line of the order list.
CsvRow order_stock_row(store::Lang lang, std::string_view supplier, std::string_view category,
                       const costing::StockLine &line);

// The header row and one row per line of every supplier, in the list's
// order: its bars, accessories, gaskets, then glass panes.
std::vector<CsvRow> csv_order_rows(const costing::OrderList &order, store::Lang lang);

} // namespace tobrek::app::documents
