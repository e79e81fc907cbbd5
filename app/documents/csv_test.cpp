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
    EXPECT_EQ(csv_number_cell(c.in, Lang::ar), c.fr) << c.in;
    EXPECT_EQ(csv_number_cell(c.in, Lang::en), c.en) << c.in;
  }
}

TEST(CsvFile, QuotesWhatWouldSplitACellAndEndsEveryRow) {
  EXPECT_EQ(write_csv_file({{"a;b", "say \"hi\"", "x\ny", "plain", ""}, {"1"}}),
            "\xEF\xBB\xBF\"a;b\";\"say \"\"hi\"\"\";\"x\ny\";plain;\r\n1\r\n");
  EXPECT_EQ(write_csv_file({{"h"}}), "\xEF\xBB\xBFh\r\n");
}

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
  return write_csv_file(
      csv_pack_list_rows(fixture_pack(std::string(store::lang_text(lang))), list, lang));
}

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
  PackView pack;
  cutting::CutGroup group;
  group.profile_code = "P";
  group.rows.push_back({"A1", "r", 1, "1234.5", "45deg", "90", "square"});
  pack.cut_list = std::vector{group};
  EXPECT_EQ(csv_pack_list_rows(pack, "cut_list", Lang::fr).at(1),
            (CsvRow{"P", "", "", "A1", "r", "1234,5", "45", "90", "1"}));
}

TEST(CheckCsvLists, RefusesEmptyRepeatedAndUnknownNames) {
  const std::vector<std::string> refused[] = {
      {}, {"cut_list", "cut_list"}, {"bars"}, {"Glass"}, {"order"}};
  for (const auto &lists : refused)
    EXPECT_EQ(check_csv_lists(lists).error(),
              store::error_with_param(store::coded_error(store::ErrorCode::E_UNKNOWN_FIELD),
                                      "field", "lists"));
  EXPECT_TRUE(check_csv_lists({"accessories", "cut_list"}));
  EXPECT_EQ(csv_pack_documents({"accessories", "cut_list"}),
            (std::vector<std::string>{"cut_list", "accessories"}));
}

class CsvExport : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = backup::open_workspace_db(ws.file(), clock);
    ASSERT_TRUE(opened) << store::fmt_app_error(opened.error());
    db.emplace(std::move(*opened));
  }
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
  auto rows = write_csv_exports(target, 1, pack, {"glass", "cut_list"}, Lang::en);
  ASSERT_TRUE(rows) << store::fmt_app_error(rows.error());
  ASSERT_EQ(rows->size(), 2u);
  const std::string glass = "Atelier Nord \u2013 Villa 3 \u2013 plan 7 \u2013 glass \u2013 en "
                            "\u2013 20250301-091530-042.csv";
  EXPECT_EQ((*rows)[0].path, (exports / glass).string());
  EXPECT_EQ((*rows)[0].documents, std::vector<std::string>{"glass"});
  EXPECT_EQ((*rows)[0].created_at, "2025-03-01 09:15");
  EXPECT_EQ((*rows)[1].documents, std::vector<std::string>{"cut_list"});
  std::ifstream in(exports / glass, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), csv_of("glass", Lang::en));

  // The same export again in the same millisecond gets the counter.
  auto again = write_csv_exports(target, 1, pack, {"glass"}, Lang::en);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->at(0).path.ends_with("20250301-091530-042 (2).csv"));
}

TEST_F(CsvExport, AFailurePartWayTakesBackWhatWasWritten) {
  {
    auto guard = store::lock_db(*db);
    ASSERT_TRUE(guard->conn().exec(
        "CREATE TRIGGER full BEFORE INSERT ON exports WHEN NEW.documents = 'glass' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  const CsvTarget target{*db, exports, clock};
  auto rows = write_csv_exports(target, 1, fixture_pack("fr"), {"cut_list", "glass"}, Lang::fr);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), store::AppErrorKind::Db);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(list_exports(*db, std::nullopt).value().empty());
}

} // namespace
} // namespace tobrek::app::documents
