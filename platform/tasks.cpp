/*
 * Runs the shell's threads. begin_thread prepares each new thread, and run_guarded wraps every
 * unit of work so that an exception is reported instead of ending the process. ThreadPool and
 * MainLoop each guard a queue with one mutex and a condition variable. Workers and the loop pop
 * one item, unlock while it runs, and lock again. ThreadPool starts threads lazily as work
 * outnumbers idle workers. MainLoop ends as soon as an exit code is set and drops what is still
 * queued.
 */
#include "platform/tasks.hpp"

#include "platform/failure.hpp"

#include <pthread.h>

#include <exception>

namespace tobrek::platform {

void begin_thread(const std::string &name) {
  // Linux thread names hold at most 15 bytes plus the terminator, so longer names are cut rather
  // than rejected.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  give_this_thread_a_signal_stack();
}

void run_guarded(const std::string &what, const std::function<void()> &body) {
  auto report = [&](std::string message) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // An empty message, whether from a non-standard throw or an exception whose what() is empty,
    // is reported as "(no message)" without the `what` prefix. The thread's name falls back to
    // "unnamed".
    report_failure({message.empty() ? "(no message)" : what + ": " + message, "unknown",
                    name[0] ? name : "unnamed"});
  };
  try {
    body();
  } catch (const InternalFailure &) {
    // Reported where it was raised.
  } catch (const std::exception &e) {
    report(e.what());
  } catch (...) {
    report("");
  }
}

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (stopping_)
    return false;
  queue_.push_back(std::move(work));
  // A new thread starts only when the queued items outnumber the idle workers and the cap allows
  // it. With 20 blocked workers, no idle ones and a cap of 64, the 21st item gets a thread of its
  // own.
  if (idle_ < queue_.size() && threads_.size() < max_threads_)
    threads_.emplace_back([this] { worker(); });
  else
    wake_.notify_one();
  return true;
}

void ThreadPool::worker() {
  begin_thread(name_);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_)
        return;
      // idle_ counts only the workers inside the wait below, which is what post compares against
      // the queue.
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      continue;
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released while the work runs, so posts and other workers are never held up by a
    // long task.
    lock.unlock();
    run_guarded("a task of " + name_, work);
    lock.lock();
  }
}

void ThreadPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The threads are moved out under the lock and joined outside it, because workers need the
    // mutex to finish. A second call finds the vector empty, since post refuses new work once
    // stopping_ is set.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto &t : threads)
    if (t.joinable())
      t.join();
}

std::size_t ThreadPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

bool MainLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Work is refused as soon as an exit code is set, before run() has returned, because run()
    // would discard it anyway.
    if (ended_ || exit_code_)
      return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

int MainLoop::run() {
  std::unique_lock lock(mutex_);
  main_id_ = std::this_thread::get_id();
  for (;;) {
    wake_.wait(lock, [this] { return exit_code_.has_value() || !queue_.empty(); });
    // The exit code is checked before the queue, so quit ends the loop even with work pending.
    // That work is cleared below and never runs.
    if (exit_code_)
      break;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_guarded("main-thread work", work);
    lock.lock();
  }
  ended_ = true;
  queue_.clear();
  return *exit_code_;
}

void MainLoop::quit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // The first exit code wins. A later quit or restart does not change it.
    if (!exit_code_)
      exit_code_ = exit_code;
  }
  wake_.notify_all();
}

void MainLoop::request_restart() {
  {
    std::lock_guard lock(mutex_);
    restart_ = true;
    // A restart ends the run with code 0 unless quit set a code first. The flag is set either way.
    if (!exit_code_)
      exit_code_ = 0;
  }
  wake_.notify_all();
}

bool MainLoop::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_;
}

bool MainLoop::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return main_id_ == std::this_thread::get_id();
}

} // namespace tobrek::platform
