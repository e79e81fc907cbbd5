// Printing a page of the embedded site to PDF: a hidden print window per
// job, the page's ready signal, the fixed A4 print, and the window closed
// on every path. Jobs run one at a time, in the order they asked.
#pragma once

#include "platform/windows.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tobrek::platform {

// The slot through which a print page reports that it is ready (or why it
// failed). Each waiter belongs to one window label: a signal from any other
// window is ignored, so a stray print window cannot release another's job.
class ReadySignal {
public:
  class Waiter {
  public:
    enum class Outcome { ready, page_error, no_signal };
    struct Result {
      Outcome outcome;
      std::string text; // the page's error, or why no signal can come
    };
    // Waits at most `timeout`. A message sent before the wait counts.
    Result wait(std::chrono::milliseconds timeout);

  private:
    friend class ReadySignal;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::optional<std::string>> message_;
    std::optional<std::string> closed_; // why the sender is gone
    void close(std::string why);
    bool deliver(std::optional<std::string> message);
  };

  // Installs a fresh waiter for `label`, closing whatever waiter was there.
  std::shared_ptr<Waiter> expect(const std::string &label);
  // The page's signal from window `label`: delivered when that window's
  // waiter is installed, which it leaves empty; else ignored.
  void signal(const std::string &label, std::optional<std::string> error);
  // Closes the label's waiter, if installed, with a reason.
  void abandon(const std::string &label, const std::string &why);

private:
  // Takes the label's waiter out of the slot, leaving it empty.
  std::shared_ptr<Waiter> take(const std::string &label);

  std::mutex mutex_;
  std::string label_;
  std::shared_ptr<Waiter> waiter_;
};

struct PrintFailure {
  enum class Kind {
    io,           // the output folder could not be made
    other,        // the window could not be opened
    print_failed, // the page or the print failed; `text` is the reason
  };
  Kind kind;
  std::string text;
};

struct PrintTimeouts {
  std::chrono::milliseconds ready = std::chrono::seconds(30);
  std::chrono::milliseconds pdf = std::chrono::seconds(120);
};

class Printer {
public:
  Printer(WindowHost &windows, ReadySignal &ready, PrintTimeouts timeouts = {});
  // Ends the running job's wait for its page and fails the queued jobs,
  // then waits until every job has left (its window closed).
  ~Printer();
  Printer(const Printer &) = delete;
  Printer &operator=(const Printer &) = delete;

  // Prints `page` ("index.html#/print/pack") to `out`, after running
  // `start_script` in the page before its own scripts. Blocking: call it
  // from the pool for blocking work. Windows are labelled "print-" and a
  // number that is never reused. A failure's reason is also written to
  // standard error.
  std::expected<void, PrintFailure> print(const std::string &page, const std::filesystem::path &out,
                                          const std::optional<std::string> &start_script);

  // What the destructor does first, so a shell can end printing while
  // commands that hold the printer are still finishing: later jobs fail at
  // once. Safe to call more than once.
  void close();

private:
  std::expected<void, PrintFailure> run_job(const std::string &page,
                                            const std::filesystem::path &out,
                                            const std::optional<std::string> &start_script);

  // A fair lock: jobs get their turn in the order they asked.
  class Turn {
  public:
    explicit Turn(Printer &p);
    ~Turn();

  private:
    Printer &p_;
  };

  WindowHost &windows_;
  ReadySignal &ready_;
  PrintTimeouts timeouts_;
  int lost_listener_ = -1;
  std::atomic<std::uint32_t> counter_{0};
  std::mutex turn_mutex_;
  std::condition_variable turn_wake_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  // Jobs inside print(), and the label of the one that has a window; all
  // guarded by turn_mutex_.
  std::size_t jobs_ = 0;
  std::string current_label_;
  bool ending_ = false;
  std::condition_variable jobs_left_;
};

} // namespace tobrek::platform
