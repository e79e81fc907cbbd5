/*
 * Tests for the price-list readers, checking each case against a stated outcome: delimited text
 * split into rows, the limits at their value and one past it, cell texts and digests, pasted text,
 * workbook and text fixtures saved by spreadsheet programs, and file names, sizes and encodings.
 * Outcomes are compared as short texts ("ok" or a code with its parameters) built by outcome_of,
 * so one table can hold both successes and refusals. The file cases write their bytes into a
 * temporary directory and read them back through read_import_file.
 */
#include "pricing/import_source.hpp"

#include "pricing/testdata/outcome.hpp"
#include "store/temp_dir.hpp"
#include "json/sha256.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tobrek::app::pricing {
namespace {

namespace fs = std::filesystem;
using records::ColumnRole;
using Role = ColumnRole::Role;
using testing::error_text;
using testing::outcome_of;

// Each case gives the text and the exact grid expected; the separator cases show the ties: ";"
// wins over "," and tab over both on equal counts, and tab is the choice when the first record
// holds no separator at all.
TEST(DelimitedText, SplitsAsTheFirstRecordSays) {
  struct Case {
    const char *what;
    std::string text;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"nothing", "", {}},
      {"a byte order mark alone", "\xEF\xBB\xBF", {}},
      {"semicolon over comma on a tie", "a;b,c\n", {{"a", "b,c"}}},
      {"comma when it is most", "a;b,c,d\n", {{"a;b", "c", "d"}}},
      {"tab over semicolon on a tie", "a\tb;c\n", {{"a", "b;c"}}},
      {"tab when there is none", "title\nx;y\n", {{"title"}, {"x;y"}}},
      {"tab over comma on a tie", "a\t\tb,c,d\n", {{"a", "", "b,c,d"}}},
      {"quoted separators are not counted", "\"x;y\",z\n", {{"x;y", "z"}}},
      {"an inch sign stops the count past the line end",
       "12\" a;b\nc;d\"e\n",
       {{"12\" a;b"}, {"c;d\"e"}}},
      {"a blank line is a row of one empty cell, a final line end adds none",
       "a\n\nb\n",
       {{"a"}, {""}, {"b"}}},
      {"CR LF as LF; a lone CR is dropped", "a;b\r\nc\rd;e\r\n", {{"a", "b"}, {"cd", "e"}}},
      {"doubled quotes, quotes inside a cell, text after a closing quote",
       "\"a\"\"b\";c\"d;\"e\"f\n",
       {{"a\"b", "c\"d", "ef"}}},
      {"a quoted line end keeps the record going", "\"a\nb\";c\nd;e", {{"a\nb", "c"}, {"d", "e"}}},
      {"a quote never closed runs to the end", "x;\"a\nb;c", {{"x", "a\nb;c"}}},
      {"spaces stay", " a ; b \n", {{" a ", " b "}}},
      {"a byte order mark is skipped",
       "\xEF\xBB\xBF"
       "Code;Prix\r\nA;1,5\r\n",
       {{"Code", "Prix"}, {"A", "1,5"}}},
  };
  // ASSERT stops at the first case that fails to parse, so a later EXPECT never reads the value of
  // a failed result.
  for (const auto &c : cases) {
    const auto rows = parse_delimited_text(c.text);
    ASSERT_TRUE(rows) << c.what << ": " << error_text(rows.error());
    EXPECT_EQ(*rows, c.rows) << c.what;
  }
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += unit;
  return out;
}

