#include "shell/app.hpp"

#include "platform/browser.hpp"
#include "platform/embedded_page.hpp"
#include "platform/failure.hpp"
#include "platform/shell.hpp"
#include "platform/tasks.hpp"

#include "shell/bridge.hpp"
#include "shell/capabilities.hpp"
#include "shell/options.hpp"
#include "shell/selftest_mode.hpp"
#include "shell/startup.hpp"
#include "shell/switch.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tobrek::app::shell {

namespace {

constexpr const char *browser_executable = "chromium";
constexpr std::size_t configuration_stack = 8u << 20;

// What the shell is built from; one constant value carrying the page.
struct Configuration {
  platform::Site site;
  platform::Permissions permissions;
};

struct BuildJob {
  Configuration result;
  bool done = false;
};

void *build_configuration(void *arg) {
  auto *job = static_cast<BuildJob *>(arg);
  platform::begin_thread("configuration");
  try {
    job->result = Configuration{platform::embedded_page(), command_permissions()};
    job->done = true;
  } catch (...) {
  }
  return nullptr;
}

// Builds the configuration on a thread of its own with a large stack, as
// the page it carries is one big constant. Exits the process on failure.
Configuration configuration_or_exit() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, configuration_stack);
  BuildJob job;
  pthread_t thread;
  const int started = pthread_create(&thread, &attr, build_configuration, &job);
  pthread_attr_destroy(&attr);
  if (started != 0) {
    std::fprintf(stderr, "tobrek-cut: unable to create thread with 8MiB stack: %s\n",
                 std::strerror(started));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.done) {
    std::fprintf(stderr, "tobrek-cut: creating the application context failed\n");
    std::exit(101);
  }
  return std::move(job.result);
}

// The page tests drive the program from their own browser (see ShellOptions).
void take_harness(platform::ShellOptions &options) {
  const char *fd = std::getenv("TOBREK_HARNESS_FD");
  if (!fd)
    return;
  options.harness_fd = std::atoi(fd);
  if (const char *labels = std::getenv("TOBREK_HARNESS_WINDOWS")) {
    options.harness_windows.clear();
    std::string all = labels;
    for (std::size_t at = 0; at <= all.size();) {
      const auto comma = std::min(all.find(',', at), all.size());
      if (comma > at)
        options.harness_windows.push_back(all.substr(at, comma - at));
      at = comma + 1;
    }
  }
}

// Ctrl+C in a terminal, a logout or a kill end the program as closing its
// window does, so its browsers and their helpers, each in a process group
// of their own, end with it. The signals are taken by one thread; every
// other thread, started later, inherits them blocked.
class StopSignals {
public:
  StopSignals() {
    sigemptyset(&set_);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&set_, s);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    watcher_ = std::thread([this] {
      platform::begin_thread("stop-signals");
      int sig = 0;
      sigwait(&set_, &sig);
      if (finished_)
        return;
      std::lock_guard lock(mutex_);
      if (shell_ && selftest_ && *selftest_) {
        // The self-test still drives the shell: tearing the shell down
        // under it is not safe, so the program ends here, its hidden
        // browser with it.
        if (auto browser = shell_->windows().hidden_browser_pid())
          ::kill(-*browser, SIGKILL);
        std::_Exit(128 + sig);
      }
      if (shell_)
        shell_->exit(128 + sig);
      else
        std::_Exit(128 + sig);
    });
  }
  ~StopSignals() {
    finished_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
  }
  void running(platform::Shell *shell,
               std::shared_ptr<const std::atomic<bool>> selftest = nullptr) {
    std::lock_guard lock(mutex_);
    shell_ = shell;
    selftest_ = std::move(selftest);
  }

private:
  sigset_t set_;
  std::atomic<bool> finished_ = false;
  std::mutex mutex_;
  platform::Shell *shell_ = nullptr;
  std::shared_ptr<const std::atomic<bool>> selftest_;
  std::thread watcher_;
};

} // namespace

int run_app(int argc, char **argv) {
  platform::install_terminate_handler();
  StopSignals signals;
  const Options options = read_options(std::vector<std::string>(argv, argv + argc));
  // The self-test keeps everything it writes in its own folder: no data
  // folder is chosen, and --data-dir is ignored.
  const bool selftest = options.selftest.has_value();
  std::optional<Paths> paths;
  if (!selftest) {
    auto resolved = resolve_paths(options.data_dir, platform::process_environment(),
                                  platform::ask_xdg_documents);
    if (!resolved) {
      std::fprintf(stderr, "tobrek-cut: the program could not start: %s\n",
                   resolved.error().c_str());
      return 1;
    }
    paths = std::move(*resolved);
  }

  Configuration configuration = configuration_or_exit();
  // The table outlives the shell, whose calls hold its rows.
  auto table = std::make_shared<const CommandTable>(build_command_table());

  platform::ShellOptions shell_options;
  shell_options.site = configuration.site;
  shell_options.permissions = std::move(configuration.permissions);
  shell_options.app_version = std::string(product_version);
  shell_options.executable = browser_executable;
  if (paths)
    shell_options.main_browser.user_data_dir = paths->data / "browser";
  shell_options.main_window = !selftest;
  shell_options.main_browser.min_width = 1024;
  shell_options.main_browser.min_height = 700;
  take_harness(shell_options);
  const bool harnessed = shell_options.harness_fd >= 0;

  std::unique_ptr<platform::Shell> shell;
  try {
    shell = std::make_unique<platform::Shell>(std::move(shell_options));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "tobrek-cut: the shell could not be built: %s\n", e.what());
    return 101;
  }
  auto &state = shell->state();
  state.manage(PickedFile{});
  state.manage(PickedBackup{});
  state.manage(AutoBackupError{});

  // With no display nothing shows that the program runs: say so once, with
  // where its data is and how to end it. The page tests' harness, which
  // drives it from its own browser, needs no such word.
  if (!harnessed && !selftest && !platform::has_display()) {
    std::printf("tobrek-cut: no display, so the window runs headless; data folder %s; "
                "Ctrl+C ends the program\n",
                paths->data.c_str());
    std::fflush(stdout);
  }
  auto selftest_running = std::make_shared<std::atomic<bool>>(false);
  signals.running(shell.get(), selftest_running);
  const int code = shell->run(command_switch(table, *shell),
                              [&paths, &options, selftest_running](
                                  platform::Shell &app) -> std::expected<void, std::string> {
                                if (options.selftest) {
                                  spawn_selftest(app, *options.selftest, selftest_running);
                                  return {};
                                }
                                return setup_app(app, *paths, browser_executable,
                                                 store::system_clock(), CrashReports::written);
                              });
  const bool restart = shell->restart_requested();
  signals.running(nullptr);
  stop_auto_backups(*shell);
  std::shared_ptr<WorkspaceFinished> workspace_finished;
  if (auto ws = state.get<WorkspaceHandle>()) {
    workspace_finished = (*ws)->finished;
    // An optimisation still running would hold the workspace thread open.
    workspace::cancel_every_optimization(*(*ws)->registry);
  }
  // Dropping the shell drops the last sender: the workspace thread then
  // finishes what it holds and closes the database before the process ends.
  shell.reset();
  if (workspace_finished && !workspace_finished->wait_for(std::chrono::seconds(30)))
    std::fprintf(stderr, "tobrek-cut: the workspace thread did not end in time\n");
  if (restart) {
    const std::string why = platform::restart_process(platform::process_arguments());
    std::fprintf(stderr, "tobrek-cut: the program could not restart: %s\n", why.c_str());
    return 1;
  }
  return code;
}

} // namespace tobrek::app::shell
