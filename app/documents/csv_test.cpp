/*
 * Tests the CSV cell and file writers, the pack and order list rows in each language, the check of
 * requested list names and the registered export of those lists. Pure tests compare whole CSV
 * texts, while the `CsvExport` fixture opens a fresh workspace database and a fixed clock so that
 * file names, stamps and register rows can be compared exactly. The last test uses a database
 * trigger to make one insert fail and then checks that neither files nor rows remain.
 */
#include "documents/csv.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "documents/csv_export.hpp"
#include "documents/exports.hpp"
#include "documents/testdata/pack_fixture.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::documents {
namespace {

namespace fs = std::filesystem;
using store::Lang;
using namespace testdata;

TEST(CsvCells, GuardFormulasAndWriteTheLanguagesDecimalMark) {
  // A leading =, -, +, @, tab or carriage return gets an apostrophe in front. Only the first
  // character counts, so "A=1" stays as it is, and a cell that already starts with an apostrophe
  // is left alone.
  const std::pair<std::string, std::string> text_cases[] = {
      {"=A1", "'=A1"}, {"-x", "'-x"},  {"+1", "'+1"}, {"@sum", "'@sum"}, {"\tx", "'\tx"},
      {"\rx", "'\rx"}, {"A=1", "A=1"}, {"", ""},      {"'a", "'a"},
  };
  for (const auto &[in, out] : text_cases)
    EXPECT_EQ(csv_text_cell(in), out) << in;
  struct NumberCase {
    std::string in;
    std::string fr;
    std::string en;
  };
  // Only a number with exactly one dot gets its mark changed, so "1.2.3", "12,5" and "1 200" pass
  // through unchanged. A leading minus is guarded as in text cells, so "-5" becomes "'-5" in every
  // language.
  const NumberCase number_cases[] = {
      {"1234.5", "1234,5", "1234.5"},
      {"90", "90", "90"},
      {"1.2.3", "1.2.3", "1.2.3"},
      {"12,5", "12,5", "12,5"},
      {"-5", "'-5", "'-5"},
      {"1 200", "1 200", "1 200"},
      {"", "", ""},
      {".5", ",5", ".5"},
  };
  for (const auto &c : number_cases) {
    EXPECT_EQ(csv_number_cell(c.in, Lang::fr), c.fr) << c.in;
    // Arabic shares the comma decimal mark with French.
    EXPECT_EQ(csv_number_cell(c.in, Lang::ar), c.fr) << c.in;
    EXPECT_EQ(csv_number_cell(c.in, Lang::en), c.en) << c.in;
  }
}

// Cells holding ";", a quote or a line break are wrapped in quotes, and each inner quote is
// doubled. An empty cell is nothing between separators, and every row ends with CR LF, the last
// one included.
TEST(CsvFile, QuotesWhatWouldSplitACellAndEndsEveryRow) {
  EXPECT_EQ(write_csv_file({{"a;b", "say \"hi\"", "x\ny", "plain", ""}, {"1"}}),
            "\xEF\xBB\xBF\"a;b\";\"say \"\"hi\"\"\";\"x\ny\";plain;\r\n1\r\n");
  EXPECT_EQ(write_csv_file({{"h"}}), "\xEF\xBB\xBFh\r\n");
}

// Builds the shared pack from the test snapshot with a clock fixed at the epoch. Plan id 7 is what
// the export test later finds as "plan 7" in the file name, and `.value()` makes a build failure
// throw inside the test.
PackView fixture_pack(const std::string &language) {
  const store::FixedClock clock(store::Clock::time_point{}, 0);
  cutting::PlanRow row;
  row.id = 7;
  row.optimizer_version = "0.2.0";
  row.snapshot = pack_snapshot();
  row.snapshot_format = 1;
  row.parsed = pack_plan();
  return build_pack_view(row, PackPlanState::current, {"Atelier Nord", "Villa 3", {}, "t"},
                         {1, {"cut_list", "glass", "accessories"}, language}, clock)
      .value();
}

std::string csv_of(std::string_view list, Lang lang) {
  // The pack is built in the same language as the CSV, so translated piece names and column titles
  // agree with each other.
  return write_csv_file(
      csv_pack_list_rows(fixture_pack(std::string(store::lang_text(lang))), list, lang));
}

// Only the headers, the piece labels and the units come from the language. Codes, names and
// colours keep the fixture's text, and decimals keep their digits and change only the mark, so
// "600.0" becomes "600,0" and not "600".
TEST(CsvFile, WritesThePackListsInEachLanguage) {
  EXPECT_EQ(csv_of("cut_list", Lang::fr),
            "\xEF\xBB\xBF"
            "Code article;Désignation;Couleur;Position;Pièce;Longueur (mm);Angle début;Angle "
            "fin;Quantité\r\n"
            "EX-100;\"Frame; outer\";RAL 9016;'=A1;Traverse haute;1200;90;90;2\r\n"
            "EX-100;\"Frame; outer\";RAL 9016;B2;sash;800;90;90;1\r\n");
  EXPECT_EQ(csv_of("glass", Lang::fr),
            "\xEF\xBB\xBF"
            "Position;Pièce;Vitrage;Largeur (mm);Hauteur (mm);Quantité\r\n"
            "B2;pane;;600,0;900;2\r\n"
            "'=A1;Vitre;4/16/4;600;900;2\r\n");
  EXPECT_EQ(csv_of("accessories", Lang::fr),
            "\xEF\xBB\xBF"
            "Code;Désignation;Unité;Position;Pièce;Quantité;Unitaire;Total\r\n"
            "G-1;Gasket;mm / m;'=A1;gasket;2;1200;2,4\r\n"
            "H-1;Hinge;pièce;B2;hinge;1;2;2\r\n"
            "H-1;Hinge;pièce;'=A1;hinge;2;3;6\r\n");
  EXPECT_EQ(csv_of("cut_list", Lang::en),
            "\xEF\xBB\xBF"
            "Code;Name;Colour;Position;Piece;Length (mm);Start angle;End angle;Quantity\r\n"
            "EX-100;\"Frame; outer\";RAL 9016;'=A1;Top rail;1200;90;90;2\r\n"
            "EX-100;\"Frame; outer\";RAL 9016;B2;sash;800;90;90;1\r\n");
  EXPECT_EQ(csv_of("glass", Lang::en), "\xEF\xBB\xBF"
                                       "Position;Piece;Glazing;Width (mm);Height (mm);Quantity\r\n"
                                       "B2;pane;;600.0;900;2\r\n"
                                       "'=A1;Pane;4/16/4;600;900;2\r\n");
  EXPECT_EQ(csv_of("accessories", Lang::en), "\xEF\xBB\xBF"
                                             "Code;Name;Unit;Position;Piece;Quantity;Each;Total\r\n"
                                             "G-1;Gasket;mm / m;'=A1;gasket;2;1200;2.4\r\n"
                                             "H-1;Hinge;piece;B2;hinge;1;2;2\r\n"
                                             "H-1;Hinge;piece;'=A1;hinge;2;3;6\r\n");
  EXPECT_EQ(csv_of("cut_list", Lang::ar),
            "\xEF\xBB\xBF"
            "الرمز;الاسم;اللون;الموضع;القطعة;الطول (mm);زاوية البداية;زاوية النهاية;الكمية\r\n"
            "EX-100;\"Frame; outer\";RAL 9016;'=A1;العارضة العليا;1200;90;90;2\r\n"
            "EX-100;\"Frame; outer\";RAL 9016;B2;sash;800;90;90;1\r\n");
  EXPECT_EQ(csv_of("glass", Lang::ar), "\xEF\xBB\xBF"
                                       "الموضع;القطعة;التزجيج;العرض (mm);الارتفاع (mm);الكمية\r\n"
                                       "B2;pane;;600,0;900;2\r\n"
                                       "'=A1;لوح;4/16/4;600;900;2\r\n");
  EXPECT_EQ(csv_of("accessories", Lang::ar),
            "\xEF\xBB\xBF"
            "الرمز;الاسم;الوحدة;الموضع;القطعة;الكمية;للقطعة;المجموع\r\n"
            "G-1;Gasket;mm / m;'=A1;gasket;2;1200;2,4\r\n"
            "H-1;Hinge;قطعة;B2;hinge;1;2;2\r\n"
            "H-1;Hinge;قطعة;'=A1;hinge;2;3;6\r\n");
}

// Angles as a pack may carry them, with their unit.
TEST(CsvFile, DropsTheDegreeUnitOfAnAngle) {
  // A bare pack with one cut group shows how each row cell is mapped. Row 0 is the header, hence
  // `.at(1)`; "45deg" loses its unit, and "1234.5" takes the French comma.
  PackView pack;
  cutting::CutGroup group;
  group.profile_code = "P";
  group.rows.push_back({"A1", "r", 1, "1234.5", "45deg", "90", "square"});
  pack.cut_list = std::vector{group};
  EXPECT_EQ(csv_pack_list_rows(pack, "cut_list", Lang::fr).at(1),
            (CsvRow{"P", "", "", "A1", "r", "1234,5", "45", "90", "1"}));
}

TEST(CheckCsvLists, RefusesEmptyRepeatedAndUnknownNames) {
  // The names are case-sensitive, so "Glass" is refused, and repeating "order" is refused like
  // repeating a pack list.
  const std::vector<std::string> refused[] = {
      {}, {"cut_list", "cut_list"}, {"bars"}, {"Glass"}, {"order", "order"}};
  for (const auto &lists : refused)
    EXPECT_EQ(check_csv_lists(lists).error(),
              store::error_with_param(store::coded_error(store::ErrorCode::E_UNKNOWN_FIELD),
                                      "field", "lists"));
  EXPECT_TRUE(check_csv_lists({"accessories", "cut_list"}));
  EXPECT_TRUE(check_csv_lists({"order", "glass"}));
  // The pack documents follow the pack's own order rather than the requested one, and "order" is
  // dropped because it is not a pack document.
  EXPECT_EQ(csv_pack_documents({"accessories", "order", "cut_list"}),
            (std::vector<std::string>{"cut_list", "accessories"}));
  EXPECT_TRUE(csv_pack_documents({"order"}).empty());
}

// Two suppliers: every kind of line, a pack and a roll, a line without a
// price, cells to guard and to quote, and decimals to localise.
costing::OrderList fixture_order(Lang lang) {
  // Prices are built from centimes in the export's language, so 1234567 is later written as
  // "12345,67" or "12345.67".
  const auto price = [lang](std::int64_t c) { return records::amount_of(c, lang); };
  costing::SupplierOrder alu{"Alu; Nord", {}, {}, {}, {}, price(0), true};
  alu.bars = {{"EX-100", "Frame", "RAL 9016", "6500", 3, price(1234567)},
              {"EX-100", "Frame", "", "6000.5", 1, std::nullopt}};
  alu.accessories = {{"H-1", "Hinge", "", "pack", "23", "3", price(7)}};
  alu.gaskets = {{"G-1", "Gasket", "", "roll", "12.5", "1", price(123456)},
                 {"G-2", "=Seal", "", "m", "0.75", "0.75", std::nullopt}};
  alu.glass = {{"V-4", "Glass \"clear\"", "600.5", "900", 2, "1.0809", price(5)}};
  costing::SupplierOrder other{"-Verre", {}, {}, {}, {}, price(0), false};
  other.accessories = {{"S-1", "Screw", "RAL 9016", "piece", "40", "40", price(100)}};
  costing::OrderList order;
  order.plan_id = 12;
  order.with_prices = true;
  order.suppliers = {alu, other};
  // Neither the unlisted codes nor the glass left unordered show up in the expected CSV texts
  // below.
  order.not_listed = {"99"};
  order.glass_not_ordered = {"B2"};
  return order;
}

// Each supplier's lines come in the order bars, accessories, gaskets, glass. A missing price
// leaves the last cell empty, and "pack" and "roll" are translated while "m" stays as written.
// "=Seal" and "-Verre" are guarded, "Alu; Nord" is quoted, and the area "1.0809" only changes its
// decimal mark.
TEST(CsvFile, WritesTheOrderListInEachLanguage) {
  const auto csv = [](Lang lang) {
    return write_csv_file(csv_order_rows(fixture_order(lang), lang));
  };
  EXPECT_EQ(
      csv(Lang::fr),
      "\xEF\xBB\xBF"
      "Fournisseur;Catégorie;Code;Désignation;Couleur;Longueur (mm);Largeur (mm);Hauteur "
      "(mm);Besoin;Quantité;Unité;Surface (m²);Prix net (DH)\r\n"
      "\"Alu; Nord\";Barres;EX-100;Frame;RAL 9016;6500;;;;3;barre;;12345,67\r\n"
      "\"Alu; Nord\";Barres;EX-100;Frame;;6000,5;;;;1;barre;;\r\n"
      "\"Alu; Nord\";Accessoires;H-1;Hinge;;;;;23;3;lot;;0,07\r\n"
      "\"Alu; Nord\";Joints;G-1;Gasket;;;;;12,5;1;rouleau;;1234,56\r\n"
      "\"Alu; Nord\";Joints;G-2;'=Seal;;;;;0,75;0,75;m;;\r\n"
      "\"Alu; Nord\";Vitrages;V-4;\"Glass \"\"clear\"\"\";;;600,5;900;;2;vitrage;1,0809;0,05\r\n"
      "'-Verre;Accessoires;S-1;Screw;RAL 9016;;;;40;40;pièce;;1,00\r\n");
  EXPECT_EQ(
      csv(Lang::en),
      "\xEF\xBB\xBF"
      "Supplier;Category;Code;Name;Colour;Length (mm);Width (mm);Height "
      "(mm);Needed;Quantity;Unit;Area (m²);Net price (DH)\r\n"
      "\"Alu; Nord\";Bars;EX-100;Frame;RAL 9016;6500;;;;3;bar;;12345.67\r\n"
      "\"Alu; Nord\";Bars;EX-100;Frame;;6000.5;;;;1;bar;;\r\n"
      "\"Alu; Nord\";Accessories;H-1;Hinge;;;;;23;3;pack;;0.07\r\n"
      "\"Alu; Nord\";Gaskets;G-1;Gasket;;;;;12.5;1;roll;;1234.56\r\n"
      "\"Alu; Nord\";Gaskets;G-2;'=Seal;;;;;0.75;0.75;m;;\r\n"
      "\"Alu; Nord\";Glass panes;V-4;\"Glass \"\"clear\"\"\";;;600.5;900;;2;pane;1.0809;0.05\r\n"
      "'-Verre;Accessories;S-1;Screw;RAL 9016;;;;40;40;piece;;1.00\r\n");
  EXPECT_EQ(csv(Lang::ar),
            "\xEF\xBB\xBF"
            "المورد;الفئة;الرمز;الاسم;اللون;الطول (mm);العرض (mm);الارتفاع "
            "(mm);المطلوب;الكمية;الوحدة;المساحة (m²);السعر الصافي (DH)\r\n"
            "\"Alu; Nord\";القضبان;EX-100;Frame;RAL 9016;6500;;;;3;قضيب;;12345,67\r\n"
            "\"Alu; Nord\";القضبان;EX-100;Frame;;6000,5;;;;1;قضيب;;\r\n"
            "\"Alu; Nord\";الإكسسوارات;H-1;Hinge;;;;;23;3;علبة;;0,07\r\n"
            "\"Alu; Nord\";الجوانات;G-1;Gasket;;;;;12,5;1;لفة;;1234,56\r\n"
            "\"Alu; Nord\";الجوانات;G-2;'=Seal;;;;;0,75;0,75;m;;\r\n"
            "\"Alu; Nord\";الألواح الزجاجية;V-4;\"Glass \"\"clear\"\"\";;;600,5;900;;2;لوح "
            "زجاجي;1,0809;0,05\r\n"
            "'-Verre;الإكسسوارات;S-1;Screw;RAL 9016;;;;40;40;قطعة;;1,00\r\n");
  // A list with nothing to order is its header alone.
  EXPECT_EQ(csv_order_rows(costing::OrderList{}, Lang::en).size(), 1u);
}

TEST(CsvCells, PricesAndOrderUnits) {
  // Centimes always get two decimals, so 5 gives "0,05" and 100 gives "1,00". A negative price
  // keeps its bare minus, with no apostrophe in front.
  const std::tuple<std::optional<std::int64_t>, std::string, std::string> prices[] = {
      {std::nullopt, "", ""},
      {0, "0,00", "0.00"},
      {5, "0,05", "0.05"},
      {100, "1,00", "1.00"},
      {123456, "1234,56", "1234.56"},
      {-250, "-2,50", "-2.50"}};
  for (const auto &[centimes, fr, en] : prices) {
    std::optional<records::Amount> price;
    if (centimes)
      price = records::Amount{*centimes, "x"};
    EXPECT_EQ(csv_price_cell(price, Lang::fr), fr);
    EXPECT_EQ(csv_price_cell(price, Lang::ar), fr);
    EXPECT_EQ(csv_price_cell(price, Lang::en), en);
  }
  const costing::StockLine odd{"C", "N", "", "kg", "1", "1", std::nullopt};
  // In the Joints category, a line whose unit is "kg" is written with the unit "m" in cell 10.
  EXPECT_EQ(order_stock_row(Lang::fr, "S", "Joints", odd).at(10), "m");
}

class CsvExport : public ::testing::Test {
protected:
  // The database is held in an optional because it can only be built after the workspace opens,
  // and ASSERT stops the test before `emplace` when it does not.
  void SetUp() override {
    auto opened = backup::open_workspace_db(ws.file(), clock);
    ASSERT_TRUE(opened) << store::fmt_app_error(opened.error());
    db.emplace(std::move(*opened));
  }
  // Returns the sorted file names in the exports folder, or nothing when the folder has not been
  // created yet.
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    if (fs::exists(exports))
      for (const auto &entry : fs::directory_iterator(exports))
        out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  app::testdata::FreshWorkspace ws;
  // 2025-03-01 08:15:30.042 UTC, shown one hour later.
  const store::FixedClock clock{app::testdata::fixed_instant + std::chrono::milliseconds(42), 3600};
  std::optional<store::Db> db;
  const fs::path exports = ws.data() / "exports";
};

TEST_F(CsvExport, WritesOneRegisteredFilePerListWithOneStamp) {
  const PackView pack = fixture_pack("en");
  const CsvTarget target{*db, exports, clock};
  // The rows come back in the requested order, glass first, not in the pack's order.
  auto rows = write_csv_exports(target, 1, {&pack}, {"glass", "cut_list"}, Lang::en);
  ASSERT_TRUE(rows) << store::fmt_app_error(rows.error());
  ASSERT_EQ(rows->size(), 2u);
  const std::string glass = "Atelier Nord \u2013 Villa 3 \u2013 plan 7 \u2013 glass \u2013 en "
                            "\u2013 20250301-091530-042.csv";
  // The file name follows `document_file_name`: customer, project, plan id, the single list, the
  // language and the stamp.
  EXPECT_EQ((*rows)[0].path, (exports / glass).string());
  EXPECT_EQ((*rows)[0].documents, std::vector<std::string>{"glass"});
  EXPECT_EQ((*rows)[0].created_at, "2025-03-01 09:15");
  EXPECT_EQ((*rows)[1].documents, std::vector<std::string>{"cut_list"});
  std::ifstream in(exports / glass, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), csv_of("glass", Lang::en));

