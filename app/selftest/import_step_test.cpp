/*
 * Tests the import step. They check that the reader sees both price lists as the expected rows,
 * and that the step passes twice on one folder. They also check that an existing article, altered
 * workspace answers and a folder that cannot be made each fail with their own text. Altered
 * answers come from a client that wraps the real workspace thread of a fake host.
 */
#include "selftest/import_step.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "pricing/import_source.hpp"
#include "selftest/testdata/fake_host.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

// Each test works on the folder dir and the workspace client ws that OpenRun gives.
class ImportStep : public testing::OpenRun {
protected:
  std::string fixture(std::string_view name) const {
    return (dir / "import-fixtures" / name).string();
  }
};

TEST(ImportFixtures, BothPriceListsReadAsTheirRows) {
  store::TempDir dir;
  const std::pair<const char *, std::string_view> files[] = {{"book.xlsx", price_workbook_fixture},
                                                             {"list.csv", price_text_fixture}};
  for (const auto &[name, bytes] : files)
    std::ofstream(dir / name, std::ios::binary) << bytes;
  auto book = pricing::read_import_file(dir / "book.xlsx", 0, pricing::Decimal::dot, std::nullopt);
  ASSERT_TRUE(book.has_value()) << store::fmt_app_error(book.error());
  const pricing::Rows book_rows{{"Code", "Name", "Price"},
                                {"AB100", "Frame", "45.37"},
                                {"AB200", "Sash", "1234.56"},
                                {"AB300", "Gasket", "12.5"}};
  EXPECT_EQ(book->rows, book_rows);
  EXPECT_EQ(book->sheets, std::vector<std::string>{"Prices"});
  auto text = pricing::read_import_file(dir / "list.csv", 0, pricing::Decimal::dot, std::nullopt);
  ASSERT_TRUE(text.has_value()) << store::fmt_app_error(text.error());
  // A header row and four data rows. The text list's numbers stay as written, decimal comma and
  // space included.
  ASSERT_EQ(text->rows.size(), 5u);
  EXPECT_EQ(text->rows[0], (std::vector<std::string>{"Code", "Désignation", "Prix", "Unité"}));
  EXPECT_EQ(text->rows[2], (std::vector<std::string>{"AB200", "Ouvrant", "1 234,56", "m"}));
  // The size is pinned, so the copy the step writes can be checked against it later.
  EXPECT_EQ(price_text_fixture.size(), 135u);
}

TEST_F(ImportStep, BothListsAreImportedAndRevertedAgainOnTheSameFolder) {
  const std::string passed = "3 rows imported and reverted; 4 rows imported and reverted";
  EXPECT_EQ(detail(selftest_import_fixture(dir.path(), ws)), passed);
  // The files of an earlier run are replaced, not added to.
  EXPECT_EQ(detail(selftest_import_fixture(dir.path(), ws)), passed);
  EXPECT_EQ(std::filesystem::file_size(fixture("price-import-semicolon.csv")), 135u);
  EXPECT_EQ(std::filesystem::file_size(fixture("price-import.xlsx")),
            price_workbook_fixture.size());
}

// An article of the supplier already there breaks what each check expects.
TEST_F(ImportStep, AnArticleOfTheSupplierAlreadyThereFailsTheWorkbookCase) {
  // AB100 of the same supplier already on file turns one of the workbook's three rows into an
  // update. The preview then counts 2 new, and the case fails.
  records::QuickAdd existing{"accessory", "AB100", "old", "Acme", {}, {}, {}, store::Lang::en};
  ASSERT_TRUE(ws(workspace::ItemsQuickAdd{existing}).has_value());
  EXPECT_EQ(detail(selftest_import_fixture(dir.path(), ws)),
            fixture("price-import.xlsx") +
                R"(: preview {"new":2,"refused":0,"skipped":0,"unchanged":0,"updated":1})");
  // The text list was never imported.
  auto listed = selftest_list_items(ws);
  ASSERT_TRUE(listed.has_value());
  // Only the earlier article remains: the failed case applied nothing, and the text case never
  // ran.
  EXPECT_EQ(listed->as_array()->size(), 1u);
}

// The answers are altered on their way back, as a faulty import would give
// them.
TEST(ImportStepChecks, EachCheckAfterTheApplyFailsWithItsText) {
  struct AlteredCase {
    const char *name;
    std::function<void(workspace::Reply &)> alter;
    std::string detail;
  };
  const AlteredCase cases[] = {
      {"another price",
       [](workspace::Reply &reply) {
         if (auto *items = std::get_if<workspace::reply::Items>(&reply))
           for (auto &item : items->value)
             if (item.code == "AB100")
               item.prices.at(0).centimes = 4538;
       },
       "price-import.xlsx: AB100 is not 45,37 after apply"},
      {"an article too many",
       [](workspace::Reply &reply) {
         if (auto *items = std::get_if<workspace::reply::Items>(&reply);
             items && !items->value.empty())
           items->value.push_back(items->value.front());
       },
       "price-import.xlsx: 4 items after apply"},
      {"a revert that removed nothing",
       [](workspace::Reply &reply) {
         if (auto *reverted = std::get_if<workspace::reply::ImportReverted>(&reply))
           reverted->value.removed_items = 0;
       },
       R"(price-import.xlsx: revert {"removedItems":0,"restored":3,"skipped":[]})"},
  };
  for (const AlteredCase &c : cases) {
    // Each case gets a fresh folder and host, so a case that fails before its revert leaves
    // nothing behind for the next one.
    store::TempDir dir;
    testing::FakeHost host;
    ASSERT_TRUE(host.open_run(dir.path()));
    const WorkspaceClient altered =
        [&c, real = *host.workspace()](workspace::WorkspaceRequest request) {
          auto answer = real(std::move(request));
          if (answer)
            c.alter(*answer);
          return answer;
        };
    EXPECT_EQ(detail(selftest_import_fixture(dir.path(), altered)),
              (dir / "import-fixtures" / "").string() + c.detail)
        << c.name;
  }
}

TEST_F(ImportStep, AFixtureFolderThatCannotBeMadeFailsAsAFileError) {
  // A file where the folder should go makes create_directories fail.
  std::ofstream(dir / "import-fixtures") << "a file";
  EXPECT_TRUE(detail(selftest_import_fixture(dir.path(), ws)).starts_with("io error: "));
}

} // namespace
} // namespace tobrek::app::selftest
