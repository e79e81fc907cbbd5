/*
 * Keeps the register of exported files: it builds a file name from an export's metadata, reserves
 * a new file under that name or a counted one, and records the file in the `exports` table. Each
 * database step holds the database lock while it prepares, binds and reads statements. A row read
 * back converts its comma-joined documents into a list and checks whether the file still exists.
 * Registering deletes the reserved file when the row fails. Opening a file goes through
 * `doc_path_check`, which resolves both paths and accepts only a pdf or csv file inside the
 * exports folder.
 */
#include "documents/exports.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "records/answer.hpp"
#include "store/try.hpp"

namespace tobrek::app::documents {

namespace fs = std::filesystem;
using store::AppError;
using store::ErrorCode;

namespace {

// These columns are listed in the order `read_export_row` reads them by index, so both must change
// together.
constexpr std::string_view export_columns =
    "id, project_id, project_name, customer_name, plan_id, documents, language, path, created_at";

bool refused_in_file_name(char32_t c) {
  // This covers the C0 controls and the range from DEL through the C1 controls.
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
    return true;
  return std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

std::string without_trailing_dots_and_spaces(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' '))
    text.remove_suffix(1);
  return std::string(text);
}

// The longest start of `text` of at most `bytes` bytes that ends on a
// character boundary.
std::string_view first_bytes(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + core::decode_scalar(text, end).size;
    if (next > bytes)
      break;
    end = next;
  }
  return text.substr(0, end);
}

// Wraps an errno value as an I/O error in the generic category.
AppError io_error(int code) { return AppError::io(std::error_code(code, std::generic_category())); }

// This undoes the comma join done when a row is written. An empty text gives one empty name, and
// when `comma` is npos the substring simply runs to the end.
std::vector<std::string> split_documents(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    out.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos)
      return out;
    start = comma + 1;
  }
}

bool regular_file_at(const fs::path &path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && !ec;
}

// Reads all nine columns first and then returns the first failure in column order. `missing`
// records only whether a regular file is at the path right now.
std::expected<ExportRow, AppError> read_export_row(const store::Statement &s) {
  ExportRow row;
  auto id = s.read_int(0);
  auto project = s.read_int(1);
  auto project_name = s.read_text(2);
  auto customer_name = s.read_text(3);
  auto plan = s.read_int(4);
  auto documents = s.read_text(5);
  auto language = s.read_text(6);
  auto path = s.read_text(7);
  auto created = s.read_text(8);
  for (const AppError *e :
       {id ? nullptr : &id.error(), project ? nullptr : &project.error(),
        project_name ? nullptr : &project_name.error(),
        customer_name ? nullptr : &customer_name.error(), plan ? nullptr : &plan.error(),
        documents ? nullptr : &documents.error(), language ? nullptr : &language.error(),
        path ? nullptr : &path.error(), created ? nullptr : &created.error()})
    if (e != nullptr)
      return std::unexpected(*e);
  row.id = *id;
  row.project_id = *project;
  row.project_name = std::move(*project_name);
  row.customer_name = std::move(*customer_name);
  row.plan_id = *plan;
  row.documents = split_documents(*documents);
  row.language = std::move(*language);
  row.path = std::move(*path);
  row.created_at = std::move(*created);
  row.missing = !regular_file_at(row.path);
  return row;
}

// The read-back happens under the same guard as the insert, so `last_insert_rowid` belongs to this
// insert. The row returned is the stored one, documents and `missing` included.
std::expected<ExportRow, AppError> insert_locked(store::Db &db, const ExportMeta &meta,
                                                 std::int64_t project_id, const fs::path &path,
                                                 std::string_view created_at) {
  auto guard = store::lock_db(db);
  TOBREK_TRY(guard);
  auto insert = guard->conn().prepare(
      "INSERT INTO exports (project_id, project_name, customer_name, plan_id, documents, "
      "language, path, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  TOBREK_TRY(insert);
  insert->bind(1, project_id).bind(2, meta.project_name).bind(3, meta.customer_name);
  insert->bind(4, meta.plan_id).bind(5, fmt::format("{}", fmt::join(meta.documents, ",")));
  insert->bind(6, meta.language).bind(7, core::to_valid_utf8(path.string()));
  insert->bind(8, created_at);
  TOBREK_TRY(insert->run());
  auto read = guard->conn().prepare("SELECT " + std::string(export_columns) +
                                    " FROM exports WHERE id = ?1");
  TOBREK_TRY(read);
  read->bind(1, guard->conn().last_insert_rowid());
  auto found = read->step();
  TOBREK_TRY(found);
  if (!*found)
    return std::unexpected(AppError::other("the new export row cannot be read back"));
  return read_export_row(*read);
}

} // namespace

ExportMeta export_info_from_pack(const PackView &pack) {
  return ExportMeta{pack.header.customer, pack.header.project, pack.documents, pack.language,
                    pack.header.plan_id};
}

std::string sanitize_file_name(std::string_view text) {
  std::string replaced;
  // Each character is decoded and tested whole, so a refused character becomes one "_" whatever
  // its byte length.
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = core::decode_scalar(text, at);
    if (refused_in_file_name(decoded.scalar))
      replaced += '_';
    else
      replaced.append(text.substr(at, decoded.size));
    at += decoded.size;
  }
  // Trimming comes after replacement, so a control character at either end has already become "_"
  // and is kept. The 40-character cut is applied before the byte cut.
  const std::string_view kept = core::first_scalars(core::trim_white_space(replaced), 40);
  std::string out = without_trailing_dots_and_spaces(first_bytes(kept, file_name_part_bytes));
  return out.empty() ? "_" : out;
}

