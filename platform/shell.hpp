// The desktop shell as the application uses it: the loopback server, the
// main window, the main-thread loop, the pools, managed state, dialogs and
// printing, put together. The application plugs in its command handler and
// its setup step; everything else happens here. In the handler, a command
// that answers at once posts its work to loop(); a task posts to workers();
// a wait goes to blocking(). print_ready is ready().signal(call.window, ...),
// and a document prints through printer().
#pragma once

#include "platform/dialogs.hpp"
#include "platform/error.hpp"
#include "platform/printing.hpp"
#include "platform/server.hpp"
#include "platform/state.hpp"
#include "platform/tasks.hpp"
#include "platform/windows.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tobrek::platform {

// The permission that lets a window set its own theme.
inline constexpr const char *set_theme_permission = "core:window:allow-set-theme";

struct ShellOptions {
  Site site;
  // The version the page reads from the internals object.
  std::string app_version;
  Permissions permissions;
  // The main window's browser (its user data folder above all).
  BrowserOptions main_browser;
  std::string main_page = "index.html";
  std::string executable = "chromium";
  ServerOptions server;
  std::size_t workers = 0; // 0: one per processor
  std::size_t blocking_threads = 512;
  // Null: the desktop's dialogs on a desktop, scripted (every file dialog cancelled)
  // without a display.
  std::unique_ptr<Dialogs> dialogs;
  PrintTimeouts print_timeouts;
  // For the page's browser tests: instead of opening a main window of its
  // own, the shell registers these labels for a test harness that drives
  // its own browser, writes one line of JSON to `harness_fd`
  // ({"origin": ..., "scripts": {label: the internals script}}) and ends
  // (code 0) once the harness closes its end of the descriptor.
  int harness_fd = -1;
  std::vector<std::string> harness_windows{"main"};
  // Without a main window the loop runs until exit() is asked (a mode that
  // drives the program itself, with hidden windows only).
  bool main_window = true;
};

class Shell {
public:
  using Setup = std::function<std::expected<void, std::string>(Shell &)>;

  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell &) = delete;
  Shell &operator=(const Shell &) = delete;

  // Starts the server, opens the main window (when asked), calls `setup` once on the
  // main thread and runs the loop until the main window closes (exit code
  // 0) or exit() or restart() is asked. A setup error or a window that
  // cannot open is reported on the standard error stream and ends the run
  // with code 1. No command reaches `handler` before `setup` has returned.
  int run(CommandHandler handler, Setup setup);

  ManagedState &state() { return state_; }
  MainLoop &loop() { return loop_; }
  ThreadPool &workers() { return workers_; }
  ThreadPool &blocking() { return blocking_; }
  Dialogs &dialogs() { return *options_.dialogs; }
  ReadySignal &ready() { return ready_; }
  // Valid while run() runs.
  WindowHost &windows() { return *windows_; }
  Printer &printer() { return *printer_; }
  IpcServer &server() { return *server_; }

  // Sends a program event to the pages that listen.
  void emit(const std::string &name, const std::string &payload_json);
  void exit(int code) { loop_.quit(code); }
  void restart() { loop_.request_restart(); }
  bool restart_requested() const { return loop_.restart_requested(); }

private:
  void set_theme(const CommandCall &call, Responder &r);
  std::expected<void, Error> open_harness_windows();
  void teardown();

  ShellOptions options_;
  ManagedState state_;
  MainLoop loop_;
  ThreadPool workers_;
  ThreadPool blocking_;
  ReadySignal ready_;
  std::unique_ptr<IpcServer> server_;
  std::unique_ptr<WindowHost> windows_;
  std::unique_ptr<Printer> printer_;
  std::jthread harness_watch_;
  std::jthread opener_; // opens the main window beside the setup step
};

} // namespace tobrek::platform
