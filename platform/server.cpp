#include "platform/server.hpp"

#include "platform/tasks.hpp"
#include "platform/token.hpp"

#include "base/utf8.hpp"
#include "json/writer.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace tobrek::platform {

struct Responder::Slot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::pair<bool, std::string>> answer; // {success, JSON text}
  // Lets the page's next call start; run once.
  std::function<void()> on_started;

  void start() {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex);
      next = std::exchange(on_started, nullptr);
    }
    if (next)
      next();
  }

  void settle(bool success, std::string text) {
    {
      std::lock_guard lock(mutex);
      if (answer)
        return;
      answer.emplace(success, std::move(text));
    }
    done.notify_all();
    start();
  }
};

Responder &Responder::operator=(Responder &&other) noexcept {
  if (this != &other) {
    if (slot_)
      fail("\"the command ended without an answer\"");
    slot_ = std::move(other.slot_);
  }
  return *this;
}

Responder::~Responder() {
  if (slot_)
    slot_->settle(false, "\"the command ended without an answer\"");
}

void Responder::succeed(std::string json_text) {
  if (slot_)
    slot_->settle(true, std::move(json_text));
}

void Responder::fail(std::string error_json_text) {
  if (slot_)
    slot_->settle(false, std::move(error_json_text));
}

void Responder::started() {
  if (slot_)
    slot_->start();
}

namespace {

// One open event stream.
struct Stream {
  std::string label;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> pending;
  bool closed = false;
};

// Command names are lower-case words joined by underscores; anything else is
// refused before it is echoed anywhere.
bool valid_command_name(std::string_view name) {
  if (name.empty() || name.size() > 64)
    return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Refusal texts may carry a name as the caller sent it, so they are
// escaped and made valid UTF-8 like any text of ours.
void refuse(httplib::Response &res, int status, std::string_view why) {
  res.status = status;
  // The body of a refused request may still be in the connection: the
  // connection ends after this answer (see LimitedServer).
  res.set_header("Connection", "close");
  std::string body;
  core::json::append_json_string(body, core::to_valid_utf8(why));
  res.set_content(body, "application/json");
}

// Sends bytes as they are. httplib would compress a set body whenever the
// browser accepts it, with Brotli at its slowest setting (about two seconds
// for the script bundle); over loopback that only costs time. A body given
// through a provider of known length is never compressed.
template <typename Bytes>
void send_plain(httplib::Response &res, std::shared_ptr<const Bytes> bytes,
                const std::string &type) {
  res.set_content_provider(
      bytes->size(), type,
      [bytes](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
        return sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
      });
}

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A connection as the HTTP library reads and writes it. Each request's head
// (request line and headers) is limited in size, since the library keeps
// every header line it is sent in memory before any check can see them, and
// in time as a whole, since its own timeout applies to each read alone and a
// peer sending a line now and then would hold the connection for ever. The
// raw head is kept, so that headers can be checked as sent rather than as
// the library decodes them. The writes of one answer are held and sent
// together, so that the head and a small body leave in one segment.
class LimitedStream final : public httplib::Stream {
public:
  LimitedStream(int sock, std::size_t header_limit, std::chrono::milliseconds head_deadline,
                int read_timeout_ms, int write_timeout_ms)
      : sock_(sock), header_limit_(header_limit), head_deadline_(head_deadline),
        read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  // The next bytes read start a request: its head counts from zero and must
  // be complete within the deadline.
  void next_request() {
    head_.clear();
    in_head_ = true;
    holding_ = true;
    close_after_ = false;
    head_ends_ = std::chrono::steady_clock::now() + head_deadline_;
  }

  // The value of every header line named `name` as sent is free of
  // percent signs and NUL bytes, which the library would decode or cut at.
  bool sent_plainly(std::string_view name) const {
    std::string_view rest = head_;
    const auto first = rest.find("\r\n");
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first + 2);
    while (!rest.empty()) {
      const auto end = rest.find("\r\n");
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos)
        continue;
      std::string_view key = line.substr(0, colon);
      while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
        key.remove_suffix(1);
      if (same_word(key, name) && line.find_first_of(std::string_view("%\0", 2)) != line.npos)
        return false;
    }
    return true;
  }

