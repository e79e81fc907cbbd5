// The program's windows: pages of the embedded site opened in Chromium, each
// with its label and its own token. Before any page script runs, every
// window receives the shell internals object (label, command call, event
// subscription) and, when given, the caller's own start script.
#pragma once

#include "platform/browser.hpp"
#include "platform/server.hpp"
#include "platform/window_title.hpp"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tobrek::platform {

// The script that defines window.__TOBREK_INTERNALS__ in pages of `origin`
// (and nowhere else: a window that navigates away takes no token along):
// the window's label, the program's version, the command call, the event
// subscription and the window theme.
std::string internals_script(const std::string &origin, const std::string &label,
                             const std::string &token, const std::string &version);

// The fixed print settings: A4 portrait, no margins, backgrounds printed, no
// header or footer, no structure tree. Paper sizes in inches as the
// protocol takes them.
core::json::Value pdf_print_settings();

class WindowHost {
public:
  // `main_browser` is used for the main window (its user data folder and
  // executable); hidden windows live in a separate headless browser
  // started when first needed.
  WindowHost(IpcServer &server, BrowserOptions main_browser, std::string executable = "chromium",
             std::string app_version = "");
  ~WindowHost();
  WindowHost(const WindowHost &) = delete;
  WindowHost &operator=(const WindowHost &) = delete;

  // Opens the main window "main" on `page` ("index.html"): a Chromium app
  // window, or headless when there is no display. `on_closed` runs once
  // when the window or its browser goes away.
  std::expected<void, Error> open_main(const std::string &page, std::function<void()> on_closed);

  // Opens a hidden window on `page` (relative to the site, hash included).
  // Refused when the label is in use.
  std::expected<void, Error> open_hidden(const std::string &label, const std::string &page,
                                         const std::optional<std::string> &start_script);

  // Evaluates a script in the window and returns its value (promises are
  // not awaited).
  std::expected<core::json::Value, Error>
  evaluate(const std::string &label, const std::string &script,
           std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Prints the window's page to a PDF file with the fixed settings.
  std::expected<void, Error> print_to_pdf(const std::string &label,
                                          const std::filesystem::path &out,
                                          std::chrono::milliseconds timeout);

  // The window's colour scheme: "light" or "dark", or the system's when
  // nothing is given.
  std::expected<void, Error> set_theme(const std::string &label,
                                       const std::optional<std::string> &theme);

  // Closes the window and revokes its token; unknown labels are ignored.
  void close(const std::string &label);
  bool is_open(const std::string &label) const;

  // Runs with the label and the reason of every window that is gone
  // without being closed here (a hidden window closed or its page crashed,
  // or any window whose browser died), until the returned number is given
  // back to forget_listener.
  using LostListener = std::function<void(const std::string &label, const std::string &why)>;
  int on_window_lost(LostListener listener);
  void forget_listener(int id);

  // The hidden windows' browser process, if one runs (for tests).
  std::optional<pid_t> hidden_browser_pid() const;
  // The main window's browser process, if one runs (for tests).
  std::optional<pid_t> main_browser_pid() const;

private:
  struct Window {
    Browser *browser = nullptr;
    std::string target;
    std::string session;
  };

  std::expected<Window, Error> attach(Browser &browser, const std::string &label,
                                      const std::string &page,
                                      const std::optional<std::string> &start_script,
                                      bool reuse_first_page);
  std::expected<Browser *, Error> hidden_browser();
  void hidden_target_gone(Browser *browser, const std::string &target, const std::string &why);
  void report_lost(const std::vector<std::string> &labels, const std::string &why);
  void watch_main(Browser &browser, const Window &window);
  void keep_minimum_size(const Window &window, std::stop_token stop);
  std::expected<Window, Error> find(const std::string &label) const;
  void browser_died(Browser *browser);

  IpcServer &server_;
  BrowserOptions main_options_;
  std::string executable_;
  std::string app_version_;
  std::mutex launch_mutex_;
  mutable std::mutex mutex_;
  std::unique_ptr<Browser> main_browser_;
  std::unique_ptr<Browser> hidden_browser_;
  std::vector<std::unique_ptr<Browser>> retired_; // dead browsers, kept until the end
  std::map<std::string, Window> windows_;
  std::map<int, LostListener> lost_listeners_;
  int next_listener_ = 0;
  // The main window's keeper of its minimum size, woken on each resize.
  std::mutex resize_mutex_;
  std::condition_variable_any resized_wake_;
  bool resized_ = false;
  std::jthread size_keeper_;
  // The main window's title while the browser would show its address.
  std::unique_ptr<WindowTitleKeeper> title_keeper_;
};

} // namespace tobrek::platform
