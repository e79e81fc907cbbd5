// Child processes started from an argument vector (never through a shell),
// each in its own process group so that ending it ends its helpers too.
#pragma once

#include <sys/types.h>

#include "platform/error.hpp"

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tobrek::platform {

struct SpawnOptions {
  // Descriptors the child gets: {child's number, our descriptor}. Standard
  // input, output and error not listed here are /dev/null.
  std::vector<std::pair<int, int>> fds;
};

class Child {
public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child &&other) noexcept;
  Child &operator=(Child &&other) noexcept;
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  // Kills and reaps a child still running.
  ~Child();

  pid_t pid() const { return pid_; }
  // Reaps without blocking; the exit status once the child has ended.
  std::optional<int> poll();
  // Blocks until the child has ended; its exit status (128 + signal when
  // killed by a signal).
  int wait();
  // Sends SIGKILL to the child's whole process group.
  void kill();

private:
  std::optional<int> reap(int flags);

  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::expected<Child, Error> spawn(const std::vector<std::string> &argv,
                                  const SpawnOptions &options = {});

struct Captured {
  int exit_code = 0;
  std::string out;
};

// Runs a program to its end and returns what it wrote on its standard
// output. A program still running after `timeout` is killed and reported as
// an error.
std::expected<Captured, Error> run_capture(const std::vector<std::string> &argv,
                                           std::chrono::milliseconds timeout);

// Where a program is found on PATH, or nothing.
std::optional<std::string> find_program(const std::string &name);

} // namespace tobrek::platform
