/*
 * Writes two price lists into the self-test folder and drives each one through the import's own
 * file reader and then the workspace thread's preview, apply, list and revert requests, checking
 * each answer. The cases run in order, and each must leave no article of the supplier behind. The
 * second case therefore starts from an empty list, and the same counts hold when the step runs
 * again on the same folder. The first failing check ends the step with a text naming the file and
 * what was found.
 */
#include "selftest/import_step.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pricing/import_source.hpp"
#include "pricing/records.hpp"
#include "selftest/answers.hpp"
#include "json/writer.hpp"

namespace tobrek::app::selftest {

namespace fs = std::filesystem;
namespace json = core::json;

namespace {

// The workbook fixture's bytes, built into the program and exposed as price_workbook_fixture.
constexpr unsigned char workbook_bytes[] = {
#include "selftest/workbook_fixture.inc"
};

// One price list to import: its file name under import-fixtures, its bytes, the mapping's decimal
// mark, and rows. rows is the number of articles that the preview, apply and revert must each
// count; it leaves out the header row that the reader also returns.
struct ImportCase {
  std::string_view file;
  std::string_view bytes;
  std::string columns; // the mapping's columns, as JSON
  std::string_view decimal;
  std::uint64_t rows;
};

// The price of every finish.
constexpr std::string_view price_column = R"({"role":"price","finishId":null})";

// Doubled braces are literal braces for fmt. The workbook case puts its three-column array into
// columns and dot into decimal, always with half-up rounding and new codes created.
std::string fixture_mapping_text(const ImportCase &c) {
  return fmt::format(R"({{"supplier":"Acme","columns":{},"decimal":"{}","roundHalfUp":true,)"
                     R"("newCodes":"create"}})",
                     c.columns, c.decimal);
}

// The member `key` of `counts` as a count, or nothing.
std::optional<std::uint64_t> import_count(const json::Value &counts, std::string_view key) {
  // Gives nothing when the member is missing or is not a number that fits, and nothing never
  // equals an expected count.
  const json::Number *number = member_of(counts, key).as_number();
  return number ? number->as_u64() : std::nullopt;
}

// Written whole, an earlier file replaced.
std::expected<void, AppError> write_fixture(const fs::path &path, std::string_view bytes) {
  // Mode wb truncates the file, so a second run replaces it instead of appending to it.
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return std::unexpected(AppError::io(errno, std::strerror(errno)));
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The write's errno is kept before fclose can change it. A failed write reports that value; a
  // failed close alone reports the close's errno.
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !wrote) {
    const int code = wrote ? errno : write_errno;
    return std::unexpected(AppError::io(code, std::strerror(code)));
  }
  return {};
}

// True when some item has code AB100 and its first price is 4537 centimes, the 45,37 of the text
// list. A value that is not an array holds none.
bool holds_ab100_at_4537(const json::Value &items) {
  const json::Array *list = items.as_array();
  if (!list)
    return false;
  for (const json::Value &item : *list) {
    const json::Array *prices = member_of(item, "prices").as_array();
    if (text_of_value(member_of(item, "code")) == "AB100" && prices && !prices->empty() &&
        integer_of(member_of(prices->front(), "centimes")) == 4537)
      return true;
  }
  return false;
}

std::expected<std::string, AppError> run_import_case(const fs::path &path, const ImportCase &c,
                                                     const WorkspaceClient &ws, store::Lang lang) {
  const std::string shown = path.string();
  // Workbook numbers written with a dot, as the file-picking command reads them.
  auto read = pricing::read_import_file(path, 0, pricing::Decimal::dot, std::nullopt);
  if (!read)
    return std::unexpected(read.error());
  auto mapping = read_json_record<records::Mapping>(fixture_mapping_text(c), records::read_mapping);
  if (!mapping)
    return std::unexpected(mapping.error());

  auto preview = selftest_request_value<workspace::reply::ImportPreview>(
      ws, workspace::ImportPreviewRequest{read->rows, *mapping, lang}, "import preview");
  if (!preview)
    return std::unexpected(preview.error());
  const json::Value &previewed = member_of(*preview, "counts");
  // Every row must be new and none refused; an article already on file counts as updated and fails
  // the case here.
  if (import_count(previewed, "new") != c.rows || integer_of(member_of(previewed, "refused")) != 0)
    return std::unexpected(
        other_error(fmt::format("{}: preview {}", shown, json::write_compact(previewed))));

  // The rows are moved into the apply request only after the preview has used them.
  auto applied = selftest_request_value<workspace::reply::ImportDone>(
      ws, workspace::ImportApplyRequest{std::move(read->rows), *mapping, "fixture", lang},
      "import apply");
  if (!applied)
    return std::unexpected(applied.error());
  auto items = selftest_list_items(ws);
  if (!items)
    return std::unexpected(items.error());
  // An answer that is not an array counts as no items.
  const std::size_t listed = items->as_array() ? items->as_array()->size() : 0;
  if (listed != c.rows || import_count(member_of(*applied, "counts"), "new") != c.rows)
    return std::unexpected(other_error(fmt::format("{}: {} items after apply", shown, listed)));
  if (!holds_ab100_at_4537(*items))
    return std::unexpected(other_error(fmt::format("{}: AB100 is not 45,37 after apply", shown)));

  const std::int64_t import_id = integer_of(member_of(*applied, "importId")).value_or(0);
  auto reverted = selftest_request_value<workspace::reply::ImportReverted>(
      ws, workspace::ImportRevertRequest{import_id, lang}, "import revert");
  if (!reverted)
    return std::unexpected(reverted.error());
  // Shared by both revert checks, so either failure shows the revert's whole answer.
  const auto reverted_text = [&] {
    return other_error(fmt::format("{}: revert {}", shown, json::write_compact(*reverted)));
  };
  if (import_count(*reverted, "removedItems") != c.rows)
    return std::unexpected(reverted_text());
  auto left = selftest_list_items(ws);
  if (!left)
    return std::unexpected(left.error());
  // Anything but an empty array means the revert left articles behind.
  if (*left != json::Value(json::Array{}))
    return std::unexpected(reverted_text());
  return fmt::format("{} rows imported and reverted", c.rows);
}

} // namespace

