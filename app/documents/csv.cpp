#include "documents/csv.hpp"

#include <array>

namespace tobrek::app::documents {

namespace {

using store::Lang;

// One text per language, in the order fr, ar, en.
using Texts = std::array<std::string_view, 3>;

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

std::string angle_cell(std::string_view angle, Lang lang) {
  if (angle.ends_with("deg"))
    angle.remove_suffix(3);
  return csv_number_cell(angle, lang);
}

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
    const std::string unit(group.unit == "piece" ? in({"pièce", "قطعة", "piece"}, lang) : "mm / m");
    for (const auto &row : group.rows)
      out.push_back({csv_text_cell(group.code), csv_text_cell(group.name), unit,
                     csv_text_cell(row.position), csv_text_cell(row.role),
                     std::to_string(row.quantity), csv_number_cell(row.each, lang),
                     csv_number_cell(row.total, lang)});
  }
}

} // namespace

std::string write_csv_file(const std::vector<CsvRow> &rows) {
  std::string out = "\xEF\xBB\xBF";
  for (const auto &row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0)
        out += ';';
      const std::string &cell = row[i];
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

std::string csv_text_cell(std::string_view text) {
  if (!text.empty() && std::string_view("+-=@\t\r").find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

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
