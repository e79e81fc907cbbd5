#include "platform/browser.hpp"

#include "platform/tasks.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace tobrek::platform {

namespace json = core::json;
namespace fs = std::filesystem;

bool has_display() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char *v = std::getenv(name);
    if (v && *v)
      return true;
  }
  return false;
}

std::vector<std::string> browser_arguments(const BrowserOptions &options,
                                           const fs::path &user_data_dir, bool as_root) {
  std::vector<std::string> args{options.executable,
                                "--remote-debugging-pipe",
                                "--user-data-dir=" + user_data_dir.string(),
                                "--no-first-run",
                                "--no-default-browser-check",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--password-store=basic",
                                "--window-size=" + std::to_string(options.width) + "," +
                                    std::to_string(options.height)};
  // The sandbox cannot run as root; everywhere else it stays on. Chromium
  // warns about the missing sandbox in a bar over the page unless it is
  // told it runs under test, which changes nothing else the program uses.
  if (as_root) {
    args.push_back("--no-sandbox");
    args.push_back("--test-type");
  }
  if (options.headless) {
    args.push_back("--headless");
    // A headless window has no address bar, yet Chromium starts the bar's
    // pop-up pages for every window it opens: two more renderers per print
    // window, costing more than the page they print.
    args.push_back(
        "--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup");
  } else {
    args.push_back("--app=" + options.app_url);
    // The preferences already count every exit as clean; this keeps the
    // restore offer away even if the browser wrote otherwise meanwhile.
    args.push_back("--hide-crash-restore-bubble");
    args.push_back("--disable-features=Translate");
    // On a Wayland session without X, Chromium picks Wayland itself.
    args.push_back("--ozone-platform-hint=auto");
  }
  return args;
}

namespace {

std::expected<void, Error> write_whole(const fs::path &file, const std::string &text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    return std::unexpected(
        Error{ErrorKind::io, "cannot make " + file.parent_path().string() + ": " + ec.message()});
  const fs::path part = file.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
      return std::unexpected(Error{ErrorKind::io, "cannot write " + part.string(), errno});
  }
  fs::rename(part, file, ec);
  if (ec)
    return std::unexpected(
        Error{ErrorKind::io, "cannot write " + file.string() + ": " + ec.message()});
  return {};
}

} // namespace

std::expected<void, Error> prepare_profile(const fs::path &user_data_dir) {
  json::TextWriter prefs;
  prefs.begin_object()
      .key("browser")
      .begin_object()
      .key("custom_chrome_frame")
      .boolean(false)
      .key("has_seen_welcome_page")
      .boolean(true)
      .end_object()
      .key("profile")
      .begin_object()
      .key("exit_type")
      .string("Normal")
      .key("exited_cleanly")
      .boolean(true)
      .key("password_manager_enabled")
      .boolean(false)
      .end_object()
      .key("credentials_enable_service")
      .boolean(false)
      .key("autofill")
      .begin_object()
      .key("profile_enabled")
      .boolean(false)
      .key("credit_card_enabled")
      .boolean(false)
      .end_object()
      .key("translate")
      .begin_object()
      .key("enabled")
      .boolean(false)
      .end_object()
      .end_object();
  if (auto r = write_whole(user_data_dir / "Default" / "Preferences", prefs.take()); !r)
    return r;
  json::TextWriter local;
  local.begin_object()
      .key("user_experience_metrics")
      .begin_object()
      .key("stability")
      .begin_object()
      .key("exited_cleanly")
      .boolean(true)
      .end_object()
      .end_object()
      .end_object();
  return write_whole(user_data_dir / "Local State", local.take());
}

namespace {

struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::expected<json::Value, Error>> answer;

  void settle(std::expected<json::Value, Error> a) {
    {
      std::lock_guard lock(mutex);
      if (answer)
        return;
      answer = std::move(a);
    }
    done.notify_all();
  }
};

std::string error_text(const json::Value &error) {
  if (const auto *m = error.find("message"); m && m->as_string())
    return *m->as_string();
  return json::write_compact(error);
}

} // namespace

struct Browser::Impl {
  Child child;
  int to_browser = -1;
  int from_browser = -1;
  fs::path temp_dir; // removed at the end when we made it
  std::thread reader;

  std::mutex child_mutex; // guards child
  // One writer at a time; a wait for the turn ends at the writer's deadline.
  std::mutex write_mutex;
  std::condition_variable write_free;
  bool writing = false;     // guarded by write_mutex
  mutable std::mutex mutex; // guards everything below
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending;
  std::uint64_t next_id = 1;
  bool dead = false;
  std::atomic<bool> stopping{false};
  std::vector<std::function<void(const BrowserEvent &)>> event_listeners;
  std::vector<std::function<void()>> exit_listeners;

