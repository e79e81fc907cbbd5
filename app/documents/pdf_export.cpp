/*
 * Checks a document's JSON payload against a byte limit, reserves a unique PDF file name in the
 * exports folder, has the injected printer render the document's print route into that file, and
 * registers the file as an export row. The payload reaches the page as a window global set by the
 * script. The size check runs before anything is created, so an oversized document makes no file.
 * A failed print removes the reserved file and returns the print error, so no row is inserted.
 */
#include "documents/pdf_export.hpp"

#include <fmt/format.h>

#include "documents/csv_export.hpp"
#include "store/try.hpp"

namespace tobrek::app::documents {

namespace {

// Megabytes of 1,000,000 bytes with one decimal, rounded up.
std::string megabytes(std::uint64_t bytes) {
  // Counts tenths of a megabyte and adds one for any remainder: 16,777,217 bytes gives 167 whole
  // tenths plus 1, so 168, printed as "16.8". 20,000,000 bytes gives exactly 200, printed as
  // "20.0".
  const std::uint64_t tenths = bytes / 100'000 + (bytes % 100'000 != 0 ? 1 : 0);
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

} // namespace

std::expected<void, store::AppError> check_payload_size(std::uint64_t bytes, std::uint64_t limit) {
  // A size equal to the limit passes; only a strictly larger size is refused.
  if (bytes <= limit)
    return {};
  store::AppError error = store::coded_error(store::ErrorCode::E_PACK_TOO_LARGE);
  error = store::error_with_value(std::move(error), "bytes", std::to_string(bytes));
  error = store::error_with_value(std::move(error), "limit", std::to_string(limit));
  error = store::error_with_value(std::move(error), "mb", megabytes(bytes));
  error = store::error_with_value(std::move(error), "limitMb", megabytes(limit));
  return std::unexpected(std::move(error));
}

PdfDocument pack_pdf_document(const PackView &pack, std::int64_t project) {
  return PdfDocument{"pack", "__TOBREK_PACK__", write_pack_view_json(pack),
                     export_info_from_pack(pack), project};
}

std::expected<ExportRow, store::AppError>
export_document_pdf(const PdfTarget &target, const PdfDocument &document, std::uint64_t limit) {
  TOBREK_TRY(check_payload_size(document.payload.size(), limit));
  const ExportStamp stamp = export_stamp(target.clock);
  // The file is reserved here, before printing, so the printer writes into a name no other export
  // can take; a failure to reserve is returned before any print.
  auto path = unique_file_path(target.exports, document_file_name(document.meta, stamp.file));
  TOBREK_TRY(path);
  const std::string page = "index.html#/print/" + document.route;
  // The payload is spliced in verbatim as the right-hand side of a JavaScript assignment, so it
  // has to be one complete JSON value.
  const std::string script = "window." + document.global + " = " + document.payload + ";";
  if (auto printed = target.print(page, *path, script); !printed) {
    std::error_code ignored;
    // The error_code overload of remove does not throw, so a failed removal cannot replace the
    // print error returned below.
    std::filesystem::remove(*path, ignored);
    return std::unexpected(std::move(printed.error()));
  }
  // The row's creation time comes from a second reading of the clock, taken after the print has
  // succeeded.
  return insert_export_row(target.db, document.meta, document.project, *path,
                           export_stamp(target.clock).created_at);
}

} // namespace tobrek::app::documents
