// The CSV files as a spreadsheet reads them: each file is opened by
// LibreOffice Calc (converted headless to its flat XML form) with ";" as
// separator, and every cell must come out as the value and type it holds in
// the pack: numbers as numbers in the file's decimal mark, texts as texts,
// formulas never. Skipped when LibreOffice is not installed.
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/process.hpp"

#include "documents/csv.hpp"
#include "documents/testdata/pack_fixture.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::documents {
namespace {

namespace fs = std::filesystem;
using store::Lang;

struct Cell {
  std::string type; // "float" or "string"
  std::string text; // the number's value, or the text shown
  bool operator==(const Cell &) const = default;
  friend void PrintTo(const Cell &c, std::ostream *out) { *out << c.type << " `" << c.text << "`"; }
};

std::string unescape_xml(std::string text) {
  const std::pair<std::string, std::string> entities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto &[from, to] : entities)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, from.size(), to);
  return text;
}

// The rows of the first sheet of a flat ODS file.
std::vector<std::vector<Cell>> sheet_rows(const fs::path &fods) {
  std::ifstream in(fods, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string xml = buffer.str();
  std::vector<std::vector<Cell>> rows;
  const std::regex row(R"(<table:table-row[^>]*>([\s\S]*?)</table:table-row>)");
  const std::regex cell(R"(<table:table-cell([^>]*?)(?:/>|>([\s\S]*?)</table:table-cell>))");
  const std::regex type(R"re(office:value-type="([a-z]+)")re");
  const std::regex value(R"re(office:value="([^"]*)")re");
  const std::regex formula(R"(table:formula=)");
  const std::regex repeated(R"re(table:number-columns-repeated="([0-9]+)")re");
  const std::regex paragraph(R"(<text:p>([\s\S]*?)</text:p>)");
  for (auto r = std::sregex_iterator(xml.begin(), xml.end(), row); r != std::sregex_iterator();
       ++r) {
    std::vector<Cell> cells;
    const std::string body = (*r)[1];
    for (auto c = std::sregex_iterator(body.begin(), body.end(), cell); c != std::sregex_iterator();
         ++c) {
      const std::string attributes = (*c)[1];
      const std::string content = (*c)[2];
      std::smatch m;
      Cell out;
      if (std::regex_search(attributes, formula))
        out.type = "formula";
      else if (std::regex_search(attributes, m, type))
        out.type = m[1];
      if (out.type == "float" && std::regex_search(attributes, m, value))
        out.text = m[1];
      else if (std::regex_search(content, m, paragraph))
        out.text = unescape_xml(std::regex_replace(std::string(m[1]), std::regex("<[^>]+>"), ""));
      // Equal neighbours are written once with their count.
      int times = 1;
      if (!out.type.empty() && std::regex_search(attributes, m, repeated))
        times = std::stoi(m[1]);
      for (int i = 0; i < times; ++i)
        cells.push_back(out);
    }
    while (!cells.empty() && cells.back() == Cell{})
      cells.pop_back();
    if (!cells.empty())
      rows.push_back(std::move(cells));
  }
  return rows;
}

// Converts the files as Calc opens them with the given locale (a Windows
// language id) deciding the decimal mark, quoted cells and special numbers
// (dates) read as its import dialog offers them.
void convert(const fs::path &dir, const std::vector<fs::path> &files, int locale) {
  std::vector<std::string> argv{"soffice",
                                "--headless",
                                "--norestore",
                                "-env:UserInstallation=file://" + (dir / "profile").string(),
                                "--infilter=CSV:59,34,76,1,," + std::to_string(locale) +
                                    ",false,false",
                                "--convert-to",
                                "fods",
                                "--outdir",
                                (dir / "out").string()};
  for (const auto &f : files)
    argv.push_back(f.string());
  auto run = platform::run_capture(argv, std::chrono::minutes(5));
  ASSERT_TRUE(run) << run.error().text;
  ASSERT_EQ(run->exit_code, 0) << run->out;
}

PackView calc_fixture_pack(std::string language) {
  const store::FixedClock clock(store::Clock::time_point{}, 0);
  cutting::PlanRow row;
  row.id = 7;
  row.optimizer_version = "0.2.0";
  row.snapshot = testdata::pack_snapshot();
  row.snapshot_format = 1;
  row.parsed = testdata::pack_plan();
  return build_pack_view(row, PackPlanState::current, {"C", "P", {}, "t"},
                         {1, {"cut_list", "glass", "accessories"}, std::move(language)}, clock)
      .value();
}

TEST(CsvInCalc, EveryCellOpensAsTheValueItHolds) {
  if (!platform::find_program("soffice"))
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: the CSV files are not opened in Calc";
  store::TempDir dir;
  const Lang langs[] = {Lang::fr, Lang::ar, Lang::en};
  const std::string_view lists[] = {"cut_list", "glass", "accessories"};
  for (const Lang lang : langs)
    for (const auto list : lists) {
      const PackView pack = calc_fixture_pack(std::string(store::lang_text(lang)));
      std::ofstream(dir.path() /
                        (std::string(list) + "-" + std::string(store::lang_text(lang)) + ".csv"),
                    std::ios::binary)
          << write_csv_file(csv_pack_list_rows(pack, list, lang));
    }
  const auto files_of = [&](std::initializer_list<Lang> these) {
    std::vector<fs::path> out;
    for (const Lang lang : these)
      for (const auto list : lists)
        out.push_back(dir.path() /
                      (std::string(list) + "-" + std::string(store::lang_text(lang)) + ".csv"));
    return out;
  };
  // French and Arabic files write "," as decimal mark: they open right in a
  // Calc whose locale reads "," so (French here); the English files in an
  // English one.
  convert(dir.path(), files_of({Lang::fr, Lang::ar}), 1036);
  convert(dir.path(), files_of({Lang::en}), 1033);

  const Cell pos{"string", "'=A1"}; // the guard keeps a formula out
  for (const Lang lang : langs) {
    const std::string l(store::lang_text(lang));
    const auto cut = sheet_rows(dir.path() / "out" / ("cut_list-" + l + ".fods"));
    ASSERT_EQ(cut.size(), 3u) << l;
    EXPECT_EQ(cut[0][0].text, lang == Lang::fr   ? "Code article"
                              : lang == Lang::ar ? "الرمز"
                                                 : "Code");
    EXPECT_EQ(cut[1], (std::vector<Cell>{{"string", "EX-100"},
                                         {"string", "Frame; outer"},
                                         {"string", "RAL 9016"},
                                         pos,
                                         cut[1][4],
                                         {"float", "1200"},
                                         {"float", "90"},
                                         {"float", "90"},
                                         {"float", "2"}}))
        << l;
    const auto glass = sheet_rows(dir.path() / "out" / ("glass-" + l + ".fods"));
    ASSERT_EQ(glass.size(), 3u) << l;
    EXPECT_EQ(glass[1][3], (Cell{"float", "600"})) << l;
    EXPECT_EQ(glass[2], (std::vector<Cell>{pos,
                                           glass[2][1],
                                           {"string", "4/16/4"},
                                           {"float", "600"},
                                           {"float", "900"},
                                           {"float", "2"}}))
        << l;
    const auto accessories = sheet_rows(dir.path() / "out" / ("accessories-" + l + ".fods"));
    ASSERT_EQ(accessories.size(), 4u) << l;
    EXPECT_EQ(accessories[1][6], (Cell{"float", "1200"})) << l;
    EXPECT_EQ(accessories[1][7], (Cell{"float", "2.4"})) << l;
  }
}

} // namespace
} // namespace tobrek::app::documents
