#include "diag/crash.hpp"

#include "platform/failure.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace tobrek::app::diag {

namespace {

// Everything from here to install_crash_reports runs inside a signal
// handler: no allocation, no lock, no stdio, only the system calls that are
// safe there.

// A fixed buffer that silently stops at its end.
struct Buffer {
  char text[4096];
  std::size_t size = 0;
  void put(const char *s, std::size_t n) {
    for (std::size_t i = 0; i < n && size + 1 < sizeof text; ++i)
      text[size++] = s[i];
    text[size] = '\0';
  }
  void put(const char *s) { put(s, std::strlen(s)); }
  void put_number(unsigned long long v, int width = 0) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    for (; n < width; ++n)
      digits[n] = '0';
    while (n > 0)
      put(&digits[--n], 1);
  }
};

struct Civil {
  long long year;
  unsigned month, day, hour, minute, second;
};

// Calendar fields of seconds since 1970 (the days-to-civil rule of the
// proleptic Gregorian calendar), without the C library's time zone code.
Civil civil_time(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0),
          month,
          day,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

void put_stamp(Buffer &b, const Civil &t) {
  b.put_number(static_cast<unsigned long long>(t.year), 4);
  b.put_number(t.month, 2);
  b.put_number(t.day, 2);
  b.put("-");
  b.put_number(t.hour, 2);
  b.put_number(t.minute, 2);
  b.put_number(t.second, 2);
}

void put_name(Buffer &b, const char *stamp, std::size_t stamp_size, unsigned milliseconds,
              long pid) {
  b.put("crash-");
  b.put(stamp, stamp_size);
  b.put("-");
  b.put_number(milliseconds);
  b.put("-");
  b.put_number(static_cast<unsigned long long>(pid));
  b.put(".txt");
}

// Set once at installation, read by the handlers. Strings are never freed.
std::atomic<const std::string *> logs_folder{nullptr};
std::atomic<const std::string *> report_header{nullptr};
std::atomic<long> utc_offset{0};
std::atomic<unsigned> report_sequence{0};
struct sigaction previous_actions[NSIG];

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

const char *signal_message(int sig) {
  switch (sig) {
  case SIGSEGV:
    return "fatal signal SIGSEGV (invalid memory access)";
  case SIGBUS:
    return "fatal signal SIGBUS (bus error)";
  case SIGFPE:
    return "fatal signal SIGFPE (arithmetic error)";
  case SIGILL:
    return "fatal signal SIGILL (illegal instruction)";
  case SIGABRT:
    return "fatal signal SIGABRT (abort)";
  case SIGTRAP:
    return "fatal signal SIGTRAP (trap)";
  default:
    return "fatal signal SIGSYS (bad system call)";
  }
}

bool write_all(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Creates the folder and its missing parents.
bool make_folders(const std::string &folder) {
  Buffer path;
  path.put(folder.data(), folder.size());
  if (path.size != folder.size())
    return false;
  for (std::size_t i = 1; i <= path.size; ++i) {
    if (i < path.size && path.text[i] != '/')
      continue;
    const char kept = path.text[i];
    path.text[i] = '\0';
    const bool made = ::mkdir(path.text, 0755) == 0 || errno == EEXIST;
    path.text[i] = kept;
    if (!made)
      return false;
  }
  return true;
}

// Writes one report. Whatever fails, nothing is said: the failure goes on
// to the previous hook all the same. The report is written under a name of
// its own and renamed into place, so two reports of one millisecond never
// mix in one file.
void write_report(const char *message, std::size_t message_size, const char *location,
                  std::size_t location_size) {
  const std::string *folder = logs_folder.load();
  const std::string *header = report_header.load();
  if (folder == nullptr || header == nullptr || !make_folders(*folder))
    return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  Buffer stamp;
  put_stamp(stamp, civil_time(static_cast<long long>(now.tv_sec) + utc_offset.load()));
  ::clock_gettime(CLOCK_REALTIME, &now);
  Buffer path;
  path.put(folder->data(), folder->size());
  path.put("/");
  put_name(path, stamp.text, stamp.size, static_cast<unsigned>(now.tv_nsec / 1'000'000),
           static_cast<long>(::getpid()));
  Buffer temporary;
  temporary.put(path.text, path.size);
  temporary.put(".");
  temporary.put_number(report_sequence.fetch_add(1));
  temporary.put(".tmp");
  const int fd = ::open(temporary.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  const bool written = write_all(fd, "panic: ", 7) && write_all(fd, message, message_size) &&
                       write_all(fd, "\nat ", 4) && write_all(fd, location, location_size) &&
                       write_all(fd, "\n", 1) && write_all(fd, header->data(), header->size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.text, path.text) != 0)
    ::unlink(temporary.text);
}

void on_fatal_signal(int sig, siginfo_t *info, void *context) {
  const int saved_errno = errno;
  // An uncaught exception was reported already on its way to this abort.
  if (!(sig == SIGABRT && platform::terminate_reported())) {
    const char *message = signal_message(sig);
    write_report(message, std::strlen(message), "unknown", 7);
  }
  // The previous handler takes over: called at once when it is a function,
  // else put back and the signal delivered again, so that the process ends
  // as it would have without this hook.
  const struct sigaction &previous = previous_actions[sig];
  ::sigaction(sig, &previous, nullptr);
  errno = saved_errno;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  } else {
    ::raise(sig);
  }
}

} // namespace

std::string diagnostic_header(std::string_view version, std::string_view commit,
                              std::string_view browser, std::string_view system,
                              std::uint64_t schema) {
  std::string out;
  out.append("Tobrek Cut ").append(version).append("\n");
  out.append("commit ").append(commit).append("\n");
  out.append("Chromium ").append(browser).append("\n");
  out.append("Linux ").append(system).append("\n");
  out.append("schema ").append(std::to_string(schema)).append("\n");
  return out;
}

std::string crash_report_name(std::string_view stamp, unsigned milliseconds, long pid) {
  Buffer name;
  put_name(name, stamp.data(), stamp.size(), milliseconds, pid);
  return std::string(name.text, name.size);
}

void set_crash_header(const std::string &header) {
  // The previous header stays alive: a handler may be reading it.
  report_header.store(new std::string(header));
}

void install_crash_reports(const std::filesystem::path &logs, const std::string &header) {
  static std::atomic<bool> installed{false};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) != nullptr)
    utc_offset.store(local.tm_gmtoff);
  set_crash_header(header);
  logs_folder.store(new std::string(logs.string()));
  if (installed.exchange(true))
    return;

  auto previous = std::make_shared<platform::FailureHook>();
  *previous = platform::replace_failure_hook([previous](const platform::Failure &failure) {
    write_report(failure.message.data(), failure.message.size(), failure.location.data(),
                 failure.location.size());
    if (*previous)
      (*previous)(failure);
  });

  // The installing thread; every other thread takes its own as it starts.
  platform::give_this_thread_a_signal_stack();
  struct sigaction ours {};
  ours.sa_sigaction = on_fatal_signal;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  for (const int sig : fatal_signals)
    ::sigaction(sig, &ours, &previous_actions[sig]);
}

} // namespace tobrek::app::diag
