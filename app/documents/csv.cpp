/*
 * Builds the rows of the CSV exports and turns them into file bytes. Each list function first
 * pushes a header row, picking each column's text from a per-language Texts by the Lang value,
 * then one row per data line. Free text goes through csv_text_cell and decimals through
 * csv_number_cell, so a spreadsheet neither runs a formula nor misreads a number.
 * csv_pack_list_rows picks the list by its name, csv_order_rows walks each supplier's bars,
 * accessories, gaskets and panes, and write_csv_file joins any of these row sets into the file.
 */
#include "documents/csv.hpp"

#include <array>

#include <fmt/format.h>

namespace tobrek::app::documents {

namespace {

using store::Lang;

// One text per language, in the order fr, ar, en.
using Texts = std::array<std::string_view, 3>;

// The lookup is right only while Lang's values count 0, 1, 2 in the same order as the Texts.
std::string_view in(const Texts &texts, Lang lang) { return texts[static_cast<std::size_t>(lang)]; }

CsvRow header(const std::vector<Texts> &columns, Lang lang) {
  CsvRow out;
  for (const auto &c : columns)
    out.emplace_back(in(c, lang));
  return out;
}

const Texts kPosition{"Position", "الموضع", "Position"};
const Texts kPiece{"Pièce", "القطعة", "Piece"};
const Texts kQuantity{"Quantité", "الكمية", "Quantity"};

// A trailing "deg" is dropped, so "90deg" becomes the number 90, and in French "90.5deg" becomes
// "90,5". Any other text falls through to a guarded text cell.
std::string angle_cell(std::string_view angle, Lang lang) {
  if (angle.ends_with("deg"))
    angle.remove_suffix(3);
  return csv_number_cell(angle, lang);
}

// Writes one row per row of each group, repeating the group's code, name and colour on every row,
// with nine cells matching the nine headers.
void cut_list_rows(const PackView &pack, Lang lang, std::vector<CsvRow> &out) {
  out.push_back(header({{"Code article", "الرمز", "Code"},
                        {"Désignation", "الاسم", "Name"},
                        {"Couleur", "اللون", "Colour"},
                        kPosition,
                        kPiece,
                        {"Longueur (mm)", "الطول (mm)", "Length (mm)"},
                        {"Angle début", "زاوية البداية", "Start angle"},
                        {"Angle fin", "زاوية النهاية", "End angle"},
                        kQuantity},
                       lang));
  // pack.cut_list is dereferenced without a check, so it must hold a value when this list is asked
  // for.
  for (const auto &group : *pack.cut_list)
    for (const auto &row : group.rows)
      out.push_back({csv_text_cell(group.profile_code), csv_text_cell(group.profile_name),
                     csv_text_cell(group.colour), csv_text_cell(row.position),
                     csv_text_cell(row.role), csv_number_cell(row.length, lang),
                     angle_cell(row.start_angle, lang), angle_cell(row.end_angle, lang),
                     std::to_string(row.quantity)});
}

void glass_rows(const PackView &pack, Lang lang, std::vector<CsvRow> &out) {
  out.push_back(header({kPosition,
                        kPiece,
                        {"Vitrage", "التزجيج", "Glazing"},
                        {"Largeur (mm)", "العرض (mm)", "Width (mm)"},
                        {"Hauteur (mm)", "الارتفاع (mm)", "Height (mm)"},
                        kQuantity},
                       lang));
  // A row without a glazing gets an empty cell.
  for (const auto &row : pack.glass->rows)
    out.push_back({csv_text_cell(row.position), csv_text_cell(row.role),
                   csv_text_cell(row.glazing.value_or("")), csv_number_cell(row.width, lang),
                   csv_number_cell(row.height, lang), std::to_string(row.quantity)});
}

void accessory_rows(const PackView &pack, Lang lang, std::vector<CsvRow> &out) {
  out.push_back(header({{"Code", "الرمز", "Code"},
                        {"Désignation", "الاسم", "Name"},
                        {"Unité", "الوحدة", "Unit"},
                        kPosition,
                        kPiece,
                        kQuantity,
                        {"Unitaire", "للقطعة", "Each"},
                        {"Total", "المجموع", "Total"}},
                       lang));
  for (const auto &group : *pack.accessories) {
    // The unit label is worked out once per group. Any unit other than "piece" is labelled "mm /
    // m", and both labels are fixed texts, so they skip the formula guard.
    const std::string unit(group.unit == "piece" ? in({"pièce", "قطعة", "piece"}, lang) : "mm / m");
    for (const auto &row : group.rows)
      out.push_back({csv_text_cell(group.code), csv_text_cell(group.name), unit,
                     csv_text_cell(row.position), csv_text_cell(row.role),
                     std::to_string(row.quantity), csv_number_cell(row.each, lang),
                     csv_number_cell(row.total, lang)});
  }
}

const Texts kOrderBars{"Barres", "القضبان", "Bars"};
const Texts kOrderAccessories{"Accessoires", "الإكسسوارات", "Accessories"};
const Texts kOrderGaskets{"Joints", "الجوانات", "Gaskets"};
const Texts kOrderPanes{"Vitrages", "الألواح الزجاجية", "Glass panes"};

// Any unit other than "piece", "pack" or "roll" is labelled "m".
std::string order_unit_label(std::string_view unit, Lang lang) {
  if (unit == "piece")
    return std::string(in({"pièce", "قطعة", "piece"}, lang));
  if (unit == "pack")
    return std::string(in({"lot", "علبة", "pack"}, lang));
  if (unit == "roll")
    return std::string(in({"rouleau", "لفة", "roll"}, lang));
  return "m";
}

} // namespace

// For example, the cells a;b and say "hi" become "a;b";"say ""hi""" followed by CR LF. With no
// rows at all, the result is the byte order mark alone.
std::string write_csv_file(const std::vector<CsvRow> &rows) {
  std::string out = "\xEF\xBB\xBF";
  for (const auto &row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0)
        out += ';';
      const std::string &cell = row[i];
      // A comma needs no quoting, because ";" is the separator.
      if (cell.find_first_of(";\"\r\n") == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (const char c : cell) {
        if (c == '"')
          out += '"';
        out += c;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

// For example, "=A1" becomes "'=A1", which the spreadsheet shows as text. An empty text stays
// empty.
std::string csv_text_cell(std::string_view text) {
  if (!text.empty() && std::string_view("+-=@\t\r").find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

// Traced examples: "1200.5" becomes "1200,5" in French or Arabic and stays "1200.5" in English.
// "1.2.3" has two dots, so it becomes a text cell. "-5" stops at the minus sign and, through the
// guard, becomes "'-5".
std::string csv_number_cell(std::string_view text, Lang lang) {
  std::size_t dots = 0;
  for (const char c : text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return csv_text_cell(text);
  }
  if (dots > 1)
    return csv_text_cell(text);
  std::string out(text);
  if (lang != Lang::en)
    for (char &c : out)
      if (c == '.')
        c = ',';
  return out;
}

std::string csv_price_cell(const std::optional<records::Amount> &price, Lang lang) {
  if (!price)
    return {};
  // The magnitude keeps a negative amount's centimes two plain digits.
  const std::uint64_t magnitude = price->centimes < 0
                                      ? 0 - static_cast<std::uint64_t>(price->centimes)
                                      : static_cast<std::uint64_t>(price->centimes);
  // Subtracting in unsigned arithmetic gives the magnitude even for the lowest int64 value. For
  // example, -105 centimes gives magnitude 105 and prints "-1,05" in French.
  return fmt::format("{}{}{}{:02}", price->centimes < 0 ? "-" : "", magnitude / 100,
                     lang == Lang::en ? '.' : ',', magnitude % 100);
}

// The cells line up with the 13 headers of csv_order_rows. Length, width, height, area and the
// cell after the unit stay empty. The supplier and category cells go in as given: the caller has
// already guarded the supplier, and the category is a fixed text.
CsvRow order_stock_row(Lang lang, std::string_view supplier, std::string_view category,
                       const costing::StockLine &line) {
  return {std::string(supplier),
          std::string(category),
          csv_text_cell(line.code),
          csv_text_cell(line.name),
          csv_text_cell(line.colour),
          {},
          {},
          {},
          csv_number_cell(line.needed, lang),
          csv_number_cell(line.quantity, lang),
          order_unit_label(line.unit, lang),
          {},
          csv_price_cell(line.price, lang)};
}

std::vector<CsvRow> csv_order_rows(const costing::OrderList &order, Lang lang) {
  std::vector<CsvRow> out;
  out.push_back(header({{"Fournisseur", "المورد", "Supplier"},
                        {"Catégorie", "الفئة", "Category"},
                        {"Code", "الرمز", "Code"},
                        {"Désignation", "الاسم", "Name"},
                        {"Couleur", "اللون", "Colour"},
                        {"Longueur (mm)", "الطول (mm)", "Length (mm)"},
                        {"Largeur (mm)", "العرض (mm)", "Width (mm)"},
                        {"Hauteur (mm)", "الارتفاع (mm)", "Height (mm)"},
                        {"Besoin", "المطلوب", "Needed"},
                        kQuantity,
                        {"Unité", "الوحدة", "Unit"},
                        {"Surface (m²)", "المساحة (m²)", "Area (m²)"},
                        {"Prix net (DH)", "السعر الصافي (DH)", "Net price (DH)"}},
                       lang));
  for (const costing::SupplierOrder &s : order.suppliers) {
    // The supplier cell is guarded once and reused on every row of that supplier.
    const std::string supplier = csv_text_cell(s.supplier);
    for (const costing::BarLine &bar : s.bars)
      out.push_back({supplier,
                     std::string(in(kOrderBars, lang)),
                     csv_text_cell(bar.code),
                     csv_text_cell(bar.name),
                     csv_text_cell(bar.colour),
                     csv_number_cell(bar.length, lang),
                     {},
                     {},
                     {},
                     std::to_string(bar.count),
                     std::string(in({"barre", "قضيب", "bar"}, lang)),
                     {},
                     csv_price_cell(bar.price, lang)});
    // Within one supplier, the four kinds of line follow in a fixed order and are never
    // interleaved.
    for (const costing::StockLine &line : s.accessories)
      out.push_back(order_stock_row(lang, supplier, in(kOrderAccessories, lang), line));
    for (const costing::StockLine &line : s.gaskets)
      out.push_back(order_stock_row(lang, supplier, in(kOrderGaskets, lang), line));
    for (const costing::PaneLine &pane : s.glass)
      out.push_back({supplier,
                     std::string(in(kOrderPanes, lang)),
                     csv_text_cell(pane.code),
                     csv_text_cell(pane.name),
                     {},
                     {},
                     csv_number_cell(pane.width, lang),
                     csv_number_cell(pane.height, lang),
                     {},
                     std::to_string(pane.quantity),
                     std::string(in({"vitrage", "لوح زجاجي", "pane"}, lang)),
                     csv_number_cell(pane.m2, lang),
                     csv_price_cell(pane.price, lang)});
  }
  return out;
}

// Any list name other than "cut_list" or "glass" is written as the accessories list.
std::vector<CsvRow> csv_pack_list_rows(const PackView &pack, std::string_view list, Lang lang) {
  std::vector<CsvRow> out;
  if (list == "cut_list")
    cut_list_rows(pack, lang, out);
  else if (list == "glass")
    glass_rows(pack, lang, out);
  else
    accessory_rows(pack, lang, out);
  return out;
}

} // namespace tobrek::app::documents