const std::string_view price_workbook_fixture(reinterpret_cast<const char *>(workbook_bytes),
                                              sizeof workbook_bytes);
// Separated by semicolons, with decimal commas and a space as the thousands separator. The step
// expects four articles from its four data rows.
const std::string_view price_text_fixture = "\xEF\xBB\xBF"
                                            "Code;Désignation;Prix;Unité\n"
                                            "AB100;Dormant 50;45,37;m\n"
                                            "AB200;Ouvrant;1 234,56;m\n"
                                            "AB300;Joint;12,5;piece\n"
                                            "AB400;Équerre;38,5645;piece\n";

std::expected<json::Value, AppError> selftest_list_items(const WorkspaceClient &ws) {
  auto filter =
      read_json_record<pricing::ItemFilter>(R"({"supplier":"Acme"})", pricing::read_item_filter);
  if (!filter)
    return std::unexpected(filter.error());
  auto lang = selftest_english_lang();
  if (!lang)
    return std::unexpected(lang.error());
  return selftest_request_value<workspace::reply::Items>(
      ws, workspace::ItemsList{std::move(*filter), *lang}, "items list");
}

StepOutcome selftest_import_fixture(const fs::path &folder, const WorkspaceClient &ws) {
  const fs::path fixtures = folder / "import-fixtures";
  std::error_code made;
  fs::create_directories(fixtures, made);
  if (made)
    return std::unexpected(AppError::io(made));
  // The workbook maps code, name and price with dot decimals and expects 3 articles. The text list
  // adds unit, reads comma decimals and expects 4.
  const ImportCase cases[] = {
      {"price-import.xlsx", price_workbook_fixture,
       fmt::format(R"([{{"role":"code"}},{{"role":"name"}},{}])", price_column), "dot", 3},
      {"price-import-semicolon.csv", price_text_fixture,
       fmt::format(R"([{{"role":"code"}},{{"role":"name"}},{},{{"role":"unit"}}])", price_column),
       "comma", 4},
  };
  // Both files are written before either import runs, so a failing first case still leaves the
  // second file in place.
  for (const ImportCase &c : cases)
    if (auto written = write_fixture(fixtures / c.file, c.bytes); !written)
      return std::unexpected(written.error());
  auto lang = selftest_english_lang();
  if (!lang)
    return std::unexpected(lang.error());
  std::vector<std::string> texts;
  // The first failing case ends the step, so the text list is never imported when the workbook
  // case fails.
  for (const ImportCase &c : cases) {
    auto text = run_import_case(fixtures / c.file, c, ws, *lang);
    if (!text)
      return std::unexpected(text.error());
    texts.push_back(std::move(*text));
  }
  return texts[0] + "; " + texts[1];
}

} // namespace tobrek::app::selftest