// Each limit appears twice, once at its value, which must pass, and once a step past it, which
// must give the coded error with its max (and row, for a cell).
TEST(DelimitedText, LimitsPassAtTheirValueAndFailOneBeyond) {
  struct Case {
    const char *what;
    std::string text;
    std::string outcome;
  };
  // 63 copies of "x;" plus a final "x" make exactly 64 cells; one more "x;" gives the 65-cell
  // case.
  const std::string cells64 = repeated("x;", 63) + "x\n";
  // 50,000 records of two bytes each, 100,000 bytes; appending "a" makes a 50,001st record with no
  // line end, which still counts.
  const std::string rows50000 = repeated("a\n", 50000);
  // The byte counts: "é" is two bytes in UTF-8, so 257 of them make a 514-byte cell; "h\n" first
  // moves the long cell to row 2; an unclosed quote before 200 copies of "ab\n" makes one 600-byte
  // cell in row 1. With 64 separators before a 513-byte cell, the expected error is the cell's
  // length, not the 65th column.
  const std::vector<Case> cases = {
      {"64 cells", cells64, "ok"},
      {"65 cells", repeated("x;", 64) + "x\n", "E_IMPORT_TOO_MANY_COLUMNS max=64"},
      {"50,000 records", rows50000, "ok"},
      {"50,000 records without a final line end", rows50000.substr(0, rows50000.size() - 1), "ok"},
      {"50,001 records", rows50000 + "a", "E_IMPORT_TOO_MANY_ROWS max=50000"},
      {"a cell of 512 bytes", "h\n" + std::string(512, 'x'), "ok"},
      {"a cell of 513 bytes in the second record", "h\n" + std::string(513, 'x'),
       "E_IMPORT_CELL_TOO_LONG max=512 row=2"},
      {"letters outside ASCII count their bytes", repeated("é", 257),
       "E_IMPORT_CELL_TOO_LONG max=512 row=1"},
      {"the cell's length before the record's columns", repeated("x;", 64) + std::string(513, 'x'),
       "E_IMPORT_CELL_TOO_LONG max=512 row=1"},
      {"an unclosed quote ends too long", "\"" + repeated("ab\n", 200),
       "E_IMPORT_CELL_TOO_LONG max=512 row=1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(outcome_of(parse_delimited_text(c.text)), c.outcome) << c.what;
}

// Numbers follow the decimal mark while a DateTime serial keeps "." under comma; 1e21 and 1e-7
// show that no exponent form appears, and -0.0 prints as "0".
TEST(ImportSource, CellTextsAndDigests) {
  struct Case {
    CellValue value;
    Decimal decimal;
    std::string text;
  };
  const std::vector<Case> cases = {
      {45.37, Decimal::comma, "45,37"},
      {45.37, Decimal::dot, "45.37"},
      {3.0, Decimal::comma, "3"},
      {1e21, Decimal::dot, "1000000000000000000000"},
      {1e-7, Decimal::comma, "0,0000001"},
      {-0.0, Decimal::dot, "0"},
      {DateTime{45717.25}, Decimal::comma, "45717.25"},
      {std::int64_t{-12}, Decimal::comma, "-12"},
      {true, Decimal::dot, "true"},
      {CellErrorValue{CellErrorKind::div0}, Decimal::dot, "#DIV/0!"},
      {CellErrorValue{CellErrorKind::getting_data}, Decimal::dot, "#DATA!"},
      {IsoText{"PT1H"}, Decimal::comma, "PT1H"},
      {EmptyCell{}, Decimal::comma, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cell_text(c.value, c.decimal), c.text) << c.text;

  const std::string_view abc[] = {"abc"};
  EXPECT_EQ(sha256_hex_of_parts(abc),
            "dc1114cd074914bd872cc1f9a23ec910ea2203bc79779ab2e17da25782a624fc");
  const std::string_view two[] = {"d", "m"};
  EXPECT_EQ(sha256_hex_of_parts(two), core::json::sha256_hex(std::string("d\0m\0", 4)));
}

// 127 letters and a line end are 128 bytes; 40,960 of them are 5,242,880 bytes, exactly the paste
// limit, and 40,960 rows stay under the row limit. Pasted text has no sheets, and its digest is
// that of the text as one part.
TEST(ImportSource, PastedTextUpToItsLimit) {
  std::string text = repeated(std::string(127, 'a') + "\n", 40960);
  ASSERT_EQ(text.size(), import_paste_limit);
  const auto read = read_pasted_text(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rows.size(), 40960u);
  EXPECT_EQ(read->sheets, std::vector<std::string>{});
  const std::string_view parts[] = {text};
  EXPECT_EQ(read->digest, sha256_hex_of_parts(parts));
  EXPECT_EQ(outcome_of(read_pasted_text(text + "a")), "E_IMPORT_PASTE_TOO_BIG");
}

fs::path fixture(std::string_view name) {
  return fs::path(TOBREK_SOURCE_DIR) / "app/pricing/testdata/import" / name;
}

// The files made by the spreadsheet programs read to the grids they show.
TEST(ImportSource, FilesSavedBySpreadsheetProgramsReadAsTheyShow) {
  // The same workbook is read with and without these roles; only the first cell of the sixth row
  // differs, "1234,5" against "1234.5", so under the roles a number in the code column is written
  // with "." while the price columns keep the comma.
  const std::vector<ColumnRole> roles{
      {Role::code, {}}, {Role::name, {}}, {Role::price, {}}, {Role::price, 1}};
  struct Case {
    const char *file;
    std::uint64_t sheet;
    Decimal decimal;
    std::optional<std::vector<ColumnRole>> columns;
    Rows rows;
    std::vector<std::string> sheets;
  };
  const std::vector<std::string> calc_sheets{"Tarif", "Caché", "Notes"};
  const std::vector<std::string> writer_sheets{"Liste", "Ancien", "Données", "Graphique"};
  // Workbook rows with no cells come back empty ({}), while the comma-separated file saved from
  // the same sheet gives five empty cells in that row; a date cell reads as its serial with "."
  // ("45717.5") even under a comma mark, and a cell holding text such as "1 250,00" keeps its
  // text.
  const std::vector<Case> cases = {
      {"calc-prices.xlsx",
       0,
       Decimal::comma,
       std::nullopt,
       {{"Article", "", "Prix"},
        {"Code", "Désignation", "Brut", "Anodisé"},
        {"AL-100", "Dormant 50", "45,37", "52,5"},
        {"AL-200", "إطار نافذة", "12", "12,50"},
        {},
        {"1234,5", "45717", "90,74", "1", "#DIV/0!"},
        {"AL-300", "Dormant 50", "0,1"}},
       calc_sheets},
      {"calc-prices.xlsx",
       0,
       Decimal::comma,
       roles,
       {{"Article", "", "Prix"},
        {"Code", "Désignation", "Brut", "Anodisé"},
        {"AL-100", "Dormant 50", "45,37", "52,5"},
        {"AL-200", "إطار نافذة", "12", "12,50"},
        {},
        {"1234.5", "45717", "90,74", "1", "#DIV/0!"},
        {"AL-300", "Dormant 50", "0,1"}},
       calc_sheets},
      {"calc-prices.xlsx", 1, Decimal::dot, std::nullopt, {{"secret"}}, calc_sheets},
      {"calc-prices.xlsx", 2, Decimal::dot, std::nullopt, {{"", "", "C1"}}, calc_sheets},
      {"writer-prices.xlsx",
       0,
       Decimal::comma,
       std::nullopt,
       {{"Tarif 2025"},
        {"Code", "Nom", "Prix"},
        {"P-1", "Ouvrant", "1234,56"},
        {"P-2", "باب منزلق", "617,28"},
        {},
        {"P-3", "45717.5", "1 250,00"}},
       writer_sheets},
      {"writer-prices.xlsx", 2, Decimal::dot, std::nullopt, {{"1"}, {"2"}}, writer_sheets},
      {"bom-semicolon.csv",
       0,
       Decimal::comma,
       std::nullopt,
       {{"Code", "Désignation", "Prix"},
        {"AL-100", "Dormant; 50", "45,37"},
        {"AL-200", "Profil \"T\"", "1 234,56"},
        {"AL-300", "إطار", "12"}},
       {}},
      {"calc-comma.csv",
       0,
       Decimal::comma,
       std::nullopt,
       {{"Article", "", "Prix", "", ""},
        {"Code", "Désignation", "Brut", "Anodisé", ""},
        {"AL-100", "Dormant 50", "45.37", "52.50", ""},
        {"AL-200", "إطار نافذة", "12", "12,50", ""},
        {"", "", "", "", ""},
        {"1234.5", "01/03/2025", "90.74", "1", "#DIV/0!"},
        {"AL-300", "Dormant 50", "0.1", "", ""}},
       {}},
  };
  // Every case also checks the sheet names and that the digest equals that of the file's whole
  // bytes as one part.
  for (const auto &c : cases) {
    const auto read = read_import_file(fixture(c.file), c.sheet, c.decimal, c.columns);
    ASSERT_TRUE(read) << c.file << " " << c.sheet << ": " << error_text(read.error());
    EXPECT_EQ(read->rows, c.rows) << c.file << " " << c.sheet;
    EXPECT_EQ(read->sheets, c.sheets) << c.file;
    std::ifstream in(fixture(c.file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string_view parts[] = {bytes};
    EXPECT_EQ(read->digest, sha256_hex_of_parts(parts)) << c.file;
  }

  // The tab-separated text holds the same cells as the comma-separated one.
  const auto tab = read_import_file(fixture("calc-tab.tsv"), 0, Decimal::dot, std::nullopt);
  const auto comma = read_import_file(fixture("calc-comma.csv"), 0, Decimal::dot, std::nullopt);
  ASSERT_TRUE(tab && comma);
  EXPECT_EQ(tab->rows, comma->rows);

  // calc-prices.xlsx has three sheets, so index 3 is past the end and is refused as a mapping
  // error on the sheet field.
  EXPECT_EQ(outcome_of(read_import_file(fixture("calc-prices.xlsx"), 3, Decimal::dot, {})),
            "E_IMPORT_MAPPING field=sheet");
  // A chart sheet holds no cells.
  EXPECT_EQ(outcome_of(read_import_file(fixture("writer-prices.xlsx"), 3, Decimal::dot, {})),
            "E_IMPORT_UNREADABLE");
}

// The name alone decides the reader: "LISTE.XLSX" and "liste.XlSx" go to the workbook reader and
// fail as unreadable, while ".xlsx", ".xls" and ".xlsxx" are read as delimited text; a byte that
// is not valid UTF-8 gives E_IMPORT_NOT_UTF8.
TEST(ImportSource, FileNamesSizesAndEncodings) {
  store::TempDir dir;
  const auto write = [&](std::string name, std::string_view bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  struct Case {
    const char *name;
    std::string bytes;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"LISTE.XLSX", "Code;Prix\n", "E_IMPORT_UNREADABLE"},
      {"liste.XlSx", "", "E_IMPORT_UNREADABLE"},
      {".xlsx", "Code;Prix\n", "ok"},
      {"liste.xls", "Code;Prix\n", "ok"},
      {"liste.xlsxx", "Code;Prix\n", "ok"},
      {"latin1.csv", "Code;D\xE9signation\n", "E_IMPORT_NOT_UTF8"},
      {"utf8.csv", "Code;Désignation\n", "ok"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(outcome_of(read_import_file(write(c.name, c.bytes), 0, Decimal::dot, {})), c.outcome)
        << c.name;

  // Exactly at the size limit the file is read (and then holds too many
  // rows); one byte more and it is not read at all.
  const fs::path big = write("big.csv", "");
  // resize_file fills the file with zero bytes up to the limit; opening with std::ios::in as well
  // keeps the ofstream from truncating it, so only the first 120,000 bytes are overwritten with
  // 60,000 records.
  fs::resize_file(big, import_file_limit);
  std::ofstream(big, std::ios::binary | std::ios::in) << repeated("a\n", 60000);
  EXPECT_EQ(outcome_of(read_import_file(big, 0, Decimal::dot, {})),
            "E_IMPORT_TOO_MANY_ROWS max=50000");
  fs::resize_file(big, import_file_limit + 1);
  EXPECT_EQ(outcome_of(read_import_file(big, 0, Decimal::dot, {})), "E_IMPORT_FILE_TOO_BIG");

  // A missing file is refused with an Io error rather than a coded import error.
  const auto missing = read_import_file(dir / "absent.csv", 0, Decimal::dot, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), store::AppErrorKind::Io);
}

} // namespace
} // namespace tobrek::app::pricing
