// Internal failures: errors the code raises instead of returning a value
// (a broken invariant, an exception escaping a thread body). Each one goes
// to one process-wide hook, which the program may replace (to write a crash
// report) while keeping the previous one to call after it.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace tobrek::platform {

struct Failure {
  std::string message;  // "(no message)" when the failure carried no text at all
  std::string location; // "file:line:column", or "unknown"
  std::string thread;   // the failing thread's name
};

using FailureHook = std::function<void(const Failure &)>;

// Installs `hook` and returns the one it replaces. The first hook writes the
// failure to the standard error stream.
FailureHook replace_failure_hook(FailureHook hook);

// Hands a failure to the installed hook.
void report_failure(const Failure &failure);

// What raise_failure throws once the hook has seen it, so whoever contains
// it does not report it twice.
class InternalFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reports an internal failure with the place it was raised, then throws it.
[[noreturn]] void raise_failure(const std::string &message,
                                std::source_location where = std::source_location::current());

// Gives the calling thread a stack of its own for signal handlers, kept
// until the thread ends, so that a fault on it, a stack overflow included,
// can still be reported. A thread that has one already keeps it.
void give_this_thread_a_signal_stack();

// Sends std::terminate through the hook before the process aborts.
void install_terminate_handler();

// True once std::terminate has been reported, so that a handler of the
// abort that follows does not report the same end again. Safe to call in a
// signal handler.
bool terminate_reported();

} // namespace tobrek::platform
