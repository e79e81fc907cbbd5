// The program's managed states that the shell creates: folders chosen at
// start, the diagnostic record, and the small locked slots that commands and
// background threads share. Each is registered once and lives until the
// process ends.
#pragma once

#include "diag/client_log.hpp"
#include "json/value.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace tobrek::app::shell {

// A value behind its own lock. Movable only while nobody shares it (before
// it is registered), which is all registration needs.
template <typename T> class Locked {
public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(Locked &&other) noexcept : value_(std::move(other.value_)) {}

  T get() const {
    std::lock_guard lock(*mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(*mutex_);
    value_ = std::move(value);
  }

private:
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  T value_{};
};

// The data folder, absolute.
struct DataDir {
  std::filesystem::path path;
};

// Where exported documents go, absolute.
struct ExportsDir {
  std::filesystem::path path;
};

// The error value of a scheduled restore that was cancelled at this start.
struct RestoreIssue {
  std::optional<core::json::Value> error;
};

// The price-list file last picked in a dialog.
struct PickedFile : Locked<std::optional<std::filesystem::path>> {};
// The backup file last picked in a dialog.
struct PickedBackup : Locked<std::optional<std::filesystem::path>> {};
// The error of the last automatic backup.
struct AutoBackupError : Locked<std::optional<std::string>> {};

// The automatic-backup thread. The program stops it at its end, before the
// database it copies goes; `first_cycle` is ready once its first cycle has
// run, for tests that want the state it leaves.
struct AutoBackups {
  std::shared_ptr<std::jthread> thread;
  std::shared_future<void> first_cycle;
  void stop() {
    if (thread && thread->joinable()) {
      thread->request_stop();
      thread->join();
    }
  }
};

// The diagnostic record shown in the about screen and written into reports.
struct Info {
  std::string version; // this program's own version
  std::string commit;  // ten hexadecimal digits of the source revision
  // The browser's version, or "unknown"; read beside start-up, which need
  // not wait for it.
  std::shared_future<std::string> webview;
  std::string windows; // the system's name, or "unknown"
  std::int64_t schema = 6;
};

// The client error log of the data folder's "logs" folder, which the crash
// reports and the diagnostic report share.
struct Diag {
  diag::ClientLog log;
};

} // namespace tobrek::app::shell
