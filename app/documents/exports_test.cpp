/*
 * Checks the export helpers against real files and a real workspace database: names are built by
 * sanitize_file_name and document_file_name, reserved on disk by unique_file_path, and recorded
 * one row per file by the register functions. Several cases check both the row and the file,
 * because they have different lifetimes: removing a row keeps the file, a failed insert deletes
 * it, and doc_path_check answers from the file on disk.
 */
#include "documents/exports.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "store/temp_dir.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::documents {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += text;
  return out;
}

TEST(SanitizeFileName, ReplacesTrimsAndCapsNames) {
  // The cases pin two caps. One is at most 40 characters (45 "a" keep 40). The other is at most 64
  // bytes, cut on a character boundary: two-byte letters keep 32, three-byte ones 21 (63 bytes),
  // four-byte ones 16. Trailing spaces and dots go after the cut, so 38 "a" plus " .bc" is cut to
  // 38 "a" plus " " and "." and then trimmed, and a name trimmed to nothing becomes "_".
  const std::pair<std::string, std::string> cases[] = {
      {"  Fa\u00e7ade/Nord: bloc 2?  ", "Fa\u00e7ade_Nord_ bloc 2_"},
      {". . .", "_"},
      {"", "_"},
      {"\tAtelier", "_Atelier"},              // replaced before trimming
      {"A\u0085B\x7f<>\"\\|*", "A_B_______"}, // C1 controls too
      {repeat("a", 45), repeat("a", 40)},
      {repeat("a", 38) + " .bc", repeat("a", 38)},
      {"\u202fNord\u00a0", "Nord"},
      // 40 Arabic letters are 80 bytes: cut to 64 bytes on a boundary.
      {repeat("\u0628", 45), repeat("\u0628", 32)},
      {repeat("\u5ba2", 40), repeat("\u5ba2", 21)},
      {repeat("\U0001F600", 40), repeat("\U0001F600", 16)},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(DocumentFileName, JoinsTheNamedParts) {
  ExportMeta meta{"Atelier Nord", "Villa 3", {"cut_list", "glass"}, "fr", 12};
  EXPECT_EQ(document_file_name(meta, "20240131-153045-123"),
            "Atelier Nord \u2013 Villa 3 \u2013 plan 12 \u2013 cut_list+glass \u2013 fr \u2013 "
            "20240131-153045-123.pdf");
  // Naming all five documents is written as "all", and plan 0 is still printed; the third argument
  // replaces the pdf extension.
  meta.documents = {"cut_list", "bars", "glass", "accessories", "constructions"};
  meta.plan_id = 0;
  EXPECT_EQ(document_file_name(meta, "s", "csv"),
            "Atelier Nord \u2013 Villa 3 \u2013 plan 0 \u2013 all \u2013 fr \u2013 s.csv");
}

TEST(UniqueFilePath, ReservesAFreshFileAndCountsPastTakenOnes) {
  // Each call creates the file it returns and the missing "a/exports" folders, so repeating a name
  // counts on from (2); a name without extension gains ".pdf" only when counted.
  store::TempDir dir;
  const fs::path folder = dir.path() / "a" / "exports";
  EXPECT_EQ(unique_file_path(folder, "x.pdf").value(), folder / "x.pdf");
  EXPECT_EQ(unique_file_path(folder, "x.pdf").value(), folder / "x (2).pdf");
  EXPECT_EQ(unique_file_path(folder, "x.pdf").value(), folder / "x (3).pdf");
  EXPECT_EQ(unique_file_path(folder, "noext").value(), folder / "noext");
  EXPECT_EQ(unique_file_path(folder, "noext").value(), folder / "noext (2).pdf");
  // The reserved path already exists as an empty regular file.
  EXPECT_TRUE(fs::is_regular_file(folder / "x (3).pdf"));
  EXPECT_EQ(fs::file_size(folder / "x (3).pdf"), 0u);

  // A plain file where a parent folder should be makes folder creation fail, reported as an Io
  // error instead of a path.
  std::ofstream(dir.path() / "file") << "x";
  auto blocked = unique_file_path(dir.path() / "file" / "exports", "x.pdf");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), store::AppErrorKind::Io);
}

// The longest name two 40-character names can give still makes a file,
// with the largest counter, whatever their script.
TEST(UniqueFilePath, TheLongestNameFitsAFileNameOnLinux) {
  store::TempDir dir;
  // The worst case has two names of 40 four-byte characters and four documents, so the list is not
  // shortened to "all". It also uses the most negative plan id, the longest number, and the
  // largest 32-bit counter; the result must stay within 255 bytes and still be creatable.
  const std::string wide = repeat("\U0001F600", 40);
  ExportMeta meta{wide,
                  wide,
                  {"cut_list", "bars", "accessories", "constructions"},
                  "ar",
                  std::numeric_limits<std::int64_t>::min()};
  const std::string name = document_file_name(meta, "20240131-153045-123");
  const std::string counted = name.substr(0, name.rfind('.')) + " (4294967295).pdf";
  EXPECT_LE(counted.size(), 255u);
  EXPECT_TRUE(unique_file_path(dir.path(), counted)) << counted.size();
}

