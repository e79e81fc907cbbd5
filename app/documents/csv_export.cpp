/*
 * Writes the chosen lists as export files, one CSV per list, and records each file as an export
 * row in the database. check_csv_lists refuses an empty list, an unknown name or a repeated name.
 * write_csv_exports builds every file's bytes before touching the disk. For each file it then
 * finds a unique path, writes the bytes with write_reserved_file and inserts the row. When a step
 * fails, the rows and files it has already finished are taken back. One stamp, taken once per
 * call, dates every file of that call.
 */
#include "documents/csv_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "documents/csv.hpp"
#include "documents/exports.hpp"
#include "store/time.hpp"

namespace tobrek::app::documents {

namespace fs = std::filesystem;
using store::AppError;

namespace {

// Wraps an errno value in the generic category as an io error.
AppError errno_error(int code) {
  return AppError::io(std::error_code(code, std::generic_category()));
}

// Takes back what an export made before it failed.
void take_back(store::Db &db, const std::vector<ExportRow> &rows,
               const std::vector<fs::path> &paths) {
  // Failures are ignored here so that every remaining row and file is still tried, and the
  // non-throwing fs::remove keeps a missing file from stopping the loop.
  for (const auto &row : rows)
    (void)remove_export(db, row.id);
  for (const auto &path : paths) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

} // namespace

// Every refusal is the same unknown-field error with field "lists". For example, {} is refused,
// and {"glass", "glass"} is refused at index 1.
std::expected<void, AppError> check_csv_lists(const std::vector<std::string> &lists) {
  const auto refused = [] {
    return std::unexpected(store::error_with_param(
        store::coded_error(store::ErrorCode::E_UNKNOWN_FIELD), "field", "lists"));
  };
  if (lists.empty())
    return refused();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (std::find(std::begin(csv_list_names), std::end(csv_list_names), lists[i]) ==
        std::end(csv_list_names))
      return refused();
    // The search covers only the earlier names, so it catches a repeat without matching the name
    // against itself.
    if (std::find(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(i), lists[i]) !=
        lists.begin() + static_cast<std::ptrdiff_t>(i))
      return refused();
  }
  return {};
}

// The pack documents follow the order of csv_list_names, not the caller's order, and the order
// list is left out.
std::vector<std::string> csv_pack_documents(const std::vector<std::string> &lists) {
  std::vector<std::string> out;
  for (const std::string_view name : csv_list_names)
    if (name != csv_order_list && std::find(lists.begin(), lists.end(), name) != lists.end())
      out.emplace_back(name);
  return out;
}

bool csv_wants_order(const std::vector<std::string> &lists) {
  return std::find(lists.begin(), lists.end(), csv_order_list) != lists.end();
}

// For example, a time 42 ms past 08:15:30 on 2025-03-01 gives the file stamp
// "20250301-081530-042", while created_at keeps only the minute.
ExportStamp export_stamp(const store::Clock &clock) {
  const auto now = clock.now();
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {fmt::format("{}-{:03}", store::format_local(clock, now, "%Y%m%d-%H%M%S"), millis),
          store::format_local(clock, now, "%Y-%m-%d %H:%M")};
}

std::expected<void, AppError> write_reserved_file(const fs::path &path, std::string_view bytes) {
  const auto fail = [&path](int code) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(errno_error(code));
  };
  // Without O_CREAT, the file must already exist; it is truncated and written over. Any failure
  // removes it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return fail(errno);
  // Partial writes continue from where they stopped, and an interrupted call is retried. A write
  // of zero bytes counts as EIO, so the loop cannot spin forever.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(code);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The fsync makes the bytes reach the disk before success is reported. A failing fsync or close
  // removes the file.
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    return fail(errno);
  return {};
}

// The caller must set sources.order when "order" is in the lists, and sources.pack when any other
// list is, because both are dereferenced unchecked.
std::expected<std::vector<ExportRow>, AppError>
write_csv_exports(const CsvTarget &target, std::int64_t project, const CsvSources &sources,
                  const std::vector<std::string> &lists, store::Lang lang) {
  // Every text is made before the first file is written.
  struct File {
    ExportMeta meta;
    std::string bytes;
  };
  std::vector<File> files;
  for (const auto &list : lists) {
    if (list == csv_order_list) {
      const costing::OrderDoc &doc = *sources.order;
      files.push_back({ExportMeta{doc.customer,
                                  doc.project,
                                  {list},
                                  std::string(store::lang_text(lang)),
                                  doc.order.plan_id},
                       write_csv_file(csv_order_rows(doc.order, lang))});
      continue;
    }
    ExportMeta meta = export_info_from_pack(*sources.pack);
    meta.documents = {list};
    files.push_back(
        {std::move(meta), write_csv_file(csv_pack_list_rows(*sources.pack, list, lang))});
  }
  // All files of one call share this stamp in their names and creation time.
  const ExportStamp stamp = export_stamp(target.clock);
  std::vector<ExportRow> made;
  std::vector<fs::path> paths;
  for (const auto &file : files) {
    auto path = unique_file_path(target.exports, document_file_name(file.meta, stamp.file, "csv"));
    if (!path) {
      // made and paths hold only the files that were fully written and recorded, so only those are
      // taken back.
      take_back(target.db, made, paths);
      return std::unexpected(std::move(path.error()));
    }
    if (auto written = write_reserved_file(*path, file.bytes); !written) {
      take_back(target.db, made, paths);
      return std::unexpected(std::move(written.error()));
    }
    auto row = insert_export_row(target.db, file.meta, project, *path, stamp.created_at);
    if (!row) {
      take_back(target.db, made, paths);
      return std::unexpected(std::move(row.error()));
    }
    made.push_back(std::move(*row));
    paths.push_back(std::move(*path));
  }
  return made;
}

} // namespace tobrek::app::documents
