#include "backup/backup.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "store/time.hpp"
#include "store/try.hpp"

namespace tobrek::app::backup {

namespace {

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Counter text: digits with at most one leading '+', fitting 32 bits.
std::optional<std::uint32_t> parse_counter(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty() || !all_digits(text))
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

std::string_view backup_kind_text(BackupKind kind) { return core::enum_name(kind); }

std::string local_stamp(const store::Clock &clock) {
  return store::format_local(clock, clock.now(), "%Y%m%d-%H%M%S");
}

std::optional<std::tm> parse_backup_stamp(std::string_view s) {
  if (s.size() != 15 || s[8] != '-' || !all_digits(s.substr(0, 8)) || !all_digits(s.substr(9))) {
    return std::nullopt;
  }
  auto num = [&](std::size_t pos, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i)
      v = v * 10 + (s[pos + i] - '0');
    return v;
  };
  int year = num(0, 4), month = num(4, 2), day = num(6, 2);
  int hour = num(9, 2), minute = num(11, 2), second = num(13, 2);
  return store::calendar_time(year, month, day, hour, minute, second);
}

std::expected<std::filesystem::path, AppError> backup_file_name(const std::filesystem::path &folder,
                                                                std::string_view prefix,
                                                                std::string_view stamp) {
  for (int counter = 0; counter < 100; ++counter) {
    auto path = folder / fmt::format("{}-{}-{:02}.sqlite", prefix, stamp, counter);
    std::error_code ec;
    // Any entry of that name, even a dangling link, takes the name.
    (void)std::filesystem::symlink_status(path, ec);
    if (ec)
      return path;
  }
  return std::unexpected(AppError::other(std::string(too_many_backups_message)));
}

std::optional<BackupEntry> next_backup_file(const std::filesystem::path &folder,
                                            std::string_view name, std::uint64_t size) {
  if (core::check_utf8(name))
    return std::nullopt;
  constexpr std::string_view safety_lead = "tobrek-safety-";
  constexpr std::string_view routine_lead = "tobrek-";
  bool safety;
  std::string_view rest;
  if (name.starts_with(safety_lead)) {
    safety = true;
    rest = name.substr(safety_lead.size());
  } else if (name.starts_with(routine_lead)) {
    safety = false;
    rest = name.substr(routine_lead.size());
  } else {
    return std::nullopt;
  }
  constexpr std::string_view extension = ".sqlite";
  if (!rest.ends_with(extension))
    return std::nullopt;
  rest.remove_suffix(extension.size());
  std::size_t hyphen = rest.rfind('-');
  if (hyphen == std::string_view::npos)
    return std::nullopt;
  std::string_view stamp = rest.substr(0, hyphen);
  if (!parse_backup_stamp(stamp))
    return std::nullopt;
  auto counter = parse_counter(rest.substr(hyphen + 1));
  if (!counter)
    return std::nullopt;
  BackupEntry entry;
  entry.file =
      BackupFile{std::string(name), std::string(stamp), folder / std::string(name), size, safety};
  entry.counter = *counter;
  return entry;
}

void sort_backup_files(std::vector<BackupEntry> &entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const BackupEntry &a, const BackupEntry &b) {
    if (a.file.stamp != b.file.stamp)
      return a.file.stamp > b.file.stamp;
    return a.counter > b.counter;
  });
}

std::expected<std::vector<BackupFile>, AppError>
list_backup_files(const std::filesystem::path &backups_folder) {
  std::error_code ec;
  (void)std::filesystem::status(backups_folder, ec);
  if (ec)
    return std::vector<BackupFile>{};
  std::filesystem::directory_iterator it(backups_folder, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  std::vector<BackupEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    std::error_code size_ec;
    std::uint64_t size = it->file_size(size_ec);
    if (size_ec)
      continue; // an entry that cannot be read is passed over
    if (auto entry = next_backup_file(backups_folder, it->path().filename().native(), size)) {
      entries.push_back(std::move(*entry));
    }
  }
  if (ec)
    return std::unexpected(AppError::io(ec));
  sort_backup_files(entries);
  std::vector<BackupFile> files;
  files.reserve(entries.size());
  for (auto &entry : entries)
    files.push_back(std::move(entry.file));
  return files;
}