  // The same export again in the same millisecond gets the counter.
  auto again = write_csv_exports(target, 1, {&pack}, {"glass"}, Lang::en);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->at(0).path.ends_with("20250301-091530-042 (2).csv"));
}

// The order file takes its customer, project and plan id 12 from the order document, while the
// glass file still comes from the pack.
TEST_F(CsvExport, TheOrderListIsNamedFromItsOwnDocument) {
  const PackView pack = fixture_pack("fr");
  const costing::OrderDoc order{"fr",         "Client Sud", "Maison",
                                std::nullopt, "t",          fixture_order(Lang::fr)};
  const CsvTarget target{*db, exports, clock};
  auto rows = write_csv_exports(target, 1, {&pack, &order}, {"order", "glass"}, Lang::fr);
  ASSERT_TRUE(rows) << store::fmt_app_error(rows.error());
  ASSERT_EQ(rows->size(), 2u);
  const std::string name = "Client Sud \u2013 Maison \u2013 plan 12 \u2013 order \u2013 fr "
                           "\u2013 20250301-091530-042.csv";
  EXPECT_EQ((*rows)[0].path, (exports / name).string());
  EXPECT_EQ((*rows)[0].documents, std::vector<std::string>{"order"});
  EXPECT_EQ((*rows)[0].plan_id, 12);
  EXPECT_EQ((*rows)[0].project_id, 1);
  EXPECT_EQ((*rows)[1].documents, std::vector<std::string>{"glass"});
  std::ifstream in(exports / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), write_csv_file(csv_order_rows(order.order, Lang::fr)));
}

TEST_F(CsvExport, AFailurePartWayTakesBackWhatWasWritten) {
  {
    auto guard = store::lock_db(*db);
    // The trigger aborts only the glass row. The cut_list file and row are already made when the
    // glass insert fails, and the export must take both back.
    ASSERT_TRUE(guard->conn().exec(
        "CREATE TRIGGER full BEFORE INSERT ON exports WHEN NEW.documents = 'glass' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  const CsvTarget target{*db, exports, clock};
  const PackView pack = fixture_pack("fr");
  auto rows = write_csv_exports(target, 1, {&pack}, {"cut_list", "glass"}, Lang::fr);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), store::AppErrorKind::Db);
  // An empty listing also shows that the exports folder holds no file, not even the one reserved
  // for the glass list.
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(list_exports(*db, std::nullopt).value().empty());
}

} // namespace
} // namespace tobrek::app::documents
