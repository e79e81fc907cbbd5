/*
 * Runs PDF print jobs one at a time through hidden windows. ReadySignal holds at most one Waiter,
 * keyed by a window label. expect installs it, signal delivers the page's answer only when the
 * label matches, and abandon closes it with a reason; both signal and abandon take the waiter out
 * of the slot first. run_job counts itself in jobs_, waits its turn in a ticket queue, opens the
 * window, waits for the ready signal and prints, then abandons the waiter and closes the window.
 * close sets ending_, so new and queued jobs fail, and keeps abandoning the current label until
 * jobs_ reaches zero.
 */
#include "platform/printing.hpp"

#include <cstdio>

namespace tobrek::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char *ending_text = "the program is ending";

} // namespace

void ReadySignal::Waiter::close(std::string why) {
  {
    std::lock_guard lock(mutex_);
    // Only the first reason is kept; a later close still wakes the waiters, which find closed_
    // already set.
    if (!closed_)
      closed_ = std::move(why);
  }
  wake_.notify_all();
}

bool ReadySignal::Waiter::deliver(std::optional<std::string> message) {
  {
    std::lock_guard lock(mutex_);
    // At most one message is accepted, and none after a close, so a page's answer that comes after
    // an abandon is dropped.
    if (message_ || closed_)
      return false;
    message_ = std::move(message);
  }
  wake_.notify_all();
  return true;
}

ReadySignal::Waiter::Result ReadySignal::Waiter::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate also returns on timeout; when a message and a close are both set,
  // the message is checked first.
  wake_.wait_for(lock, timeout, [&] { return message_.has_value() || closed_.has_value(); });
  if (message_) {
    // The nested optional tells apart no message (outer empty), success (inner empty) and a page
    // error (inner text).
    if (*message_)
      return {Outcome::page_error, **message_};
    return {Outcome::ready, {}};
  }
  // A plain timeout leaves closed_ empty, so the text is empty; run_job replaces it with its own
  // timeout message.
  return {Outcome::no_signal, closed_.value_or("")};
}

std::shared_ptr<ReadySignal::Waiter> ReadySignal::expect(const std::string &label) {
  auto fresh = std::make_shared<Waiter>();
  std::shared_ptr<Waiter> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(waiter_, fresh);
    label_ = label;
  }
  // The old waiter is closed after this lock is released, so the two mutexes are never held
  // together here.
  if (old)
    old->close("another print replaced this one");
  return fresh;
}

std::shared_ptr<ReadySignal::Waiter> ReadySignal::take(const std::string &label) {
  std::lock_guard lock(mutex_);
  // A signal from any other label leaves the slot untouched, which is how a stray window is
  // ignored.
  if (!waiter_ || label_ != label)
    return nullptr;
  label_.clear();
  return std::exchange(waiter_, nullptr);
}

void ReadySignal::signal(const std::string &label, std::optional<std::string> error) {
  if (auto w = take(label))
    w->deliver(std::move(error));
}

void ReadySignal::abandon(const std::string &label, const std::string &why) {
  if (auto w = take(label))
    w->close(why);
}

Printer::Turn::Turn(Printer &p) : p_(p) {
  std::unique_lock lock(p_.turn_mutex_);
  const auto ticket = p_.next_ticket_++;
  // Each caller takes the next ticket and sleeps until serving_ reaches it; ending_ releases every
  // sleeper, and run_job then fails it on its ending_ check.
  p_.turn_wake_.wait(lock, [&] { return p_.serving_ == ticket || p_.ending_; });
}

Printer::Turn::~Turn() {
  {
    std::lock_guard lock(p_.turn_mutex_);
    ++p_.serving_;
    p_.current_label_.clear();
  }
  // notify_all is needed because all tickets share one condition variable and only the matching
  // ticket proceeds.
  p_.turn_wake_.notify_all();
}

Printer::Printer(WindowHost &windows, ReadySignal &ready, PrintTimeouts timeouts)
    : windows_(windows), ready_(ready), timeouts_(timeouts) {
  // A page whose window or browser is gone cannot signal any more: end its
  // wait now, with why.
  lost_listener_ = windows_.on_window_lost(
      [this](const std::string &label, const std::string &why) { ready_.abandon(label, why); });
}

