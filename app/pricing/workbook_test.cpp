/*
 * Drives read_xlsx_sheet end to end through workbooks built in memory by the testdata helpers. The
 * tests cover cells placed and turned into text, date styles, the row, column, cell and total-text
 * limits, refused document type declarations, damaged archives, sheet selection and the bound on
 * expanded bytes. Most cases go through read_rows, which wraps a row fragment into a one-sheet
 * workbook and reads position 0. Results are compared as the text outcome_of gives, "ok" on
 * success or the refusal's code, so each case pins the exact refusal. Table cases print their
 * `what` when they fail.
 */
#include "pricing/workbook.hpp"

#include "pricing/testdata/outcome.hpp"
#include "pricing/testdata/workbook_maker.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::pricing {
namespace {

using records::ColumnRole;
using Role = ColumnRole::Role;
using testing::one_sheet_workbook;

using testing::error_text;
using testing::outcome_of;

// Packs `rows` as the cells of a single sheet named S, passes `shared` and `styles` to
// one_sheet_workbook as the shared strings and styles parts, and reads sheet position 0.
std::expected<ImportRead, store::AppError>
read_rows(std::string_view rows, Decimal decimal = Decimal::dot,
          std::optional<std::vector<ColumnRole>> columns = std::nullopt, std::string shared = {},
          std::string styles = {}) {
  return read_xlsx_sheet(one_sheet_workbook(rows, std::move(shared), std::move(styles)), 0, decimal,
                         columns);
}

// A cell's s attribute indexes cellXfs: s=1 is built-in format 14, s=2 the custom date code 170,
// s=3 built-in format 4. The date format in cellStyleXfs and the dxf format 171 sit outside
// cellXfs, so no cell may take its style from them.
const std::string kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"[$-409]dd/mm/yyyy;@\"/></numFmts>"
    "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/>"
    "<xf numFmtId=\"4\"/></cellXfs>"
    "<dxfs><dxf><numFmt numFmtId=\"171\" formatCode=\"yyyy\"/></dxf></dxfs></styleSheet>";

// Each sheet reads to the grid its cells say: positions kept, cells turned
// into text under their column's decimal mark, empty cells costing nothing.
TEST(WorkbookReader, CellsLandAtTheirPositionsAsText) {
  // `grid` is the expected rows; `decimal` and `columns` default to the dot and no roles, so only
  // the cases that set them test the mark.
  struct Case {
    const char *what;
    std::string rows;
    Rows grid;
    Decimal decimal = Decimal::dot;
    std::optional<std::vector<ColumnRole>> columns = std::nullopt;
  };
  // Example of counting on: in the references case, the second row has no r, so it is row 2; B2=3
  // is followed by a cell without r that lands on C2=4, and the later B2=5 replaces 3. In the
  // roles case only the third role is a price, so only column C gets the comma, and D, past the
  // roles, keeps the dot. BM1 and A60000 lie past the column and row limits but hold no value, so
  // they neither fail nor widen the grid.
  const std::vector<Case> cases = {
      {"values in C3 and A5",
       R"(<row r="3"><c r="C3" t="inlineStr"><is><t>c</t></is></c></row>)"
       R"(<row r="5"><c r="A5"><v>1</v></c></row>)",
       {{}, {}, {"", "", "c"}, {}, {"1"}}},
      {"numbers in the shortest fixed form",
       R"(<row r="1"><c r="A1"><v>-0</v></c><c r="B1"><v>9223372036854775808</v></c>)"
       R"(<c r="C1"><v>1E21</v></c><c r="D1"><v>1e-7</v></c><c r="E1"><v>3.0</v></c>)"
       R"(<c r="F1"><v>-45.37</v></c></row>)",
       {{"0", "9223372036854776000", "1000000000000000000000", "0.0000001", "3", "-45.37"}}},
      {"comma everywhere without roles",
       R"(<row r="1"><c r="A1"><v>12.5</v></c><c r="B1"><v>1234.5</v></c></row>)",
       {{"12,5", "1234,5"}},
       Decimal::comma},
      {"comma in price columns only with roles",
       R"(<row r="1"><c r="A1"><v>1234.5</v></c><c r="B1"><v>0.5</v></c><c r="C1"><v>12.5</v></c>)"
       R"(<c r="D1"><v>7.25</v></c></row>)",
       {{"1234.5", "0.5", "12,5", "7.25"}},
       Decimal::comma,
       std::vector<ColumnRole>{{Role::code, {}}, {Role::name, {}}, {Role::price, 3}}},
      {"texts, booleans and errors as they are",
       R"(<row><c t="str"><v>12.50</v></c><c t="b"><v>1</v></c><c t="b"><v>0</v></c>)"
       R"(<c t="e"><v>#N/A</v></c><c t="e"><v>#SPILL!</v></c><c t="d"><v>2025-03-01T00:00:00</v></c></row>)",
       {{"12.50", "true", "false", "#N/A", "#SPILL!", "2025-03-01T00:00:00"}},
       Decimal::comma},
      {"cells without a value are skipped, an empty shared or inline string is not",
       R"(<row r="2"><c r="A2" t="str"><f>X</f><v></v></c><c r="B2" t="inlineStr"><is/></c>)"
       R"(<c r="C2" s="1"/><c r="D2" t="s"><v>0</v></c><c r="E2" t="inlineStr"><is><t></t></is></c>)"
       R"(</row>)",
       {{}, {"", "", "", "", ""}}},
      {"inline runs joined, phonetic runs left out",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>ab</t></r><r><t xml:space="preserve"> c</t></r>)"
       R"(<rPh sb="0" eb="1"><t>x</t></rPh></is></c></row>)",
       {{"ab c"}}},
      {"references counted on, and a later cell of one place wins",
       R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c r="B2"><v>3</v></c><c><v>4</v></c>)"
       R"(<c r="B2"><v>5</v></c></row>)",
       {{"1", "2"}, {"", "5", "4"}}},
      {"formatted empty cells far out cost nothing",
       R"(<row r="1"><c r="A1"><v>1</v></c><c r="BM1" s="1"/></row><row r="60000"><c r="A60000" s="1"/></row>)",
       {{"1"}}},
  };
  // Every case gets one shared string, the empty one, so t="s" with index 0 reads to an empty
  // text; the sheet list is always just S.
  for (const auto &c : cases) {
    const auto read = read_rows(c.rows, c.decimal, c.columns, testing::shared_strings_xml({""}));
    ASSERT_TRUE(read) << c.what << ": " << error_text(read.error());
    EXPECT_EQ(read->rows, c.grid) << c.what;
    EXPECT_EQ(read->sheets, std::vector<std::string>{"S"}) << c.what;
  }
}

