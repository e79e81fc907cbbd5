// A Chromium browser driven over its DevTools protocol on a pipe
// (--remote-debugging-pipe: NUL-separated JSON on descriptors 3 and 4), so
// no debugging port is ever opened. A browser that dies fails every pending
// call at once; nothing waits on a dead browser.
#pragma once

#include "platform/process.hpp"

#include "json/value.hpp"

#include "platform/error.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tobrek::platform {

// How long a started browser, and the app window it opens, may take to
// answer.
inline constexpr std::chrono::seconds browser_start_wait{120};

struct BrowserOptions {
  std::string executable = "chromium";
  // A folder of its own for this browser; made (and removed again) in the
  // system's temporary folder when empty.
  std::filesystem::path user_data_dir;
  // Headless, or a visible app window showing `app_url` at first (an
  // address of the program's own server: Chromium opens only http and file
  // addresses as app windows, anything else as a tabbed browser window).
  bool headless = true;
  std::string app_url = "about:blank";
  int width = 1280;
  int height = 800;
  // The smallest inner size the main window keeps: a window made smaller
  // is brought back to it. Zero: no limit.
  int min_width = 0;
  int min_height = 0;
  // Told the browser's process as soon as it runs, before the browser
  // answers: with a fresh profile it may show its window a second or more
  // before that.
  std::function<void(pid_t)> on_started = {};
};

// Whether a desktop session is there to show windows in.
bool has_display();

// The flags every browser of ours gets, for these options.
std::vector<std::string> browser_arguments(const BrowserOptions &options,
                                           const std::filesystem::path &user_data_dir,
                                           bool as_root);

// Writes the profile's preferences ("Default/Preferences" and "Local
// State") afresh, as every start of the browser needs them: the last exit
// counted as clean whatever ended it, no translation offer, no password or
// form-filling bubble, and the system's own window frame. What the browser
// stored there otherwise is not kept.
std::expected<void, Error> prepare_profile(const std::filesystem::path &user_data_dir);

// A protocol event: its method, parameters and the session it came from
// (empty for the browser itself).
struct BrowserEvent {
  std::string method;
  core::json::Value params;
  std::string session;
};

class Browser {
public:
  static std::expected<std::unique_ptr<Browser>, Error> launch(BrowserOptions options);
  // Asks the browser to close, then ends its process group.
  ~Browser();
  Browser(const Browser &) = delete;
  Browser &operator=(const Browser &) = delete;

  // Sends one command and waits for its answer: the result object, or the
  // protocol's error message, or a timeout, or "the browser ended".
  std::expected<core::json::Value, Error>
  call(const std::string &method, core::json::Value params, const std::string &session = {},
       std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Sends one command without waiting for its answer (which is dropped).
  // Safe from an event listener. False when the browser has ended.
  bool send(const std::string &method, core::json::Value params, const std::string &session = {});

  // Listeners run on the reader thread: they must be quick and never call
  // back into the browser synchronously.
  void on_event(std::function<void(const BrowserEvent &)> listener);
  // Called once when the browser's pipe closes (it ended or was killed).
  void on_exit(std::function<void()> listener);

  bool alive() const;
  pid_t pid() const;

  struct Impl;

private:
  explicit Browser(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// Decodes the Base64 data the protocol sends (a PDF, for instance).
std::expected<std::string, Error> decode_base64(std::string_view text);

} // namespace tobrek::platform