Printer::~Printer() {
  close();
  windows_.forget_listener(lost_listener_);
}

void Printer::close() {
  std::unique_lock lock(turn_mutex_);
  ending_ = true;
  turn_wake_.notify_all();
  // A job may be about to install its waiter: abandon again until all left.
  while (jobs_ > 0) {
    const std::string label = current_label_;
    // Unlocking lets jobs reach their Leave destructor and lower jobs_ while the abandon runs.
    lock.unlock();
    if (!label.empty())
      ready_.abandon(label, ending_text);
    lock.lock();
    // The 50 ms bound repeats the abandon even when no job leaves, catching a waiter installed
    // after the previous try.
    jobs_left_.wait_for(lock, std::chrono::milliseconds(50), [&] { return jobs_ == 0; });
  }
}

std::expected<void, PrintFailure> Printer::print(const std::string &page, const fs::path &out,
                                                 const std::optional<std::string> &start_script) {
  auto printed = run_job(page, out, start_script);
  // The caller shows or records its own error; the reason also goes to the
  // program's standard error, where a failed self-test run can be read.
  if (!printed)
    std::fprintf(stderr, "print of %s failed: %s\n", page.c_str(), printed.error().text.c_str());
  return printed;
}

std::expected<void, PrintFailure> Printer::run_job(const std::string &page, const fs::path &out,
                                                   const std::optional<std::string> &start_script) {
  {
    std::lock_guard lock(turn_mutex_);
    if (ending_)
      return std::unexpected(PrintFailure{PrintFailure::Kind::other, ending_text});
    // Counted before the turn, so close also waits for a job that is still queued.
    ++jobs_;
  }
  // Leaves last, after the turn: the destructor waits for it.
  struct Leave {
    Printer &p;
    ~Leave() {
      // Notified under the lock: once the count is seen at zero, the
      // printer may be gone.
      std::lock_guard lock(p.turn_mutex_);
      --p.jobs_;
      p.jobs_left_.notify_all();
    }
  } leave{*this};

  std::error_code ec;
  if (out.has_parent_path())
    fs::create_directories(out.parent_path(), ec);
  if (ec)
    return std::unexpected(PrintFailure{PrintFailure::Kind::io, ec.message()});

  Turn turn(*this);
  // Example: the first job gets "print-0" and the next "print-1"; since no number is reused, a
  // late signal from an old window cannot match a new waiter.
  const std::string label = "print-" + std::to_string(counter_.fetch_add(1));
  {
    std::lock_guard lock(turn_mutex_);
    // Checked again after the turn, because close may have run while this job was queued.
    if (ending_)
      return std::unexpected(PrintFailure{PrintFailure::Kind::other, ending_text});
    current_label_ = label;
  }
  // The waiter is installed before the window opens, so a page that signals at once is not missed.
  auto waiter = ready_.expect(label);
  if (auto opened = windows_.open_hidden(label, page, start_script); !opened)
    return std::unexpected(PrintFailure{PrintFailure::Kind::other, opened.error().text});

  std::expected<void, PrintFailure> result;
  // Each outcome below only sets result, so every path reaches the abandon and the window close at
  // the end.
  const auto ready = waiter->wait(timeouts_.ready);
  using Outcome = ReadySignal::Waiter::Outcome;
  if (ready.outcome == Outcome::page_error) {
    result = std::unexpected(PrintFailure{PrintFailure::Kind::print_failed, ready.text});
  } else if (ready.outcome == Outcome::no_signal) {
    // No reason: the wait ran out.
    result = std::unexpected(PrintFailure{
        PrintFailure::Kind::print_failed,
        ready.text.empty() ? "the print page did not become ready in time" : ready.text});
  } else if (auto printed = windows_.print_to_pdf(label, out, timeouts_.pdf); !printed) {
    // A timeout gets a fixed text; any other print error passes its own text through.
    const bool timed_out = printed.error().kind == ErrorKind::timed_out;
    result =
        std::unexpected(PrintFailure{PrintFailure::Kind::print_failed,
                                     timed_out ? "PrintToPdf timed out" : printed.error().text});
  }
  // Whatever happened since the window opened, it goes away again.
  ready_.abandon(label, "the print job ended");
  windows_.close(label);
  return result;
}

} // namespace tobrek::platform