TEST(WorkbookReader, DateFormatsGiveSerialNumbersWithADot) {
  // Under the comma, s=1 and s=2 are date formats and keep the dot, while s=3 (format 4) and s=9,
  // past the end of cellXfs, are read as plain numbers and get the comma.
  const auto read =
      read_rows(R"(<row r="1"><c r="A1" s="1"><v>45717.5</v></c><c r="B1" s="2"><v>45717</v></c>)"
                R"(<c r="C1" s="3"><v>45717.5</v></c><c r="D1" s="9"><v>1.5</v></c></row>)",
                Decimal::comma, std::nullopt, {}, kStyles);
  ASSERT_TRUE(read) << error_text(read.error());
  EXPECT_EQ(read->rows, (Rows{{"45717.5", "45717", "45717,5", "1,5"}}));

  struct Format {
    std::uint32_t id;
    std::string_view code;
    bool date;
  };
  // Built-in ids 14, 22 and 46 count as dates with an empty code. Codes under 164 show that
  // letters inside quotes or brackets, as in " m", [$MAD] and [Red], do not make a date, while
  // [h]:mm still counts as a duration.
  for (const auto &f : std::initializer_list<Format>{{14, "", true},
                                                     {22, "", true},
                                                     {46, "", true},
                                                     {2, "0.00", false},
                                                     {164, "General", false},
                                                     {164, "#,##0.00 [$MAD]", false},
                                                     {164, "0.00\" m\"", false},
                                                     {164, "[Red]0.00", false},
                                                     {164, "[h]:mm", true},
                                                     {164, "hh:mm:ss", true},
                                                     {164, "yyyy-mm-dd", true}})
    EXPECT_EQ(is_date_format(f.id, f.code), f.date) << f.id << " " << f.code;
}

