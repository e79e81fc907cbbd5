// Faults a test can inject into code that writes files: a disk that fills up
// (the file-size limit, RLIMIT_FSIZE) and a process killed in the middle of
// its work. Each runs the code in a child process, so the fault never
// reaches the test process, and every path waits for the child and reaps it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace tobrek::app::testdata {

// How a child ended: its exit code, or the signal that ended it.
struct ChildEnd {
  std::optional<int> exit_code;
  std::optional<int> signal;
  bool exited(int code) const { return exit_code == code; }
  bool killed() const { return signal == SIGKILL; }
};

inline ChildEnd reap(pid_t child) {
  int status = 0;
  pid_t r;
  do
    r = ::waitpid(child, &status, 0);
  while (r < 0 && errno == EINTR);
  ChildEnd end;
  if (r == child && WIFEXITED(status))
    end.exit_code = WEXITSTATUS(status);
  else if (r == child && WIFSIGNALED(status))
    end.signal = WTERMSIG(status);
  return end;
}

// Runs `body` in a child process whose writes past `bytes` in any one file
// fail as on a full disk (the signal that would end it is ignored, so the
// write returns an error). The child exits with what `body` returns.
inline ChildEnd with_disk_full_at(std::size_t bytes, const std::function<int()> &body) {
  const pid_t child = ::fork();
  if (child < 0)
    return {};
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(125);
    ::_exit(body());
  }
  return reap(child);
}

// Runs `body` in a child process and kills it `delay` after the child
// called the `started` it is given (the start of the work the kill should
// cut), or at once when the child has not called it within `deadline`.
// The child exits with what `body` returns if the kill comes too late.
inline ChildEnd killed_after(std::chrono::microseconds delay,
                             const std::function<int(const std::function<void()> &started)> &body,
                             std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  int fds[2];
  if (::pipe(fds) != 0)
    return {};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (child == 0) {
    ::close(fds[0]);
    const int report = fds[1];
    ::_exit(body([report] {
      const char byte = 1;
      (void)!::write(report, &byte, 1);
    }));
  }
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  int r;
  do
    r = ::poll(&p, 1, static_cast<int>(deadline.count()));
  while (r < 0 && errno == EINTR);
  if (r > 0 && delay.count() > 0)
    std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  ::close(fds[0]);
  return reap(child);
}

} // namespace tobrek::app::testdata
