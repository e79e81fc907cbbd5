// Waiting in tests that meet a browser, a thread or a process: on the event
// itself, with a deadline generous enough for a loaded machine with two
// cores, and with clean-up that runs however the test leaves.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

namespace tobrek::platform::testdata {

// How long a test waits for something that should happen.
inline constexpr std::chrono::seconds patience{120};

// Checks `done` every few milliseconds until it holds or `deadline` has
// passed; whether it held.
template <typename Done>
bool eventually(Done &&done, std::chrono::milliseconds deadline = patience) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done())
      return true;
    if (std::chrono::steady_clock::now() >= give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs its function when the scope ends, also when an ASSERT leaves early:
// declared after the futures of a test, it ends their work first, so no
// future waits on work that nothing will end.
template <typename F> class Finally {
public:
  explicit Finally(F f) : f_(std::move(f)) {}
  Finally(const Finally &) = delete;
  Finally &operator=(const Finally &) = delete;
  ~Finally() { f_(); }

private:
  F f_;
};

// Whether a thread of this process carries the name.
inline bool thread_named(const std::string &name) {
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name)
      return true;
  }
  return false;
}

} // namespace tobrek::platform::testdata