// Each case is just one past a limit: 50,000 rows, 64 columns (BM is the 65th), 512 bytes in a
// cell. A cell past both the row and column limits reports the rows. The only shared string is
// "a", so index 1 in the shared-string case is out of range.
TEST(WorkbookReader, LimitsAndMalformedCellsGiveTheirCodes) {
  const std::string long_text(513, 'x');
  struct Case {
    const char *what;
    std::string rows;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a value in row 50001", R"(<row r="50001"><c r="A50001"><v>1</v></c></row>)",
       "E_IMPORT_TOO_MANY_ROWS max=50000"},
      {"a value in column BM", R"(<row r="1"><c r="BM1"><v>1</v></c></row>)",
       "E_IMPORT_TOO_MANY_COLUMNS max=64"},
      {"a value in BM50001: the rows first", R"(<row r="50001"><c r="BM50001"><v>1</v></c></row>)",
       "E_IMPORT_TOO_MANY_ROWS max=50000"},
      {"513 bytes in row 7",
       R"(<row r="7"><c r="A7" t="inlineStr"><is><t>)" + long_text + "</t></is></c></row>",
       "E_IMPORT_CELL_TOO_LONG max=512 row=7"},
      {"a number that is not finite", R"(<row r="1"><c r="A1"><v>INF</v></c></row>)",
       "E_IMPORT_UNREADABLE"},
      {"a number beyond the largest double", R"(<row r="1"><c r="A1"><v>1e400</v></c></row>)",
       "E_IMPORT_UNREADABLE"},
      {"a reference that is no cell", R"(<row r="1"><c r="A0"><v>1</v></c></row>)",
       "E_IMPORT_UNREADABLE"},
      {"a shared string that is not there", R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)",
       "E_IMPORT_UNREADABLE"},
      {"an unknown cell type", R"(<row r="1"><c r="A1" t="x"><v>1</v></c></row>)",
       "E_IMPORT_UNREADABLE"},
      {"a boolean that is neither", R"(<row r="1"><c r="A1" t="b"><v>2</v></c></row>)",
       "E_IMPORT_UNREADABLE"},
      {"unclosed elements", R"(<row r="1"><c r="A1"><v>1</v></row>)", "E_IMPORT_UNREADABLE"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(outcome_of(read_rows(c.rows, Decimal::dot, std::nullopt,
                                   testing::shared_strings_xml({"a"}))),
              c.error)
        << c.what;

  // A cell exactly at every limit at once, row 50,000, column BL (the 64th) and 512 bytes, still
  // reads.
  const std::string fits(512, 'x');
  EXPECT_EQ(outcome_of(read_rows(R"(<row r="50000"><c r="BL50000" t="inlineStr"><is><t>)" + fits +
                                 "</t></is></c></row>")),
            "ok");

  // 65,537 cells of 512 bytes: one cell past all the sheet's text may hold.
  std::string rows;
  // 1,025 rows of 64 cells all refer to the same 512-byte shared string: 65,600 cells, although no
  // row or cell breaks its own limit. 65,536 × 512 = 33,554,432 is exactly the bound on the
  // sheet's text, so the total passes it at the 65,537th cell.
  for (int r = 1; r <= 1025; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 64; ++c)
      rows += "<c t=\"s\"><v>0</v></c>";
    rows += "</row>";
  }
  EXPECT_EQ(
      outcome_of(read_rows(rows, Decimal::dot, std::nullopt, testing::shared_strings_xml({fits}))),
      "E_IMPORT_TEXT_TOO_BIG max=33554432");
}