std::expected<std::vector<BackupFile>, AppError> list_backup_files(const store::Db &db) {
  return list_backup_files(db.backups_folder());
}

namespace {

constexpr std::string_view copy_lead = ".tobrek-copy-";

// A copy being written: a file of its own under a name no listing takes for
// a backup, locked while its writer lives, so that a copy left by a writer
// that died is known by the lock being free.
class CopyFile {
public:
  static std::expected<CopyFile, AppError> create(const std::filesystem::path &folder) {
    // A new copy is visible before its writer holds the lock, so another
    // instance's clean-up can take it for a dead writer's: it holds the lock
    // for a moment and deletes the file. The writer waits for the lock, and
    // starts again when its name no longer leads to its own file.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string pattern = (folder / (std::string(copy_lead) + "XXXXXX")).string();
      const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd < 0)
        return std::unexpected(AppError::io(errno, std::strerror(errno)));
      int locked;
      do
        locked = ::flock(fd, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const int error = errno;
        CopyFile owned(fd, pattern); // removes the file it made
        return std::unexpected(AppError::io(error, std::strerror(error)));
      }
      struct stat held {
      }, named{};
      if (::fstat(fd, &held) == 0 && ::stat(pattern.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        return CopyFile(fd, pattern);
      // The name is gone or is another writer's now: leave it alone.
      ::close(fd);
    }
    return std::unexpected(AppError::io(EAGAIN, std::strerror(EAGAIN)));
  }
  CopyFile(CopyFile &&other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), placed_(other.placed_) {}
  CopyFile &operator=(CopyFile &&) = delete;
  ~CopyFile() {
    if (!placed_ && !path_.empty()) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
      std::filesystem::remove(path_.string() + "-journal", ec);
      std::filesystem::remove(path_.string() + "-wal", ec);
      std::filesystem::remove(path_.string() + ".journal", ec);
    }
    if (fd_ >= 0)
      ::close(fd_);
  }

  const std::filesystem::path &path() const { return path_; }

  // Makes the copy durable, then gives it the first free name of the
  // series: the name is taken only if no other writer took it first, and a
  // name taken is never written over.
  std::expected<std::filesystem::path, AppError>
  place(const std::filesystem::path &folder, std::string_view prefix, std::string_view stamp) {
    if (::fsync(fd_) != 0)
      return std::unexpected(AppError::io(errno, std::strerror(errno)));
    for (;;) {
      auto name = backup_file_name(folder, prefix, stamp);
      TOBREK_TRY(name);
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name->c_str(), RENAME_NOREPLACE) == 0) {
        placed_ = true;
        sync_folder(folder);
        return name;
      }
      if (errno != EEXIST)
        return std::unexpected(AppError::io(errno, std::strerror(errno)));
    }
  }

private:
  CopyFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  static void sync_folder(const std::filesystem::path &folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
  }

  int fd_;
  std::filesystem::path path_;
  bool placed_ = false;
};

} // namespace

namespace {

// The engine's side file a name stands for, if it is one.
std::string_view side_suffix(std::string_view name) {
  for (std::string_view side : {"-journal", "-wal", "-shm", ".journal"})
    if (name.ends_with(side))
      return side;
  return {};
}

} // namespace

void remove_leftover_copies(const std::filesystem::path &backups_folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(backups_folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(copy_lead))
      continue;
    if (const auto side = side_suffix(name); !side.empty()) {
      const std::string main = it->path().string();
      std::error_code ignored;
      if (!std::filesystem::exists(main.substr(0, main.size() - side.size()), ignored) && !ignored)
        std::filesystem::remove(it->path(), ignored);
      continue;
    }
    // Still locked: another running instance is writing it.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
      continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      (void)remove_backup_file(it->path());
    }
    ::close(fd);
  }
}