class Register : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = backup::open_workspace_db(ws.file(), ws.clock);
    ASSERT_TRUE(opened) << store::fmt_app_error(opened.error());
    db.emplace(std::move(*opened));
    fs::create_directories(exports);
  }
  // Writes a small file first so the row points at a real file; on a failed insert it records the
  // failure and returns an empty row.
  ExportRow add(std::int64_t project, const fs::path &path, std::string language = "fr") {
    std::ofstream(path) << "%PDF";
    auto row = insert_export_row(*db, {"C", "P", {"cut_list", "glass"}, language, 4}, project, path,
                                 "2025-03-01 09:15");
    EXPECT_TRUE(row) << store::fmt_app_error(row.error());
    return row.value_or(ExportRow{});
  }
  // Gives the issue code when the error carries one, else the formatted error, so a mismatch shows
  // readable text.
  std::string code_of(const store::AppError &error) {
    return error.issue() ? error.issue()->code : store::fmt_app_error(error);
  }

  app::testdata::FreshWorkspace ws;
  std::optional<store::Db> db;
  // Declared after ws because its initialiser calls ws.data(); members are built in declaration
  // order.
  const fs::path exports = ws.data() / "exports";
};

TEST_F(Register, ListsNewestFirstWithWhetherTheFileIsThere) {
  const ExportRow first = add(1, exports / "a.pdf");
  const ExportRow second = add(2, exports / "b.csv");
  EXPECT_EQ(first.documents, (std::vector<std::string>{"cut_list", "glass"}));
  EXPECT_EQ(export_row_json(first),
            R"({"id":1,"projectId":1,"projectName":"P","customerName":"C","planId":4,)"
            R"("documents":["cut_list","glass"],"language":"fr","path":")" +
                (exports / "a.pdf").string() +
                R"(","createdAt":"2025-03-01 09:15","missing":false})");
  fs::remove(exports / "a.pdf");
  auto all = list_exports(*db, std::nullopt).value();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, second.id);
  EXPECT_TRUE(all[1].missing);
  EXPECT_EQ(list_exports(*db, 2).value().size(), 1u);
  EXPECT_TRUE(list_exports(*db, 3).value().empty());

  // Removing a row leaves its file; a second removal finds nothing.
  ASSERT_TRUE(remove_export(*db, second.id));
  EXPECT_TRUE(fs::exists(exports / "b.csv"));
  EXPECT_EQ(remove_export(*db, second.id).error(), store::not_found_error(second.id));
  EXPECT_EQ(list_exports(*db, std::nullopt).value().size(), 1u);
}

TEST_F(Register, AFailedInsertDeletesTheFile) {
  const fs::path path = exports / "x.pdf";
  std::ofstream(path) << "%PDF";
  // With document "order" and language "de" this insert fails as a database error, and the file
  // written just before must be gone afterwards.
  auto row = insert_export_row(*db, {"C", "P", {"order"}, "de", 1}, 1, path, "t");
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().kind(), store::AppErrorKind::Db);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(list_exports(*db, std::nullopt).value().empty());
}

TEST_F(Register, OpensOnlyRegularPdfAndCsvFilesInsideTheExportsFolder) {
  // A sibling folder outside exports, a directory named like a pdf and a link from inside exports
  // to the sibling show that containment is judged on the resolved path. Files that do not exist
  // answer E_DOC_MISSING even outside the folder.
  fs::create_directories(ws.data() / "exports2");
  fs::create_directories(exports / "folder.pdf");
  fs::create_symlink(ws.data() / "exports2", exports / "link");
  std::ofstream(ws.data() / "exports2" / "out.pdf") << "%PDF";
  struct Case {
    fs::path path;
    std::string answer; // the code, or "ok"
  };
  const Case cases[] = {
      {exports / "a.pdf", "ok"},
      {exports / "b.PDF", "ok"},
      {exports / "c.Csv", "ok"},
      {exports / "." / "sub" / ".." / "d.pdf", "ok"},
      {exports / "e.txt", "E_DOC_PATH_REFUSED"},
      {exports / "noext", "E_DOC_PATH_REFUSED"},
      {exports / "f.pdfx", "E_DOC_PATH_REFUSED"},
      {ws.data() / "exports2" / "out.pdf", "E_DOC_PATH_REFUSED"},
      {exports / "link" / "out.pdf", "E_DOC_PATH_REFUSED"},
      {exports / "folder.pdf", "E_DOC_MISSING"},
      {exports / "gone.pdf", "E_DOC_MISSING"},
      {ws.data() / "elsewhere" / "gone.pdf", "E_DOC_MISSING"},
  };
  fs::create_directories(exports / "sub");
  for (const auto &c : cases) {
    std::int64_t id = 0;
    // Directories and the outside file get a row without add(), so nothing is written at those
    // paths first.
    if (fs::is_directory(c.path) || c.path.filename() == "out.pdf") {
      auto row = insert_export_row(*db, {"C", "P", {"glass"}, "fr", 1}, 1, c.path, "t");
      ASSERT_TRUE(row);
      id = row->id;
    } else {
      id = add(1, c.path).id;
      if (c.path.filename().string().starts_with("gone"))
        fs::remove(c.path);
    }
    auto checked = doc_path_check(*db, exports, id);
    if (c.answer == "ok") {
      ASSERT_TRUE(checked) << c.path << " " << store::fmt_app_error(checked.error());
      EXPECT_EQ(*checked, fs::canonical(c.path));
    } else {
      ASSERT_FALSE(checked) << c.path;
      EXPECT_EQ(code_of(checked.error()), c.answer) << c.path;
    }
  }
  EXPECT_EQ(doc_path_check(*db, exports, 999).error(), store::not_found_error(999));
  fs::remove_all(exports);
  EXPECT_EQ(code_of(doc_path_check(*db, exports, 1).error()), "E_DOC_MISSING");
}

} // namespace
} // namespace tobrek::app::documents