// A document type declaration is refused wherever it stands, before any of
// its entities could be expanded.
TEST(WorkbookReader, RefusesEveryPartThatDeclaresADocumentType) {
  // Each entity level repeats the one below ten times: lol2 holds 10 copies of "lol", lol3 100 and
  // lol4 1,000, so 3,000 bytes. The refusal therefore comes from the declaration itself and not
  // from the expanded size.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>";
  const std::string sheet = laughs + "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lol4;"
                                     "</t></is></c></row></sheetData></worksheet>";
  const std::string shared = laughs + "<sst><si><t>&lol4;</t></si></sst>";
  // A declaration naming an external SYSTEM identifier and no entities at all; it is refused like
  // the others, so nothing named there is read.
  const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE sst SYSTEM \"/etc/passwd\"><sst/>";

  testing::WorkbookParts book;
  book.sheets = {{"S", sheet}};
  // The sheet part is built directly, because read_rows only wraps a row fragment and cannot put a
  // declaration before the worksheet element.
  EXPECT_EQ(outcome_of(read_xlsx_sheet(testing::zip_bytes(testing::workbook_parts(book)), 0,
                                       Decimal::dot, std::nullopt)),
            "E_IMPORT_UNREADABLE");
  // The sheet's only cell is a number that uses no shared string, yet both variants of the shared
  // strings part are refused, so the part is refused whether or not a cell refers to it.
  for (const std::string &strings : {shared, external})
    EXPECT_EQ(
        outcome_of(read_rows("<row><c><v>1</v></c></row>", Decimal::dot, std::nullopt, strings)),
        "E_IMPORT_UNREADABLE");
}

// Position the bytes of `from` where they stand in `bytes` with `to`, of
// the same length: names and sizes patched in both headers.
std::string replaced(std::string bytes, std::string_view from, std::string_view to) {
  // The search resumes one byte after each hit, so every occurrence is patched, in the local
  // header and the central directory alike. Because `to` is as long as `from`, no offset in the
  // archive moves.
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
    bytes.replace(at, from.size(), to);
  return bytes;
}