bool complete_backup(const std::filesystem::path &path) {
  std::error_code ec;
  if (std::filesystem::exists(path.string() + "-journal", ec))
    return false; // an interrupted write would be rolled back
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  unsigned char header[100];
  const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!read || !sized || std::memcmp(header, "SQLite format 3", 16) != 0)
    return false;
  auto be = [&](std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
      v = (v << 8) | header[at + i];
    return v;
  };
  std::uint64_t page_size = be(16, 2);
  if (page_size == 1)
    page_size = 65536;
  // The page count in the header holds when the write that set it also set
  // the version-valid number to its change counter.
  const std::uint64_t pages = be(28, 4);
  if (page_size < 512 || pages == 0 || be(92, 4) != be(24, 4))
    return false;
  return static_cast<std::uint64_t>(st.st_size) == pages * page_size;
}

std::expected<std::filesystem::path, AppError>
write_new_backup_file(const std::filesystem::path &folder, std::string_view prefix,
                      std::string_view stamp, const CopyWriter &write) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  remove_leftover_copies(folder);
  // A series already full fails before any copying.
  TOBREK_TRY(backup_file_name(folder, prefix, stamp));
  auto copy = CopyFile::create(folder);
  TOBREK_TRY(copy);
  TOBREK_TRY(write(copy->path()));
  auto path = copy->place(folder, prefix, stamp);
  TOBREK_TRY(path);
  // A journal the engine could not fold into the copy goes with it.
  const std::filesystem::path wal = copy->path().string() + "-wal";
  if (std::filesystem::exists(wal, ec))
    std::filesystem::rename(wal, path->string() + "-wal", ec);
  return path;
}

bool remove_backup_file(const std::filesystem::path &path) {
  std::error_code ec;
  const bool removed = std::filesystem::remove(path, ec) && !ec;
  for (const char *side : {"-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    std::filesystem::remove(path.string() + side, ignored);
  }
  return removed;
}

std::expected<std::filesystem::path, AppError> write_backup(store::Db &db, std::string_view prefix,
                                                            std::string_view stamp) {
  // The copy is written under a temporary name and given its backup name
  // only once complete and on disk: a writer stopped half-way (a full disk,
  // a killed process) leaves nothing that could be listed, restored or
  // counted as a backup, and nothing another instance wrote is touched.
  auto path = write_new_backup_file(
      db.backups_folder(), prefix, stamp,
      [&db](const std::filesystem::path &temporary) -> std::expected<void, AppError> {
        auto guard = store::lock_db(db);
        TOBREK_TRY(guard);
        auto stmt = guard->conn().prepare("VACUUM INTO ?1");
        TOBREK_TRY(stmt);
        return stmt->bind(1, temporary.string()).run();
      });
  TOBREK_TRY(path);
  auto files = list_backup_files(db);
  if (!files)
    return path; // the backup exists; only the retention waits for the next one
  std::size_t routine_seen = 0;
  for (const auto &file : *files) {
    if (file.safety)
      continue;
    // Only complete backups count towards the ten kept: a broken file (left
    // by an older version) never pushes a good one out.
    if (!complete_backup(file.path))
      continue;
    // The copy just written is never pruned, even when newer stamps (a
    // clock that ran ahead) push it below the kept ones: the caller is
    // told it exists.
    if (++routine_seen > routine_backups_kept && file.path != *path)
      (void)remove_backup_file(file.path); // a failed deletion is ignored
  }
  return path;
}

std::expected<store::Db, AppError> open_workspace_db(const std::filesystem::path &path,
                                                     const store::Clock &clock) {
  auto db = store::open_db(path, clock, [&clock](store::Db &db) -> std::expected<void, AppError> {
    auto copy = write_backup(db, safety_prefix, local_stamp(clock));
    TOBREK_TRY(copy);
    return {};
  });
  // Copies left by a run that was killed go at start, not only at the next
  // backup, which may be days away.
  if (db)
    remove_leftover_copies(db->backups_folder());
  return db;
}

} // namespace tobrek::app::backup
