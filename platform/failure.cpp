/*
 * Routes every internal failure through one process-wide hook. The hook sits behind a mutex and
 * starts as a writer to standard error. raise_failure builds a Failure from the source location
 * and the thread name, hands it to report_failure, and then throws InternalFailure. The terminate
 * handler reports the current exception with location "unknown", sets a lock-free flag that
 * terminate_reported reads, and aborts. A thread may also get an mmap'd alternate signal stack,
 * which a thread_local guard disables and unmaps when the thread ends.
 */
#include "platform/failure.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace tobrek::platform {

namespace {

void write_to_stderr(const Failure &f) {
  std::fprintf(stderr, "thread '%s' failed at %s: %s\n", f.thread.c_str(), f.location.c_str(),
               f.message.c_str());
}

std::mutex &hook_mutex() {
  static std::mutex m;
  return m;
}

FailureHook &installed_hook() {
  static FailureHook hook = write_to_stderr;
  return hook;
}

std::atomic<bool> terminating{false};
// terminate_reported reads this flag from signal handlers, so the build is refused on a platform
// where this atomic would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

std::string current_thread_name() {
  // Sixteen bytes hold the 15 characters and terminator of a Linux thread name; a failing call or
  // an empty name both give "unnamed".
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !name[0])
    return "unnamed";
  return name;
}

// A thread's signal stack, given back when the thread ends.
struct SignalStack {
  void *memory = nullptr;
  std::size_t size = 0;
  SignalStack() = default;
  SignalStack(const SignalStack &) = delete;
  SignalStack &operator=(const SignalStack &) = delete;
  ~SignalStack() {
    if (memory == nullptr)
      return;
    // The stack is disabled before it is unmapped, so no signal can be delivered onto memory that
    // is already freed.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, size);
  }
};

thread_local SignalStack signal_stack;

} // namespace

void give_this_thread_a_signal_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
    return;
  // The crash handler's own buffers take some 16 KiB.
  const long least = ::sysconf(_SC_SIGSTKSZ);
  // Example: if _SC_SIGSTKSZ reports 8192, four times that is 32768, so the 64 KiB floor wins; a
  // zero or negative answer also falls back to 64 KiB.
  const std::size_t size = std::max<std::size_t>(64 * 1024, least > 0 ? 4 * least : 0);
  void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return;
  stack_t ours{};
  ours.ss_sp = memory;
  ours.ss_size = size;
  // If the kernel refuses the stack, the mapping is returned at once and signal_stack stays empty,
  // so its destructor does nothing.
  if (::sigaltstack(&ours, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  signal_stack.memory = memory;
  signal_stack.size = size;
}

FailureHook replace_failure_hook(FailureHook hook) {
  std::lock_guard lock(hook_mutex());
  // A null hook puts the stderr writer back, so report_failure never calls an empty std::function.
  return std::exchange(installed_hook(), hook ? std::move(hook) : FailureHook(write_to_stderr));
}

void report_failure(const Failure &failure) {
  FailureHook hook;
  {
    std::lock_guard lock(hook_mutex());
    // The hook is copied, so another thread can replace the installed one without destroying the
    // copy being called.
    hook = installed_hook();
  }
  // The hook runs without our lock, so it may replace itself or fail again.
  hook(failure);
}

void raise_failure(const std::string &message, std::source_location where) {
  report_failure({message,
                  std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
                      std::to_string(where.column()),
                  current_thread_name()});
  throw InternalFailure(message);
}

void install_terminate_handler() {
  std::set_terminate([] {
    std::string message = "terminate called";
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception &e) {
        message = e.what();
      } catch (...) {
        message = "(no message)";
      }
    }
    // The flag is set before the report, so a SIGABRT handler that runs during or after abort sees
    // this end as already reported.
    terminating = true;
    report_failure({message, "unknown", current_thread_name()});
    std::abort();
  });
}

bool terminate_reported() { return terminating.load(); }

} // namespace tobrek::platform
