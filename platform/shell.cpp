/*
 * Runs the program's lifetime: the constructor sizes the worker pools and picks dialogs, then run
 * starts the IPC server, the window host, the set_theme facility and the printer. It then opens
 * either harness windows or the main window, and posts the setup step to the event loop. Command
 * calls wait behind a shared future until setup returns. The harness-watch and window-open threads
 * end the loop through quit. teardown joins those threads, closes printing and stops the server
 * before freeing the printer and windows.
 */
#include "platform/shell.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <thread>

namespace tobrek::platform {

namespace {

// Zero means choose: the hardware thread count, or 4 when that count is unknown (reported as 0);
// asking 0 on an 8-thread machine gives 8.
std::size_t worker_count(std::size_t asked) {
  if (asked)
    return asked;
  const auto n = std::thread::hardware_concurrency();
  return n ? n : 4;
}

} // namespace

Shell::Shell(ShellOptions options)
    : options_(std::move(options)), workers_("worker", worker_count(options_.workers)),
      blocking_("blocking", options_.blocking_threads) {
  // Dialogs passed in are kept; otherwise desktop dialogs are used when a display exists and
  // scripted ones when not.
  if (!options_.dialogs) {
    if (has_display())
      options_.dialogs = std::make_unique<DesktopDialogs>();
    else
      options_.dialogs = std::make_unique<ScriptedDialogs>();
  }
}

Shell::~Shell() {
  teardown();
  // The server is dropped only after teardown has stopped it, and the pools are shut down last.
  server_.reset();
  workers_.shutdown();
  blocking_.shutdown();
}

void Shell::emit(const std::string &name, const std::string &payload_json) {
  if (server_)
    server_->emit(name, payload_json);
}

void Shell::set_theme(const CommandCall &call, Responder &r) {
  auto args = core::json::parse_json(call.args);
  const auto *theme = args ? args->find("theme") : nullptr;
  std::optional<std::string> chosen;
  // "light" or "dark" sets the theme and an explicit null leaves chosen empty; a missing key,
  // another string or another type fails. So {"theme":null} clears the theme and {} is rejected.
  if (theme && theme->as_string() &&
      (*theme->as_string() == "light" || *theme->as_string() == "dark"))
    chosen = *theme->as_string();
  else if (!theme || !theme->is_null())
    return r.fail(R"("the theme is \"light\", \"dark\" or null")");
  if (auto done = windows_->set_theme(call.window, chosen); !done)
    return r.fail(R"("the window theme could not be set")");
  r.succeed("null");
}

// Registers each label for a token and writes one JSON line {"origin":…,"scripts":{label:script}}
// to the harness; a failed registration returns before anything is written.
std::expected<void, Error> Shell::open_harness_windows() {
  core::json::TextWriter out;
  out.begin_object().key("origin").string(server_->origin()).key("scripts").begin_object();
  for (const auto &label : options_.harness_windows) {
    auto token = server_->register_window(label);
    if (!token)
      return std::unexpected(token.error());
    out.key(label).string(internals_script(server_->origin(), label, *token, options_.app_version));
  }
  std::string line = out.end_object().end_object().take() + "\n";
  // Retries partial writes and EINTR; any other failure reports errno, or 0 when write returned 0.
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(options_.harness_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return std::unexpected(
          Error{ErrorKind::io, "cannot write to the test harness", n < 0 ? errno : 0});
    done += static_cast<std::size_t>(n);
  }
  // The harness's end closing is the window closing.
  harness_watch_ = std::jthread([this, fd = options_.harness_fd](std::stop_token stop) {
    begin_thread("harness-watch");
    // Polls in 100 ms slices so a stop request is seen within about that long; input is read and
    // thrown away, and hangup, error, an invalid descriptor or end of file ends the loop and quits
    // with 0.
    while (!stop.stop_requested()) {
      pollfd p{fd, POLLIN | POLLRDHUP, 0};
      const int n = ::poll(&p, 1, 100);
      if (n < 0 && errno != EINTR)
        break;
      if (n <= 0)
        continue;
      if (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))
        break;
      char discard[256];
      if (::read(fd, discard, sizeof discard) <= 0)
        break;
    }
    loop_.quit(0);
  });
  return {};
}

int Shell::run(CommandHandler handler, Setup setup) {
  // Calls wait here until the setup step has returned.
  std::promise<void> setup_done;
  std::shared_future<void> gate = setup_done.get_future().share();
  // Each call waits here, on its own thread, until setup_done is set.
  auto gated = [handler, gate](CommandCall call, Responder r) {
    gate.wait();
    handler(std::move(call), std::move(r));
  };
  auto server = IpcServer::start(options_.site, options_.permissions, gated, options_.server);
  if (!server) {
    std::fprintf(stderr, "cannot start the shell: %s\n", server.error().text.c_str());
    return 1;
  }
  server_ = std::move(*server);
  windows_ = std::make_unique<WindowHost>(*server_, options_.main_browser, options_.executable,
                                          options_.app_version);
  server_->add_facility("set_theme", set_theme_permission,
                        [this](CommandCall call, Responder r) { set_theme(call, r); });
  printer_ = std::make_unique<Printer>(*windows_, ready_, options_.print_timeouts);

  if (options_.harness_fd >= 0) {
    if (auto opened = open_harness_windows(); !opened) {
      std::fprintf(stderr, "cannot open the main window: %s\n", opened.error().text.c_str());
      // Releases calls already waiting on the gate before returning.
      setup_done.set_value();
      return 1;
    }
  } else if (options_.main_window) {
    // The browser takes the longest to start; the setup step runs meanwhile,
    // and the page's first calls wait only for what they need.
    opener_ = std::jthread([this] {
      begin_thread("window-open");
      auto opened = windows_->open_main(options_.main_page, [this] { loop_.quit(0); });
      if (!opened) {
        std::fprintf(stderr, "cannot open the main window: %s\n", opened.error().text.c_str());
        loop_.quit(1);
      }
    });
  }
  // Setup runs on the event loop; the gate opens whether it succeeds or fails, and a failure quits
  // with 1.
  loop_.post([this, setup, &setup_done] {
    auto r = setup(*this);
    setup_done.set_value();
    if (!r) {
      std::fprintf(stderr, "the program could not start: %s\n", r.error().c_str());
      loop_.quit(1);
    }
  });
  const int code = loop_.run();
  // Setup may never have run if the window closed first.
  try {
    setup_done.set_value();
  } catch (const std::future_error &) {
  }
  teardown();
  return code;
}

void Shell::teardown() {
  // The opener thread is joined without a stop request, so teardown waits for open_main to return.
  if (opener_.joinable())
    opener_.join();
  if (harness_watch_.joinable()) {
    harness_watch_.request_stop();
    harness_watch_.join();
  }
  // Commands may still be running and reach for the printer or the windows:
  // end printing first, let the server finish its calls, and only then free
  // what they use.
  if (printer_)
    printer_->close();
  if (server_)
    server_->stop();
  printer_.reset();
  windows_.reset();
}

} // namespace tobrek::platform
