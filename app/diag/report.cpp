/*
 * Builds the diagnostic report, a ZIP archive held in memory, and can save it to a file. Its first
 * entry, "versions.txt", is the given header, followed by the rotated app.log files and the crash
 * reports of the logs folder under "logs/". read_logs lists and reads the files, each entry is
 * added deflated with a fixed 1980 date, and once zip_close has written the archive into the
 * memory source, take_bytes reads it back. The first failure ends the whole build and comes back
 * as an AppError through std::expected.
 */
#include "diag/report.hpp"

#include "base/utf8.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace tobrek::app::diag {

namespace fs = std::filesystem;
using store::AppError;

namespace {

// The "app.log" prefix also takes app.log.1 and app.log.2. The ".txt" ending leaves out a crash
// report's ".tmp" name while it is still being written.
bool selected(std::string_view name) {
  return name.starts_with("app.log") || (name.starts_with("crash-") && name.ends_with(".txt"));
}

// Reads errno at the moment of the call, so it must come right after the failing call, before
// anything else can change errno.
AppError errno_error() { return AppError::io(std::error_code(errno, std::generic_category())); }

std::expected<std::string, AppError> read_file(const fs::path &path) {
  std::error_code ec;
  // A directory such as one named "app.log" fails at once with is_a_directory. If the check itself
  // errors, it counts as not a directory and reading goes ahead.
  if (fs::is_directory(path, ec))
    return std::unexpected(AppError::io(std::make_error_code(std::errc::is_a_directory)));
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f)
    return std::unexpected(errno_error());
  std::string bytes;
  char chunk[8192];
  // Reading stops when fread returns 0, and then ferror tells a read error apart from the end of
  // the file.
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get()))
    bytes.append(chunk, n);
  if (std::ferror(f.get()))
    return std::unexpected(errno_error());
  return bytes;
}

struct ZipCloser {
  // zip_discard frees the archive without writing it, so any early return leaves nothing
  // half-built behind.
  void operator()(zip_t *z) const { zip_discard(z); }
};
struct SourceFreer {
  void operator()(zip_source_t *s) const { zip_source_free(s); }
};

AppError zip_error(zip_t *z) { return AppError::other(zip_strerror(z)); }

// The earliest date a ZIP entry can hold, 1980-01-01 00:00:00, in DOS form.
constexpr zip_uint16_t dos_date = (0 << 9) | (1 << 5) | 1;
// The DOS date packs (year − 1980) << 9 | month << 5 | day. For 1980-01-01 that is 0 | 32 | 1 =
// 33.
constexpr zip_uint16_t dos_time = 0;

std::expected<void, AppError> add_entry(zip_t *z, const std::string &name,
                                        const std::string &bytes) {
  // With freep 0 the source borrows the bytes without freeing them, so the string must outlive
  // zip_close.
  zip_source_t *source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
  if (source == nullptr)
    return std::unexpected(zip_error(z));
  const zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // A failed add leaves the source with us, so it is freed here. Once added, the archive owns it,
  // and later failures return without freeing it.
  if (index < 0) {
    zip_source_free(source);
    return std::unexpected(zip_error(z));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(z, at, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(z, at, dos_time, dos_date, 0) != 0)
    return std::unexpected(zip_error(z));
  return {};
}

// The bytes of a finished in-memory archive.
std::expected<std::string, AppError> take_bytes(zip_source_t *source) {
  if (zip_source_open(source) != 0)
    return std::unexpected(AppError::other(zip_error_strerror(zip_source_error(source))));
  std::string bytes;
  char chunk[65536];
  zip_int64_t n = 0;
  while ((n = zip_source_read(source, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(n));
  const bool failed = n < 0;
  zip_source_close(source);
  if (failed)
    return std::unexpected(AppError::other(zip_error_strerror(zip_source_error(source))));
  return bytes;
}

// The selected files of the logs folder as entries "logs/<name>", in byte
// order of their names. A folder that cannot be listed has none.
std::expected<std::vector<std::pair<std::string, std::string>>, AppError>
read_logs(const fs::path &logs) {
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code ec;
  // Iteration stops quietly at the first error, so a missing or unlistable folder gives no
  // entries. A listed file that cannot be read, however, fails the whole report.
  for (fs::directory_iterator it(logs, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // The name is made valid UTF-8 because the entry is added with ZIP_FL_ENC_UTF_8. The real path
    // is kept beside it for reading.
    std::string name = core::to_valid_utf8(it->path().filename().string());
    if (selected(name))
      found.emplace_back(std::move(name), it->path());
  }
  // Pairs sort by name first, e.g. "app.log" < "app.log.1" < "app.log.2" < "crash-…".
  std::sort(found.begin(), found.end());
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto &[name, path] : found) {
    auto bytes = read_file(path);
    if (!bytes)
      return std::unexpected(std::move(bytes.error()));
    entries.emplace_back("logs/" + name, std::move(*bytes));
  }
  return entries;
}

} // namespace

std::expected<std::string, AppError> diagnostic_archive(std::string_view header,
                                                        const fs::path &logs) {
  // Entry contents stay alive until the archive is closed, which reads them.
  auto logged = read_logs(logs);
  if (!logged)
    return std::unexpected(std::move(logged.error()));
  std::vector<std::pair<std::string, std::string>> entries;
  // versions.txt always comes first. An empty logs folder yields an archive holding only this
  // entry.
  entries.emplace_back("versions.txt", std::string(header));
  std::move(logged->begin(), logged->end(), std::back_inserter(entries));

  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceFreer> memory(
      zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!memory)
    return std::unexpected(AppError::other(zip_error_strerror(&error)));
  std::unique_ptr<zip_t, ZipCloser> archive(
      zip_open_from_source(memory.get(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive)
    return std::unexpected(AppError::other(zip_error_strerror(&error)));
  // The archive now owns one reference; this keeps the source for reading.
  zip_source_keep(memory.get());
  for (const auto &[name, bytes] : entries)
    if (auto added = add_entry(archive.get(), name, bytes); !added)
      return std::unexpected(std::move(added.error()));
  // On failure the archive stays open and the unique_ptr discards it. On success zip_close has
  // already freed it, hence the release.
  if (zip_close(archive.get()) != 0)
    return std::unexpected(zip_error(archive.get()));
  archive.release();
  // The extra reference taken by zip_source_keep keeps the written bytes readable here.
  // SourceFreer drops it afterwards.
  return take_bytes(memory.get());
}

std::expected<void, AppError>
save_diagnostic_report(const fs::path &target, std::string_view header, const fs::path &logs) {
  auto bytes = diagnostic_archive(header, logs);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  // The archive is complete before the target is opened, so a failure while building it leaves the
  // target untouched.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(target.c_str(), "wb"), std::fclose);
  if (!f)
    return std::unexpected(errno_error());
  if (std::fwrite(bytes->data(), 1, bytes->size(), f.get()) != bytes->size())
    return std::unexpected(errno_error());
  // The FILE is released so it is closed only once, and an error from the final flush is still
  // reported.
  if (std::fclose(f.release()) != 0)
    return std::unexpected(errno_error());
  return {};
}

} // namespace tobrek::app::diag
