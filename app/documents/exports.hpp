// The register of exported documents: how an exported file is named and
// reserved in the exports folder, its row in the table `exports`, the
// listing with whether each file is still there, the removal of a row (its
// file stays), and the check that a row's file lies inside the exports
// folder before it is opened or shown.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/pack_view.hpp"
#include "documents/records.hpp"
#include "store/db.hpp"
#include "store/error.hpp"

namespace tobrek::app::documents {

// What an exported file is named and registered from.
struct ExportMeta {
  std::string customer_name;
  std::string project_name;
  std::vector<std::string> documents;
  std::string language;
  std::int64_t plan_id = 0;
};

ExportMeta export_info_from_pack(const PackView &pack);

// The most bytes a customer or project name keeps in a file name: two such
// names, the fixed parts and the largest counter still fit the 255 bytes a
// Linux file name may hold, whatever the script of the names.
inline constexpr std::size_t file_name_part_bytes = 64;

// Control characters and < > : " / \ | ? * become "_"; white space is
// trimmed; at most 40 characters, then at most `file_name_part_bytes`
// bytes, are kept; trailing "." and " " are removed; nothing left is "_".
std::string sanitize_file_name(std::string_view text);

// "{customer} – {project} – plan {id} – {documents} – {language} – {stamp}.{extension}",
// the documents "all" when there are five, else joined by "+".
std::string document_file_name(const ExportMeta &meta, std::string_view stamp,
                               std::string_view extension = "pdf");

// Creates the folder when missing and reserves a new empty file named
// `name` there, or "{stem} ({n}).{extension}" from n = 2 on when that is
// taken. The file is created exclusively, so two exports never share one.
std::expected<std::filesystem::path, store::AppError>
unique_file_path(const std::filesystem::path &folder, std::string_view name);

// Registers an exported file. When the row cannot be written or read
// back, the file is deleted and the error returned.
std::expected<ExportRow, store::AppError> insert_export_row(store::Db &db, const ExportMeta &meta,
                                                            std::int64_t project_id,
                                                            const std::filesystem::path &path,
                                                            std::string_view created_at);

// Newest first; every project's rows when `project` is none.
std::expected<std::vector<ExportRow>, store::AppError>
list_exports(store::Db &db, std::optional<std::int64_t> project);

// Deletes the row (E_NOT_FOUND {id} without one); the file stays.
std::expected<void, store::AppError> remove_export(store::Db &db, std::int64_t id);

// The canonical path of the row's file once it is a regular file inside the
// canonical exports folder (compared component by component) whose
// extension is pdf or csv in any letter case. E_NOT_FOUND {id} without the
// row, E_DOC_MISSING when the folder or the file cannot be resolved or the
// file is not a regular file, E_DOC_PATH_REFUSED outside the folder or for
// another extension.
std::expected<std::filesystem::path, store::AppError>
doc_path_check(store::Db &db, const std::filesystem::path &exports, std::int64_t id);

// The rows as one JSON array text.
std::string export_rows_json(const std::vector<ExportRow> &rows);
std::string export_row_json(const ExportRow &row);

} // namespace tobrek::app::documents