std::string document_file_name(const ExportMeta &meta, std::string_view stamp,
                               std::string_view extension) {
  // Five documents are named "all"; any other count is joined with "+".
  const std::string documents =
      meta.documents.size() == 5 ? "all" : fmt::format("{}", fmt::join(meta.documents, "+"));
  const std::string dash = " \u2013 ";
  return sanitize_file_name(meta.customer_name) + dash + sanitize_file_name(meta.project_name) +
         dash + "plan " + std::to_string(meta.plan_id) + dash + documents + dash + meta.language +
         dash + std::string(stamp) + "." + std::string(extension);
}

std::expected<fs::path, AppError> unique_file_path(const fs::path &folder, std::string_view name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  // The counter goes before the last dot, so "a.tar.gz" becomes "a.tar (2).gz". A name without a
  // dot gets "pdf" only on its counted forms.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "pdf" : name.substr(dot + 1);
  fs::path candidate = folder / std::string(name);
  for (std::uint64_t counter = 2;; ++counter) {
    // O_EXCL makes creation fail when anything already has the name, so the file that is created
    // belongs to this call alone. It is closed at once, leaving an empty file for the writer.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    const int error = errno;
    struct stat st {};
    // Another error ends the search only when nothing is at the name. When `lstat` finds an entry
    // there, the next counted name is tried instead.
    if (error != EEXIST && ::lstat(candidate.c_str(), &st) != 0)
      return std::unexpected(io_error(error));
    candidate = folder / (std::string(stem) + " (" + std::to_string(counter) + ")." +
                          std::string(extension));
  }
}

std::expected<ExportRow, AppError> insert_export_row(store::Db &db, const ExportMeta &meta,
                                                     std::int64_t project_id, const fs::path &path,
                                                     std::string_view created_at) {
  // Removing the file on failure means a failed registration leaves neither a row nor a file. The
  // removal error is ignored so that the insert's error is the one returned.
  auto row = insert_locked(db, meta, project_id, path, created_at);
  if (!row) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  return row;
}

std::expected<std::vector<ExportRow>, AppError> list_exports(store::Db &db,
                                                             std::optional<std::int64_t> project) {
  auto guard = store::lock_db(db);
  TOBREK_TRY(guard);
  // A null parameter matches every row, so one statement serves both the listing of one project
  // and the listing of all.
  auto s = guard->conn().prepare("SELECT " + std::string(export_columns) +
                                 " FROM exports WHERE ?1 IS NULL OR project_id = ?1 "
                                 "ORDER BY id DESC");
  TOBREK_TRY(s);
  s->bind(1, project);
  std::vector<ExportRow> out;
  while (true) {
    auto more = s->step();
    TOBREK_TRY(more);
    if (!*more)
      return out;
    auto row = read_export_row(*s);
    TOBREK_TRY(row);
    out.push_back(std::move(*row));
  }
}

std::expected<void, AppError> remove_export(store::Db &db, std::int64_t id) {
  auto guard = store::lock_db(db);
  TOBREK_TRY(guard);
  auto s = guard->conn().prepare("DELETE FROM exports WHERE id = ?1");
  TOBREK_TRY(s);
  s->bind(1, id);
  TOBREK_TRY(s->run());
  // Deleting an absent id is not an SQL error, so the count of changed rows is what tells whether
  // a row was found.
  if (guard->conn().changes() == 0)
    return std::unexpected(store::not_found_error(id));
  return {};
}

std::expected<fs::path, AppError> doc_path_check(store::Db &db, const fs::path &exports,
                                                 std::int64_t id) {
  std::string stored;
  {
    // The lock is held only while the stored path is read, and the file system checks below run
    // without it.
    auto guard = store::lock_db(db);
    TOBREK_TRY(guard);
    auto s = guard->conn().prepare("SELECT path FROM exports WHERE id = ?1");
    TOBREK_TRY(s);
    s->bind(1, id);
    auto found = s->step();
    TOBREK_TRY(found);
    if (!*found)
      return std::unexpected(store::not_found_error(id));
    auto text = s->read_text(0);
    TOBREK_TRY(text);
    stored = std::move(*text);
  }
  const auto missing = [] { return std::unexpected(store::coded_error(ErrorCode::E_DOC_MISSING)); };
  const auto refused = [] {
    return std::unexpected(store::coded_error(ErrorCode::E_DOC_PATH_REFUSED));
  };
  std::error_code ec;
  // Resolving both paths removes symlinks and ".." parts, so the comparison below sees where the
  // file really is.
  const fs::path folder = fs::canonical(exports, ec);
  if (ec)
    return missing();
  const fs::path file = fs::canonical(fs::path(stored), ec);
  if (ec)
    return missing();
  // Component by component, so "/x/exports2" is not inside "/x/exports".
  auto f = file.begin();
  // A file path shorter than the folder path, or one that differs in any component, is refused.
  // The folder itself passes this loop and is then rejected as not being a regular file.
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    if (f == file.end() || *f != *d)
      return refused();
  if (!regular_file_at(file))
    return missing();
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  // The extension is lowercased before the comparison, so "PDF" and "Csv" are accepted too.
  const std::string extension =
      dot == std::string::npos ? std::string() : core::ascii_lower(name.substr(dot + 1));
  if (extension != "pdf" && extension != "csv")
    return refused();
  return file;
}

std::string export_rows_json(const std::vector<ExportRow> &rows) {
  records::TextWriter w;
  records::put_list(w, rows);
  return w.take();
}

std::string export_row_json(const ExportRow &row) {
  records::TextWriter w;
  write_json(w, row);
  return w.take();
}

} // namespace tobrek::app::documents
