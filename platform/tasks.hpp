// The shell's threads: the main-thread loop that runs inline commands and
// window events, and thread pools for task commands and blocking waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tobrek::platform {

// The first call of every thread the program starts: names it as the
// system shows it (at most 15 bytes kept) and gives it a stack of its own
// for signal handlers, so that even its stack overflowing leaves a report.
void begin_thread(const std::string &name);

// Runs a thread body so that an escaping exception goes to the failure hook
// (failure.hpp) instead of ending the process.
void run_guarded(const std::string &what, const std::function<void()> &body);

// A pool that starts a thread whenever work arrives and none is idle, up to
// `max_threads`; threads stay for later work. With a large maximum it serves
// as the pool for blocking waits, where a waiting call must never keep a new
// one from starting.
class ThreadPool {
public:
  ThreadPool(std::string name, std::size_t max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool &) = delete;
  ThreadPool &operator=(const ThreadPool &) = delete;

  // Queues work; false once the pool is shut down (the work is dropped).
  bool post(std::function<void()> work);
  // Runs what is queued, then joins every thread. Idempotent.
  void shutdown();

  std::size_t thread_count() const;

private:
  void worker();

  std::string name_;
  std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The main-thread loop: runs posted work in order until asked to end, then
// returns the exit code it was given. A restart is an end with a flag the
// caller reads before executing the program again.
class MainLoop {
public:
  MainLoop() = default;
  MainLoop(const MainLoop &) = delete;
  MainLoop &operator=(const MainLoop &) = delete;

  // Queues work for the main thread; false once the loop has ended.
  bool post(std::function<void()> work);
  // Runs on the calling thread, which becomes the main thread.
  int run();
  // Ends the loop after the work now running; later posts are refused.
  void quit(int exit_code);
  void request_restart();
  bool restart_requested() const;
  bool on_main_thread() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
  bool restart_ = false;
  bool ended_ = false;
  std::thread::id main_id_;
};

} // namespace tobrek::platform
