// A printed document's file: the size check of its JSON, the file named and
// reserved in the exports folder, the print into it, and its row in the
// register. A failure leaves neither file nor row.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "documents/exports.hpp"
#include "store/clock.hpp"
#include "store/db.hpp"
#include "store/error.hpp"

namespace tobrek::app::documents {

inline constexpr std::uint64_t print_payload_limit = 16'777'216;

// Prints `page` into the reserved file at `path`, with `script` run in the
// page before its own scripts.
using PrintToPdf = std::function<std::expected<void, store::AppError>(
    const std::string &page, const std::filesystem::path &path, const std::string &script)>;

struct PdfTarget {
  store::Db &db;
  std::filesystem::path exports;
  const store::Clock &clock;
  PrintToPdf print;
};

// One printed document: route "pack", "devis" or "order", the page global
// that carries `payload`, and what the file is named and registered from.
struct PdfDocument {
  std::string route;
  std::string global;
  std::string payload;
  ExportMeta meta;
  std::int64_t project = 0; // of the register's row
};

// The workshop pack of a project as printed on the route "pack".
PdfDocument pack_pdf_document(const PackView &pack, std::int64_t project);

// E_PACK_TOO_LARGE {bytes, limit, mb, limitMb} above `limit` bytes, before
// any file is made.
std::expected<void, store::AppError> check_payload_size(std::uint64_t bytes, std::uint64_t limit);

std::expected<ExportRow, store::AppError>
export_document_pdf(const PdfTarget &target, const PdfDocument &document,
                    std::uint64_t limit = print_payload_limit);

} // namespace tobrek::app::documents
