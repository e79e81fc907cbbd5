/*
 * Starts programs through posix_spawnp, each leading its own process group, and tracks each one as
 * a Child that reaps it at most once and kills its group if the Child is dropped or assigned over
 * while the program still runs. spawn hands the child a chosen set of our descriptors, with
 * /dev/null on any standard stream left unmapped. run_capture builds on spawn with a pipe for
 * standard output, reading until end of file and then polling for exit, both under one deadline.
 * find_program searches PATH for a regular, executable file.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char **environ;

namespace tobrek::platform {

namespace {

// ENOENT becomes not_found and any other errno io; the message joins `what` with strerror's text.
Error sys_error(const std::string &what, int err) {
  return Error{err == ENOENT ? ErrorKind::not_found : ErrorKind::io,
               what + ": " + std::strerror(err), err};
}

// A normal exit gives its code; death by a signal gives 128 plus its number, so SIGKILL (9) gives
// 137; any other status gives -1.
int decode_status(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

} // namespace

Child::Child(Child &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

// A still-running child being replaced is killed and reaped first; the moved-from object keeps pid
// -1 and no status, which its destructor then skips.
Child &Child::operator=(Child &&other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !status_) {
      kill();
      wait();
    }
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    kill();
    wait();
  }
}

// status_ caches the first result, so later calls return it without another waitpid. With WNOHANG,
// waitpid returns 0 while the child runs, which yields nothing.
std::optional<int> Child::reap(int flags) {
  if (pid_ <= 0 || status_)
    return status_;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, flags);
    if (r == pid_) {
      status_ = decode_status(status);
      return status_;
    }
    if (r == 0)
      return std::nullopt;
    if (errno == EINTR)
      continue;
    // Already reaped elsewhere (or never ours): treat as ended.
    status_ = -1;
    return status_;
  }
}

std::optional<int> Child::poll() { return reap(WNOHANG); }

int Child::wait() { return reap(0).value_or(-1); }

// The negative pid signals the group spawn created, whose id equals the child's pid; the second
// call also reaches the child itself.
void Child::kill() {
  if (pid_ <= 0 || status_)
    return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

std::expected<Child, Error> spawn(const std::vector<std::string> &argv,
                                  const SpawnOptions &options) {
  if (argv.empty())
    return std::unexpected(Error{ErrorKind::refused, "nothing to start"});
  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and with SIGPIPE and SIGCHLD at their default
  // actions, whatever this process has set for them.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  // Our descriptors move above every child number first: a dup2 onto itself
  // would keep the close-on-exec flag, and one mapping could overwrite the
  // source of another.
  std::vector<int> lifted;
  bool mapped[3] = {false, false, false};
  for (const auto &[child_fd, our_fd] : options.fds) {
    // On failure every copy lifted so far is closed; on success the copies are closed after
    // posix_spawnp returns, whether or not it started the program.
    const int high = fcntl(our_fd, F_DUPFD_CLOEXEC, 64);
    if (high < 0) {
      const int err = errno;
      for (const int fd : lifted)
        close(fd);
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attr);
      return std::unexpected(sys_error("dup", err));
    }
    lifted.push_back(high);
    posix_spawn_file_actions_adddup2(&actions, high, child_fd);
    if (child_fd >= 0 && child_fd < 3)
      mapped[child_fd] = true;
  }
  // Unmapped standard input opens /dev/null read-only, standard output and error write-only.
  for (int fd = 0; fd < 3; ++fd)
    if (!mapped[fd])
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

  pid_t pid = -1;
  const int err = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  for (const int fd : lifted)
    close(fd);
  if (err != 0)
    return std::unexpected(sys_error("cannot start " + argv[0], err));
  return Child(pid);
}

std::expected<Captured, Error> run_capture(const std::vector<std::string> &argv,
                                           std::chrono::milliseconds timeout) {
  int fds[2];
  // Closing our write end just after spawn leaves the child's copy as the only writer, so read
  // returns end of file once the child closes its output or exits.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(sys_error("pipe", errno));
  auto child = spawn(argv, {.fds = {{1, fds[1]}}});
  close(fds[1]);
  if (!child) {
    close(fds[0]);
    return std::unexpected(child.error());
  }
  Captured result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    // The wait shrinks each pass: with a 1000 ms timeout and 400 ms gone, poll waits at most 600
    // ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      close(fds[0]);
      child->kill();
      child->wait();
      return std::unexpected(Error{ErrorKind::timed_out, argv[0] + " did not finish in time"});
    }
    pollfd p{fds[0], POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR)
      continue;
    if (r == 0)
      continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    // End of file or a read error stops reading; the exit is still awaited below.
    if (n <= 0)
      break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // A program may close its output and go on running: the deadline still
  // holds until it has ended.
  for (;;) {
    if (const auto status = child->poll()) {
      result.exit_code = *status;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      child->kill();
      child->wait();
      return std::unexpected(Error{ErrorKind::timed_out, argv[0] + " did not finish in time"});
    }
    // Polling in short sleeps rather than a blocking wait keeps the deadline enforceable.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<std::string> find_program(const std::string &name) {
  // A name containing a slash is checked as given, not searched for.
  if (name.find('/') != std::string::npos)
    return access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // An empty entry means the current directory, and `<=` lets a trailing one be tried: PATH
  // "/bin:" tries "/bin/name", then "./name". S_ISREG rules out directories, which also pass X_OK.
  while (start <= dirs.size()) {
    const auto end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::nullopt;
}

} // namespace tobrek::platform