TEST(WorkbookReader, DamagedOrForeignArchivesAreUnreadable) {
  const std::string good = one_sheet_workbook("<row><c><v>1</v></c></row>");
  ASSERT_EQ(outcome_of(read_xlsx_sheet(good, 0, Decimal::dot, std::nullopt)), "ok");

  // A stored part whose content no longer matches its checksum.
  testing::WorkbookParts book;
  // The third field of the extra part stores it unpacked, so its bytes can be changed in place and
  // only its checksum disagrees.
  book.sheets = {{"S", testing::sheet_xml("<row><c><v>1</v></c></row>")}};
  book.extra = {{"docProps/note.txt", "checksum me", true}};
  const std::string stored = testing::zip_bytes(testing::workbook_parts(book));
  // Two parts of one name.
  book.extra = {{"xl/worksheets/sheetX.xml", "x"}};
  // The extra part is named sheetX.xml so the archive builds normally; renaming it afterwards
  // leaves two entries called sheet1.xml.
  const std::string twice = replaced(testing::zip_bytes(testing::workbook_parts(book)),
                                     "xl/worksheets/sheetX.xml", "xl/worksheets/sheet1.xml");
  // A part packed with another method than stored or DEFLATE, which the
  // archive library here would expand.
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  book.extra = {{"docProps/note.txt", "packed otherwise", false, ZIP_CM_BZIP2}};
  const std::string bzip2 = testing::zip_bytes(testing::workbook_parts(book));

  struct Case {
    const char *what;
    std::string bytes;
  };
  // Renaming _rels/.rels to a name of the same length leaves the archive sound but without package
  // relationships.
  const std::vector<Case> cases = {
      {"no bytes", ""},
      {"text named as a workbook", "Code;Prix\nA;1\n"},
      {"half of the archive", good.substr(0, good.size() / 2)},
      {"the archive without its last byte", good.substr(0, good.size() - 1)},
      {"a content changed under its checksum", replaced(stored, "checksum me", "checksum mE")},
      {"two parts of one name", twice},
      {"a part packed with bzip2", bzip2},
      {"no package relationships", replaced(good, "_rels/.rels", "_rels/.relx")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(outcome_of(read_xlsx_sheet(c.bytes, 0, Decimal::dot, std::nullopt)),
              "E_IMPORT_UNREADABLE")
        << c.what;
}

// Sheet positions start at 0. Deux has cells with no rows and reads to an empty grid, while Trois
// has no sheetData at all and is unreadable. Position 3 is past the three sheets and is refused as
// a mapping error on the sheet field rather than as an unreadable file.
TEST(WorkbookReader, SheetPositionsAndSheetsWithoutCells) {
  testing::WorkbookParts book;
  book.sheets = {{"Un", testing::sheet_xml("<row><c><v>1</v></c></row>")},
                 {"Deux", testing::sheet_xml("")},
                 {"Trois", "<worksheet xmlns=\"x\"/>"}};
  const std::string bytes = testing::zip_bytes(testing::workbook_parts(book));
  const auto second = read_xlsx_sheet(bytes, 1, Decimal::dot, std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sheets, (std::vector<std::string>{"Un", "Deux", "Trois"}));
  EXPECT_EQ(second->rows, Rows{});
  EXPECT_EQ(outcome_of(read_xlsx_sheet(bytes, 2, Decimal::dot, std::nullopt)),
            "E_IMPORT_UNREADABLE");
  EXPECT_EQ(outcome_of(read_xlsx_sheet(bytes, 3, Decimal::dot, std::nullopt)),
            "E_IMPORT_MAPPING field=sheet");
}

// Writes the low four bytes of `value`, least significant first, as the archive headers hold
// 32-bit sizes; higher bits are dropped. Example: 77777 = 0x00012FD1 gives the bytes D1 2F 01 00.
std::string little_endian(std::uint64_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The bound on expanded bytes: what the entries declare is checked before
// anything is expanded, and the content itself as it expands. The expanded
// size of a deflated part is patched in both its headers, so they lie.
TEST(WorkbookReader, ArchivesThatExpandPastTheBoundAreRefused) {
  testing::WorkbookParts book;
  book.sheets = {{"S", testing::sheet_xml("<row><c><v>1</v></c></row>")}};
  // `others` sums the content of every part but the padding, so a pad of import_expanded_limit -
  // others makes the total exactly the bound; that reads, so the bound itself is allowed.
  std::uint64_t others = 0;
  for (const auto &part : testing::workbook_parts(book))
    others += part.content.size();
  book.extra = {{"pad.bin", std::string(import_expanded_limit - others, '\0')}};
  EXPECT_EQ(outcome_of(read_xlsx_sheet(testing::zip_bytes(testing::workbook_parts(book)), 0,
                                       Decimal::dot, std::nullopt)),
            "ok");

  const std::uint64_t pad = 77777;
  book.extra = {{"pad.bin", std::string(pad, 'p')}};
  const std::string small = testing::zip_bytes(testing::workbook_parts(book));
  ASSERT_EQ(outcome_of(read_xlsx_sheet(small, 0, Decimal::dot, std::nullopt)), "ok");
  // `replaced` patches every place the four size bytes appear; ASSERT_NE confirms it found at
  // least one. Declaring one byte past the bound is refused before anything expands. Declaring 4
  // bytes keeps the total within the bound, but the part then expands to 77,777 bytes, more than
  // it declared, and is unreadable.
  const std::string declared_over =
      replaced(small, little_endian(pad), little_endian(import_expanded_limit + 1 - others));
  const std::string declared_under = replaced(small, little_endian(pad), little_endian(4));
  ASSERT_NE(declared_over, small);
  EXPECT_EQ(outcome_of(read_xlsx_sheet(declared_over, 0, Decimal::dot, std::nullopt)),
            "E_IMPORT_UNCOMPRESSED_TOO_BIG");
  EXPECT_EQ(outcome_of(read_xlsx_sheet(declared_under, 0, Decimal::dot, std::nullopt)),
            "E_IMPORT_UNREADABLE");
}

} // namespace
} // namespace tobrek::app::pricing
