#include "backup/backup.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "store/time.hpp"
#include "base/utf8.hpp"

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

std::string_view backup_kind_text(BackupKind kind) {
  return kind == BackupKind::safety ? "safety" : "routine";
}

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

std::expected<std::filesystem::path, AppError> write_backup(store::Db &db, std::string_view prefix,
                                                            std::string_view stamp) {
  std::error_code ec;
  std::filesystem::create_directories(db.backups_folder(), ec);
  if (ec)
    return std::unexpected(AppError::io(ec));
  std::filesystem::path path;
  {
    auto guard = store::lock_db(db);
    if (!guard)
      return std::unexpected(std::move(guard.error()));
    auto name = backup_file_name(db.backups_folder(), prefix, stamp);
    if (!name)
      return std::unexpected(std::move(name.error()));
    path = std::move(*name);
    auto stmt = guard->conn().prepare("VACUUM INTO ?1");
    if (!stmt)
      return std::unexpected(std::move(stmt.error()));
    if (auto r = stmt->bind(1, path.string()).run(); !r) {
      // A copy that stopped half-way (a full disk) leaves a truncated file
      // under a backup name, which would be listed, offered for restore and
      // counted by the retention. The name was free when chosen under this
      // lock, so whatever is there now is that broken copy.
      std::filesystem::remove(path, ec);
      std::filesystem::remove(path.string() + "-journal", ec);
      return std::unexpected(r.error());
    }
  }
  auto files = list_backup_files(db);
  if (!files)
    return std::unexpected(std::move(files.error()));
  std::size_t routine_seen = 0;
  for (const auto &file : *files) {
    if (file.safety)
      continue;
    // The copy just written is never pruned, even when newer stamps (a
    // clock that ran ahead) push it below the kept ones: the caller is
    // told it exists.
    if (++routine_seen > routine_backups_kept && file.path != path) {
      std::filesystem::remove(file.path, ec); // a failed deletion is ignored
    }
  }
  return path;
}

std::expected<store::Db, AppError> open_workspace_db(const std::filesystem::path &path,
                                                     const store::Clock &clock) {
  return store::open_db(path, clock, [&clock](store::Db &db) -> std::expected<void, AppError> {
    auto copy = write_backup(db, safety_prefix, local_stamp(clock));
    if (!copy)
      return std::unexpected(std::move(copy.error()));
    return {};
  });
}

} // namespace tobrek::app::backup