  void read_loop() {
    begin_thread("browser-pipe");
    std::string buffer;
    std::size_t scanned = 0; // bytes of `buffer` known to hold no NUL
    char chunk[65536];
    for (;;) {
      // A helper process that kept the pipe open must not keep us here once
      // the browser is being shut down.
      pollfd p{from_browser, POLLIN, 0};
      const int ready = ::poll(&p, 1, 200);
      if (stopping.load())
        break;
      if (ready < 0 && errno != EINTR)
        break;
      if (ready <= 0)
        continue;
      const ssize_t n = read(from_browser, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (;;) {
        const auto end = buffer.find('\0', std::max(start, scanned));
        if (end == std::string::npos)
          break;
        handle(std::string_view(buffer).substr(start, end - start));
        start = end + 1;
      }
      buffer.erase(0, start);
      scanned = buffer.size();
    }
    ended();
  }

  void handle(std::string_view text) {
    auto message = json::parse_json(text);
    if (!message)
      return; // not ours to repair; the caller times out
    if (const auto *id = message->find("id"); id && id->as_number()) {
      const auto key = id->as_number()->as_u64();
      std::shared_ptr<Pending> p;
      {
        std::lock_guard lock(mutex);
        if (!key)
          return;
        auto it = pending.find(*key);
        if (it == pending.end())
          return;
        p = it->second;
        pending.erase(it);
      }
      if (const auto *error = message->find("error"))
        p->settle(std::unexpected(Error{ErrorKind::failed, error_text(*error)}));
      else if (const auto *result = message->find("result"))
        p->settle(*result);
      else
        p->settle(json::Value(json::Object{}));
      return;
    }
    const auto *method = message->find("method");
    if (!method || !method->as_string())
      return;
    BrowserEvent event{*method->as_string(), {}, {}};
    if (const auto *params = message->find("params"))
      event.params = *params;
    if (const auto *session = message->find("sessionId"); session && session->as_string())
      event.session = *session->as_string();
    std::vector<std::function<void(const BrowserEvent &)>> listeners;
    {
      std::lock_guard lock(mutex);
      listeners = event_listeners;
    }
    for (const auto &l : listeners)
      run_guarded("a browser event listener", [&] { l(event); });
  }

  // Ends the browser's process group and reaps the browser, so neither a
  // zombie nor a helper outlives it.
  void end_child() {
    std::lock_guard lock(child_mutex);
    child.kill();
    child.wait();
  }

  void ended() {
    // The pipe is gone, so the browser is of no further use, even if it
    // still runs.
    end_child();
    std::map<std::uint64_t, std::shared_ptr<Pending>> failing;
    std::vector<std::function<void()>> listeners;
    {
      std::lock_guard lock(mutex);
      dead = true;
      failing.swap(pending);
      listeners = exit_listeners;
    }
    for (auto &[id, p] : failing)
      p->settle(std::unexpected(Error{ErrorKind::ended, "the browser ended"}));
    for (const auto &l : listeners)
      run_guarded("a browser exit listener", l);
  }

  enum class Written { all, timed_out, failed };

  // Writes one whole message by `deadline`. A browser that stops reading
  // must not hold the caller beyond it; and since a message cut short would
  // garble every later one, a browser left with part of one is ended.
  Written write_all(const std::string &bytes, std::chrono::steady_clock::time_point deadline) {
    {
      std::unique_lock lock(write_mutex);
      if (!write_free.wait_until(lock, deadline, [&] { return !writing; }))
        return Written::timed_out;
      writing = true;
    }
    struct Release {
      Impl &impl;
      ~Release() {
        std::lock_guard lock(impl.write_mutex);
        impl.writing = false;
        impl.write_free.notify_one();
      }
    } release{*this};
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(to_browser, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left > 0) {
          pollfd p{to_browser, POLLOUT, 0};
          (void)::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
          continue;
        }
        if (done > 0)
          end_child();
        return Written::timed_out;
      }
      return Written::failed;
    }
    return Written::all;
  }
};

namespace {

// One protocol message with its NUL terminator.
std::string message(std::uint64_t id, const std::string &method, const json::Value &params,
                    const std::string &session) {
  json::TextWriter w;
  w.begin_object().key("id").number(id).key("method").string(method).key("params").value(params);
  if (!session.empty())
    w.key("sessionId").string(session);
  w.end_object();
  std::string bytes = w.take();
  bytes.push_back('\0');
  return bytes;
}

} // namespace