  // After this request the connection ends.
  void close_after() { close_after_ = true; }
  bool closing() const { return close_after_; }

  // Sends what is held and stops holding, for an answer that streams.
  bool release() {
    holding_ = false;
    return flush();
  }

  // Sends what is held.
  bool flush() {
    const bool sent = send_all(held_.data(), held_.size());
    held_.clear();
    return sent;
  }

  bool is_readable() const override { return begin_ < end_ || wait(POLLIN, read_timeout_ms_); }

  bool is_writable() const override {
    if (!wait(POLLOUT, write_timeout_ms_))
      return false;
    // Gone when the peer has closed its end.
    pollfd p{sock_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
      return true;
    char byte;
    return recv(sock_, &byte, 1, MSG_PEEK) > 0;
  }

  ssize_t read(char *ptr, std::size_t size) override {
    // A peer may wait for what is held (an interim answer) before sending.
    if (!held_.empty() && !flush())
      return -1;
    if (begin_ == end_) {
      int timeout_ms = read_timeout_ms_;
      if (in_head_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            head_ends_ - std::chrono::steady_clock::now());
        if (left.count() <= 0)
          return -1;
        timeout_ms = static_cast<int>(std::min<long long>(timeout_ms, left.count() + 1));
      }
      if (!wait(POLLIN, timeout_ms))
        return -1;
      ssize_t n;
      do
        n = recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0)
        return n;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t n = std::min(size, end_ - begin_);
    if (in_head_) {
      // The head ends at the first blank line; count up to it.
      for (std::size_t i = 0; i < n; ++i) {
        if (head_.size() >= header_limit_)
          return -1;
        head_ += buffer_[begin_ + i];
        if (head_.ends_with("\r\n\r\n")) {
          in_head_ = false;
          n = i + 1;
          break;
        }
      }
    }
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char *ptr, std::size_t size) override {
    if (holding_ && held_.size() + size <= hold_limit) {
      held_.append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    holding_ = false;
    if (!held_.empty()) {
      held_.append(ptr, size);
      return flush() ? static_cast<ssize_t>(size) : -1;
    }
    return send_all(ptr, size) ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string &ip, int &port) const override {
    address(getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string &ip, int &port) const override {
    address(getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

private:
  static constexpr std::size_t hold_limit = 64u << 10;

  bool send_all(const char *data, std::size_t size) {
    while (size > 0) {
      if (!wait(POLLOUT, write_timeout_ms_))
        return false;
      const ssize_t n = send(sock_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool wait(short events, int timeout_ms) const {
    pollfd p{sock_, events, 0};
    int r;
    do
      r = ::poll(&p, 1, timeout_ms);
    while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & events);
  }

  template <typename Get> void address(Get get, std::string &ip, int &port) const {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    char text[INET_ADDRSTRLEN] = {};
    if (get(sock_, reinterpret_cast<sockaddr *>(&a), &length) == 0 && a.sin_family == AF_INET &&
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) {
      ip = text;
      port = ntohs(a.sin_port);
    }
  }

  int sock_;
  std::size_t header_limit_;
  std::chrono::milliseconds head_deadline_;
  int read_timeout_ms_, write_timeout_ms_;
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;
  std::string head_; // the current request's head as sent
  bool in_head_ = true;
  std::chrono::steady_clock::time_point head_ends_;
  std::string held_; // written, not yet sent
  bool holding_ = true;
  bool close_after_ = false;
};

// The connection the calling thread serves, for the checks and answers that
// need more of it than the library shows.
thread_local LimitedStream *this_connection = nullptr;

// httplib's request handling on connections we accept ourselves: the
// library's own accept loop queues connections without bound, keeps a
// listen backlog of 5 and sends answers with Nagle's algorithm on.
class LimitedServer final : public httplib::Server {
public:
  // Binds to a free loopback port; 0 when none could be had.
  int bind(const ServerOptions &options) {
    options_ = options;
    const int port = bind_to_any_port("127.0.0.1");
    if (port <= 0)
      return 0;
    // A page opens several connections at once.
    ::listen(svr_sock_, 128);
    if (::pipe2(wake_, O_CLOEXEC) != 0)
      return 0;
    // Answers that end in an error status leave the connection in a state
    // nothing after it may be read from: the body of a refused request, a
    // head the library could not parse.
    set_logger([](const httplib::Request &, const httplib::Response &res) {
      if (this_connection && res.status >= 400 && res.status != 422)
        this_connection->close_after();
    });
    return port;
  }

  // Accepts connections until stop(); each is served on a pool thread.
  void serve() {
    ThreadPool pool("http", options_.max_connections);
    const int listening = svr_sock_;
    for (;;) {
      pollfd p[2] = {{listening, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        break;
      }
      if (p[1].revents)
        break;
      const int sock = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (sock < 0) {
        // Out of descriptors: let some close before trying again.
        if (errno == EMFILE || errno == ENFILE)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (!admit(sock)) {
        ::close(sock);
        continue;
      }
      const int on = 1;
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (!pool.post([this, sock] { serve_connection(sock); }))
        forget(sock);
    }
    {
      // Wake every connection waiting on its peer.
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const int sock : open_)
        ::shutdown(sock, SHUT_RDWR);
    }
    pool.shutdown();
    ::close(listening);
  }

  void stop_serving() {
    const char byte = 0;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }

  ~LimitedServer() override {
    for (const int fd : wake_)
      if (fd >= 0)
        ::close(fd);
  }

private:
  // Under the cap and with descriptors to spare for the program's own files
  // (the workspace, its backups, the browser's pipes): else refused.
  bool admit(int sock) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(sock) + descriptor_reserve >= limit.rlim_cur)
      return false;
    std::lock_guard lock(mutex_);
    if (stopping_ || open_.size() >= options_.max_connections)
      return false;
    open_.insert(sock);
    return true;
  }

  void forget(int sock) {
    {
      std::lock_guard lock(mutex_);
      open_.erase(sock);
    }
    ::close(sock);
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void serve_connection(int sock) {
    LimitedStream stream(sock, header_limit_, options_.head_deadline,
                         static_cast<int>(read_timeout_sec_ * 1000),
                         static_cast<int>(write_timeout_sec_ * 1000));
    this_connection = &stream;
    for (std::size_t left = keep_alive_max_count_; left > 0 && !stopping(); --left) {
      // An idle kept-alive connection ends after the library's wait.
      if (!stream.is_readable())
        break;
      stream.next_request();
      bool closed = false;
      const bool ok = process_request(stream, left == 1, closed, nullptr);
      if (!stream.flush() || !ok || closed || stream.closing())
        break;
    }
    this_connection = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    forget(sock);
  }

  // Descriptors no connection may take.
  static constexpr rlim_t descriptor_reserve = 128;
  // A browser's headers take a few kilobytes.
  std::size_t header_limit_ = 64u << 10;
  ServerOptions options_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_; // guards open_, stopping_
  std::set<int> open_;
  bool stopping_ = false;
};

// How a request's body is delimited, checked before a byte of it is read.
// Only calls are posted with a body, delimited one way: a body with no
// length would be read until the peer closes, one with both a length and a
// chunking is ambiguous, and a length over the limit is refused at once.
// Chunked bodies are counted as they arrive (see read_body).
bool framing_refused(const httplib::Request &req, httplib::Response &res, std::size_t max) {
  const bool posted = req.method == "POST";
  const auto lengths = req.get_header_value_count("Content-Length");
  const auto codings = req.get_header_value_count("Transfer-Encoding");
  if (codings > 0) {
    if (!posted || codings != 1 || lengths != 0 ||
        !same_word(req.get_header_value("Transfer-Encoding"), "chunked")) {
      refuse(res, 400, "malformed request body");
      return true;
    }
    return false;
  }
  if (lengths == 0) {
    if (posted) {
      refuse(res, 411, "a body length is required");
      return true;
    }
    return false;
  }
  const std::string text = req.get_header_value("Content-Length");
  if (lengths != 1 || text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    refuse(res, 400, "malformed request body");
    return true;
  }
  const unsigned long long length = std::stoull(text);
  if (length > max) {
    refuse(res, 413, "request body too large");
    return true;
  }
  if (!posted && length > 0) {
    refuse(res, 400, "malformed request body");
    return true;
  }
  return false;
}

// The body of a call, read up to `max` bytes; nothing when it is longer or
// cannot be read.
std::optional<std::string> read_body(const httplib::ContentReader &reader, std::size_t max) {
  std::string body;
  const bool read = reader([&](const char *data, std::size_t length) {
    if (length > max - body.size())
      return false;
    body.append(data, length);
    return true;
  });
  if (!read)
    return std::nullopt;
  return body;
}

// Host, Origin and token are compared as sent: the library hands them over
// percent-decoded and cut at a NUL byte, which would let "127.0.0.1%3A<port>"
// or "<token>\0<junk>" pass.
bool sent_plainly(std::string_view header) {
  return this_connection && this_connection->sent_plainly(header);
}

// A call's place in its page's order.
struct Place {
  std::string window;
  std::string page;
  std::uint64_t number = 0;
};

// The place the call's order header gives: none without the header, an
// error for a header that is not "<page>.<number>" (a page name of letters,
// digits, "-" or "_", a number from 1 on).
std::expected<std::optional<Place>, std::string> place_of(const httplib::Request &req,
                                                          const std::string &window) {
  const auto count = req.get_header_value_count(order_header);
  if (count == 0)
    return std::nullopt;
  const std::string value = req.get_header_value(order_header);
  const auto dot = value.find('.');
  const std::string_view page = std::string_view(value).substr(0, dot);
  const std::string_view number =
      dot == std::string::npos ? std::string_view() : std::string_view(value).substr(dot + 1);
  const auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (count != 1 || !sent_plainly(order_header) || page.empty() || page.size() > 64 ||
      !std::all_of(page.begin(), page.end(), name_char) || number.empty() || number.size() > 15 ||
      number[0] == '0' || !std::all_of(number.begin(), number.end(), digit))
    return std::unexpected("malformed call order");
  return Place{window, std::string(page), std::stoull(std::string(number))};
}

// Which calls of each page have started. A call waits for its turn; a page
// forgotten (its window closed, or the least recently heard of too many
// pages of one window, long gone with its reloaded document) lets its
// waiting calls go.
class CallOrder {
public:
  // Returns once every earlier call of the place's page has started.
  void wait_turn(const Place &place) {
    std::unique_lock lock(mutex_);
    auto page = find_or_add(place);
    turn_.wait(lock,
               [&] { return stopped_ || page->forgotten || page->through + 1 >= place.number; });
  }

  // The call at this place has started, or was refused and never will.
  void started(const Place &place) {
    {
      std::lock_guard lock(mutex_);
      auto page = find_or_add(place);
      if (place.number <= page->through)
        return;
      page->ahead.insert(place.number);
      while (page->ahead.erase(page->through + 1) > 0)
        ++page->through;
    }
    turn_.notify_all();
  }

  void forget_window(const std::string &window) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = pages_.lower_bound({window, ""});
           it != pages_.end() && it->first.first == window;) {
        it->second->forgotten = true;
        it = pages_.erase(it);
      }
    }
    turn_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    turn_.notify_all();
  }

private:
  // More pages than this per window, and the least recently heard of is
  // forgotten.
  static constexpr std::size_t pages_per_window = 64;

  struct Page {
    std::uint64_t through = 0;     // every call up to this one has started
    std::set<std::uint64_t> ahead; // started past a gap
    std::uint64_t heard = 0;       // when last heard of
    bool forgotten = false;
  };

  std::shared_ptr<Page> find_or_add(const Place &place) {
    auto &slot = pages_[{place.window, place.page}];
    const bool fresh = !slot;
    if (fresh)
      slot = std::make_shared<Page>();
    slot->heard = ++clock_;
    auto page = slot;
    if (fresh)
      forget_oldest(place.window);
    return page;
  }

  void forget_oldest(const std::string &window) {
    std::size_t count = 0;
    auto oldest = pages_.end();
    for (auto it = pages_.lower_bound({window, ""});
         it != pages_.end() && it->first.first == window; ++it) {
      ++count;
      if (oldest == pages_.end() || it->second->heard < oldest->second->heard)
        oldest = it;
    }
    if (count > pages_per_window) {
      oldest->second->forgotten = true;
      pages_.erase(oldest);
      turn_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Page>> pages_;
  std::uint64_t clock_ = 0;
  bool stopped_ = false;
};

bool valid_event_name(const std::string &name) {
  if (name.empty())
    return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

} // namespace

struct IpcServer::Impl {
  Site site;
  Permissions permissions;
  CommandHandler handler;
  ServerOptions options;
  LimitedServer http;
  std::thread listener;
  int port = 0;
  std::string host;   // "127.0.0.1:<port>"
  std::string origin; // "http://127.0.0.1:<port>"

  std::mutex mutex;                                       // guards windows, streams, stopped
  std::list<std::pair<std::string, std::string>> windows; // {label, token}
  std::list<std::shared_ptr<Stream>> streams;
  // Shell facilities by name: {permission, handler}.
  std::map<std::string, std::pair<std::string, CommandHandler>> facilities;
  bool stopped = false;
  std::shared_ptr<CallOrder> order = std::make_shared<CallOrder>();
  // Calls refused for want of a permission, per label since it was registered.
  std::map<std::string, std::size_t, std::less<>> refused;

  void note_refusal(const std::string &label) {
    std::lock_guard lock(mutex);
    ++refused[label];
  }

  // The label whose token this is. Every token is compared in full, in
  // constant time, so answer times tell nothing about any of them.
  std::optional<std::string> label_of(std::string_view token) {
    std::lock_guard lock(mutex);
    std::optional<std::string> found;
    for (const auto &[label, secret] : windows)
      if (same_secret(secret, token) && !found)
        found = label;
    return found;
  }

  // Host, Origin and token checks shared by commands and events; the label
  // when they pass, else the response is filled with the refusal.
  std::optional<std::string> admit(const httplib::Request &req, httplib::Response &res,
                                   bool origin_required) {
    const auto origins = req.get_header_value_count("Origin");
    if (origins > 1 || !sent_plainly("Origin") ||
        (origins == 1 ? req.get_header_value("Origin") != origin : origin_required)) {
      refuse(res, 403, "forbidden origin");
      return std::nullopt;
    }
    if (!req.has_header(token_header) || req.get_header_value_count(token_header) != 1 ||
        !sent_plainly(token_header)) {
      refuse(res, 401, "missing window token");
      return std::nullopt;
    }
    auto label = label_of(req.get_header_value(token_header));
    if (!label) {
      refuse(res, 401, "unknown window token");
      return std::nullopt;
    }
    return label;
  }

  // Everything that can be refused without reading the body.
  httplib::Server::HandlerResponse screen(const httplib::Request &req, httplib::Response &res) {
    using HR = httplib::Server::HandlerResponse;
    // A page of another origin that resolves its own name to 127.0.0.1 still
    // sends its own Host: refuse it before anything is served.
    if (req.get_header_value_count("Host") != 1 || !sent_plainly("Host") ||
        req.get_header_value("Host") != host) {
      refuse(res, 403, "forbidden host");
      return HR::Handled;
    }
    if (framing_refused(req, res, options.max_body_bytes))
      return HR::Handled;
    if (req.path.starts_with("/ipc/") || req.path == "/ipc") {
      if (req.method != "POST") {
        refuse(res, 405, "commands are posted");
        return HR::Handled;
      }
      auto label = admit(req, res, true);
      if (!label)
        return HR::Handled;
      auto place = place_of(req, *label);
      if (!place) {
        refuse(res, 400, place.error());
        return HR::Handled;
      }
      const std::string command = req.path.size() > 5 ? req.path.substr(5) : "";
      if (!valid_command_name(command)) {
        // Named as sent (capitals, blanks and all), so the caller sees
        // which name missed.
        refuse_in_order(res, 404, not_found_text(command), *place);
        return HR::Handled;
      }
      switch (permissions.check(*label, command)) {
      case Verdict::allowed:
        return HR::Unhandled;
      case Verdict::not_found:
        refuse_in_order(res, 404, not_found_text(command), *place);
        return HR::Handled;
      case Verdict::not_allowed:
        note_refusal(*label);
        refuse_in_order(res, 403, not_allowed_text(command), *place);
        return HR::Handled;
      }
    }
    if (req.path.starts_with("/shell/")) {
      if (req.method != "POST") {
        refuse(res, 405, "shell calls are posted");
        return HR::Handled;
      }
      auto label = admit(req, res, true);
      if (!label)
        return HR::Handled;
      auto place = place_of(req, *label);
      if (!place) {
        refuse(res, 400, place.error());
        return HR::Handled;
      }
      const std::string name = req.path.substr(7);
      const auto permission = facility_permission(name);
      if (!permission) {
        refuse_in_order(res, 404,
                        valid_command_name(name) ? not_found_text(name) : "Command not found",
                        *place);
        return HR::Handled;
      }
      if (!permissions.grants(*label, *permission)) {
        note_refusal(*label);
        refuse_in_order(res, 403, not_allowed_text(name), *place);
        return HR::Handled;
      }
      return HR::Unhandled;
    }
    if (req.path == "/events") {
      if (req.method != "GET") {
        refuse(res, 405, "events are read with GET");
        return HR::Handled;
      }
      auto label = admit(req, res, false);
      if (!label)
        return HR::Handled;
      if (!permissions.grants(*label, listen_permission) &&
          !permissions.grants(*label, "core:default")) {
        refuse(res, 403, "events not allowed by ACL");
        return HR::Handled;
      }
      return HR::Unhandled;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      refuse(res, 405, "only the page files are served here");
      return HR::Handled;
    }
    return HR::Unhandled;
  }

  // A refused call never starts: the later calls of its page need not wait
  // for it.
  void refuse_in_order(httplib::Response &res, int status, std::string_view why,
                       const std::optional<Place> &place) {
    if (place)
      order->started(*place);
    refuse(res, status, why);
  }

  std::optional<std::string> facility_permission(const std::string &name) {
    std::lock_guard lock(mutex);
    auto it = facilities.find(name);
    if (it == facilities.end())
      return std::nullopt;
    return it->second.first;
  }

  // A checked call, to the program's commands or to a shell facility, with
  // the name after `prefix` in the path.
  void serve_call(const httplib::Request &req, httplib::Response &res,
                  const httplib::ContentReader &reader, std::size_t prefix) {
    // Checked by screen(), with the label it named.
    std::optional<Place> place;
    if (auto label = label_of(req.get_header_value(token_header)))
      place = place_of(req, *label).value_or(std::nullopt);
    if (place)
      order->wait_turn(*place);
    auto body = read_body(reader, options.max_body_bytes);
    if (!body)
      return refuse_in_order(res, 413, "request body too large", place);
    // The token was checked before the body was read; look it up again in
    // case the window was closed meanwhile.
    auto label = label_of(req.get_header_value(token_header));
    if (!label)
      return refuse_in_order(res, 401, "unknown window token", place);
    CommandCall call{*label, req.path.substr(prefix), std::move(*body)};
    CommandHandler target = handler;
    if (prefix != 5) {
      std::lock_guard lock(mutex);
      auto it = facilities.find(call.command);
      if (it == facilities.end())
        return refuse_in_order(res, 404, "Command not found", place);
      target = it->second.second;
    }
    auto slot = std::make_shared<Responder::Slot>();
    if (place)
      slot->on_started = [order = order, place = std::move(*place)] { order->started(place); };
    target(std::move(call), Responder(slot));
    std::unique_lock lock(slot->mutex);
    slot->done.wait(lock, [&] { return slot->answer.has_value(); });
    res.status = slot->answer->first ? 200 : 422;
    res.set_header("Cache-Control", "no-store");
    send_plain(res, std::make_shared<const std::string>(std::move(slot->answer->second)),
               "application/json");
  }

  void serve_events(const httplib::Request &req, httplib::Response &res) {
    auto label = label_of(req.get_header_value(token_header));
    if (!label)
      return refuse(res, 401, "unknown window token");
    auto stream = std::make_shared<Stream>();
    stream->label = *label;
    {
      std::lock_guard lock(mutex);
      if (stopped)
        return refuse(res, 503, "stopping");
      streams.push_back(stream);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](std::size_t, httplib::DataSink &sink) {
          // The stream's head goes out before its first event.
          if (this_connection && !this_connection->release())
            return false;
          std::unique_lock lock(stream->mutex);
          // A comment line now and then finds connections the page dropped.
          stream->wake.wait_for(lock, std::chrono::seconds(15),
                                [&] { return stream->closed || !stream->pending.empty(); });
          if (stream->closed) {
            sink.done();
            return false;
          }
          std::string out;
          while (!stream->pending.empty()) {
            out += stream->pending.front();
            stream->pending.pop_front();
          }
          lock.unlock();
          if (out.empty())
            out = ":\n\n";
          return sink.write(out.data(), out.size());
        },
        [this, stream](bool) { drop_stream(stream); });
  }

  void drop_stream(const std::shared_ptr<Stream> &stream) {
    std::lock_guard lock(mutex);
    streams.remove(stream);
  }

  void serve_file(const httplib::Request &req, httplib::Response &res) {
    if (req.path == opening_page_path)
      return serve_opening(res);
    const EmbeddedFile *file = find_file(site, req.path);
    if (!file) {
      res.status = 404;
      return;
    }
    const auto type = content_type(file->path);
    if (type.starts_with("text/html"))
      res.set_header("Content-Security-Policy", content_security_policy(file->script_hash));
    res.set_header("X-Content-Type-Options", "nosniff");
    // The build names each asset after its content, so an asset never
    // changes under its name: the browser keeps it, and keeps the compiled
    // script with it, rather than fetching and compiling the script for
    // every print window anew.
    if (is_hashed_asset(file->path))
      res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    // The page files are static data: sent from where they lie.
    send_plain(res,
               std::shared_ptr<const std::string_view>(
                   std::make_shared<const std::string_view>(file->bytes)),
               std::string(type));
  }

  void serve_opening(httplib::Response &res) {
    const std::string_view title = platform::page_title(site);
    res.set_header("Content-Security-Policy", content_security_policy({}));
    res.set_header("X-Content-Type-Options", "nosniff");
    send_plain(res,
               std::make_shared<const std::string>(
                   "<!doctype html><html><head><meta charset=\"utf-8\"><title>" +
                   std::string(title) +
                   "</title></head><body style=\"margin:0;color-scheme:light dark;"
                   "background:Canvas\"></body></html>"),
               "text/html; charset=utf-8");
  }

  static void close_stream(Stream &s) {
    {
      std::lock_guard lock(s.mutex);
      s.closed = true;
    }
    s.wake.notify_all();
  }
};

IpcServer::IpcServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

IpcServer::~IpcServer() { stop(); }

std::expected<std::unique_ptr<IpcServer>, Error> IpcServer::start(Site site,
                                                                  Permissions permissions,
                                                                  CommandHandler handler,
                                                                  ServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->site = site;
  impl->permissions = std::move(permissions);
  impl->handler = std::move(handler);
  impl->options = options;
  Impl *raw = impl.get();
  auto &http = impl->http;
  http.set_payload_max_length(options.max_body_bytes);
  http.set_pre_routing_handler(
      [raw](const httplib::Request &req, httplib::Response &res) { return raw->screen(req, res); });
  // Bodies are read by the call itself, so a chunked one is counted too.
  http.Post(R"(/ipc/([a-z0-9_]+))",
            [raw](const httplib::Request &req, httplib::Response &res,
                  const httplib::ContentReader &reader) { raw->serve_call(req, res, reader, 5); });
  http.Post(R"(/shell/([a-z0-9_]+))",
            [raw](const httplib::Request &req, httplib::Response &res,
                  const httplib::ContentReader &reader) { raw->serve_call(req, res, reader, 7); });
  http.Get("/events", [raw](const httplib::Request &req, httplib::Response &res) {
    raw->serve_events(req, res);
  });
  http.Get(R"(/.*)", [raw](const httplib::Request &req, httplib::Response &res) {
    raw->serve_file(req, res);
  });
  const int port = http.bind(options);
  if (port <= 0)
    return std::unexpected(Error{ErrorKind::io, "cannot listen on 127.0.0.1", errno});
  impl->port = port;
  impl->host = "127.0.0.1:" + std::to_string(port);
  impl->origin = "http://" + impl->host;
  impl->listener = std::thread([raw] {
    begin_thread("http-listen");
    raw->http.serve();
  });
  return std::unique_ptr<IpcServer>(new IpcServer(std::move(impl)));
}

int IpcServer::port() const { return impl_->port; }

std::string IpcServer::origin() const { return impl_->origin; }

std::string IpcServer::page_title() const { return std::string(platform::page_title(impl_->site)); }

void IpcServer::add_facility(const std::string &name, const std::string &permission,
                             CommandHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->facilities[name] = {permission, std::move(handler)};
}

std::expected<std::string, Error> IpcServer::register_window(const std::string &label) {
  auto token = make_token();
  if (!token)
    return std::unexpected(token.error());
  std::lock_guard lock(impl_->mutex);
  for (const auto &w : impl_->windows)
    if (w.first == label)
      return std::unexpected(
          Error{ErrorKind::refused, "a window labelled " + label + " already exists"});
  impl_->windows.emplace_back(label, *token);
  impl_->refused.erase(label);
  return *token;
}

std::size_t IpcServer::refusals(const std::string &label) const {
  std::lock_guard lock(impl_->mutex);
  const auto found = impl_->refused.find(label);
  return found == impl_->refused.end() ? 0 : found->second;
}

void IpcServer::revoke_window(const std::string &label) {
  std::vector<std::shared_ptr<Stream>> ending;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->windows.remove_if([&](const auto &w) { return w.first == label; });
    for (const auto &s : impl_->streams)
      if (s->label == label)
        ending.push_back(s);
  }
  for (const auto &s : ending)
    Impl::close_stream(*s);
  impl_->order->forget_window(label);
}

void IpcServer::emit(const std::string &name, const std::string &payload_json) {
  if (!valid_event_name(name))
    return;
  // A JSON text holds line breaks only as whitespace between tokens, so
  // blanks in their place keep the payload on its one data line.
  std::string data = payload_json;
  for (char &c : data)
    if (c == '\n' || c == '\r')
      c = ' ';
  std::string message = "event: " + name + "\ndata: " + data + "\n\n";
  std::lock_guard lock(impl_->mutex);
  for (const auto &s : impl_->streams) {
    {
      std::lock_guard slock(s->mutex);
      s->pending.push_back(message);
    }
    s->wake.notify_all();
  }
}

void IpcServer::stop() {
  if (!impl_)
    return;
  std::vector<std::shared_ptr<Stream>> ending;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped)
      return;
    impl_->stopped = true;
    ending.assign(impl_->streams.begin(), impl_->streams.end());
  }
  for (const auto &s : ending)
    Impl::close_stream(*s);
  impl_->order->stop();
  impl_->http.stop_serving();
  if (impl_->listener.joinable())
    impl_->listener.join();
}

} // namespace tobrek::platform
