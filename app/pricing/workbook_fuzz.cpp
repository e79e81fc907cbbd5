// Any bytes as a workbook: the reader gives a grid within its limits or one
// of its coded refusals, never anything else. The first byte chooses the
// sheet, the decimal mark and what the rest is: the whole archive, or the
// XML of a sheet that is packed here into a sound archive, so the search
// reaches the cells and not only the archive's checks.
#include "pricing/testdata/workbook_maker.hpp"
#include "pricing/workbook.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tobrek::app::pricing;

void check(const std::string &bytes, std::uint64_t sheet, Decimal decimal) {
  const auto read = read_xlsx_sheet(bytes, sheet, decimal, std::nullopt);
  if (!read) {
    const auto *issue = read.error().issue();
    if (!issue || !issue->code.starts_with("E_IMPORT_"))
      std::abort();
    return;
  }
  if (read->rows.size() > import_rows_limit)
    std::abort();
  for (const auto &row : read->rows)
    if (row.size() > import_columns_limit)
      std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint64_t sheet = data[0] & 1;
  const Decimal decimal = data[0] & 2 ? Decimal::comma : Decimal::dot;
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  if (data[0] & 4) {
    check(rest, sheet, decimal);
    return 0;
  }
  testing::WorkbookParts book;
  book.sheets = {{"S", rest}, {"T", testing::sheet_xml("")}};
  book.shared_strings = testing::shared_strings_xml({"AL-100", ""});
  book.styles =
      R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
  auto parts = testing::workbook_parts(book);
  for (auto &part : parts)
    part.stored = true; // deflating each input would slow the search tenfold
  check(testing::zip_bytes(parts), sheet, decimal);
  return 0;
}