Browser::Browser(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::unique_ptr<Browser>, Error> Browser::launch(BrowserOptions options) {
  // A write to a browser that just died must fail, not end the program.
  signal(SIGPIPE, SIG_IGN);
  auto impl = std::make_shared<Impl>();
  fs::path data_dir = options.user_data_dir;
  if (data_dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "tobrek-browser-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return std::unexpected(
          Error{ErrorKind::io, std::string("cannot make a browser folder: ") + std::strerror(errno),
                errno});
    data_dir = pattern;
    impl->temp_dir = data_dir;
  }
  if (auto prepared = prepare_profile(data_dir); !prepared)
    return std::unexpected(prepared.error());
  int commands[2], answers[2];
  if (pipe2(commands, O_CLOEXEC) != 0)
    return std::unexpected(
        Error{ErrorKind::io, std::string("pipe: ") + std::strerror(errno), errno});
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(commands[0]);
    close(commands[1]);
    return std::unexpected(
        Error{ErrorKind::io, std::string("pipe: ") + std::strerror(errno), errno});
  }
  auto child = spawn(browser_arguments(options, data_dir, geteuid() == 0),
                     {.fds = {{3, commands[0]}, {4, answers[1]}}});
  close(commands[0]);
  close(answers[1]);
  if (!child) {
    close(commands[1]);
    close(answers[0]);
    return std::unexpected(child.error());
  }
  impl->child = std::move(*child);
  if (options.on_started)
    options.on_started(impl->child.pid());
  // Writes wait with poll, so each can give up at its caller's deadline.
  fcntl(commands[1], F_SETFL, fcntl(commands[1], F_GETFL) | O_NONBLOCK);
  impl->to_browser = commands[1];
  impl->from_browser = answers[0];
  Impl *raw = impl.get();
  impl->reader = std::thread([raw] { raw->read_loop(); });
  auto browser = std::unique_ptr<Browser>(new Browser(std::move(impl)));
  // The first answer tells the browser is up and speaking the protocol. A
  // browser that dies says so at once; one that lives is given the time a
  // busy machine with two cores may need to start it.
  auto version = browser->call("Browser.getVersion", json::Object{}, {}, browser_start_wait);
  if (!version)
    return std::unexpected(Error{version.error().kind == ErrorKind::timed_out ? ErrorKind::timed_out
                                                                              : ErrorKind::failed,
                                 "the browser did not start: " + version.error().text});
  return browser;
}

Browser::~Browser() {
  if (alive())
    (void)call("Browser.close", json::Object{}, {}, std::chrono::seconds(2));
  impl_->end_child();
  impl_->stopping = true;
  close(impl_->to_browser);
  if (impl_->reader.joinable())
    impl_->reader.join();
  close(impl_->from_browser);
  if (!impl_->temp_dir.empty()) {
    std::error_code ec;
    fs::remove_all(impl_->temp_dir, ec);
  }
}

std::expected<json::Value, Error> Browser::call(const std::string &method, json::Value params,
                                                const std::string &session,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto p = std::make_shared<Pending>();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->dead)
      return std::unexpected(Error{ErrorKind::ended, "the browser ended"});
    id = impl_->next_id++;
    impl_->pending.emplace(id, p);
  }
  if (const auto written = impl_->write_all(message(id, method, params, session), deadline);
      written != Impl::Written::all) {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.erase(id);
    return std::unexpected(written == Impl::Written::timed_out
                               ? Error{ErrorKind::timed_out, method + " timed out"}
                               : Error{ErrorKind::ended, "the browser ended"});
  }
  std::unique_lock lock(p->mutex);
  if (!p->done.wait_until(lock, deadline, [&] { return p->answer.has_value(); })) {
    lock.unlock();
    std::lock_guard guard(impl_->mutex);
    impl_->pending.erase(id);
    return std::unexpected(Error{ErrorKind::timed_out, method + " timed out"});
  }
  return std::move(*p->answer);
}

bool Browser::send(const std::string &method, json::Value params, const std::string &session) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->dead)
      return false;
    id = impl_->next_id++;
  }
  // Sent from listeners on the reader thread too: never wait long there.
  return impl_->write_all(message(id, method, params, session),
                          std::chrono::steady_clock::now() + std::chrono::seconds(5)) ==
         Impl::Written::all;
}

void Browser::on_event(std::function<void(const BrowserEvent &)> listener) {
  std::lock_guard lock(impl_->mutex);
  impl_->event_listeners.push_back(std::move(listener));
}

void Browser::on_exit(std::function<void()> listener) {
  bool already = false;
  {
    std::lock_guard lock(impl_->mutex);
    already = impl_->dead;
    if (!already)
      impl_->exit_listeners.push_back(listener);
  }
  if (already)
    listener();
}

bool Browser::alive() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->dead;
}

pid_t Browser::pid() const { return impl_->child.pid(); }

std::expected<std::string, Error> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::unexpected(Error{ErrorKind::refused, "base64 text of a bad length"});
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                reinterpret_cast<const unsigned char *>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0)
    return std::unexpected(Error{ErrorKind::refused, "malformed base64 text"});
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t size = static_cast<std::size_t>(n);
  if (!text.empty() && text.back() == '=')
    --size;
  if (text.size() > 1 && text[text.size() - 2] == '=')
    --size;
  out.resize(size);
  return out;
}

} // namespace tobrek::platform
