// Any bytes as a price list's text: the reader gives rows within its limits
// or one of its coded refusals, never anything else.
#include "pricing/import_source.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tobrek::app::pricing;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto read = read_pasted_text(text);
  if (!read) {
    const auto *issue = read.error().issue();
    if (!issue || !issue->code.starts_with("E_IMPORT_"))
      std::abort();
    return 0;
  }
  if (read->rows.size() > import_rows_limit)
    std::abort();
  for (const auto &row : read->rows) {
    if (row.empty() || row.size() > import_columns_limit)
      std::abort();
    for (const auto &cell : row)
      if (cell.size() > import_cell_limit)
        std::abort();
  }
  return 0;
}
