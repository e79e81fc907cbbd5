/*
 * Drives IpcServer end to end over real loopback sockets. The fixture starts a server on the
 * embedded files and permissions below, registers the windows "main" and "print-0", and routes
 * each checked call to one handler that records it and answers according to its body. Tests reach
 * the server through the httplib client, or through raw_request, statuses_of and read_answer,
 * which write bytes by hand to send broken framing, repeated headers and slow heads. Most tests
 * end by asserting that calls_ is still zero, which shows a refusal came before any command ran.
 * Held answers all wait on one shared promise that release() fulfils once.
 */
#include "platform/server.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testdata/wait.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace tobrek::platform {
namespace {

// The site's files. index.html carries the script hash that the policy test looks for in its
// Content-Security-Policy. The dashed asset name is served with the long-lived cache header in
// ServesPageFilesWithTheirPolicy, while app.js is not. about.html and docs/index.html are reached
// there by their paths without ".html".
constexpr EmbeddedFile kFiles[] = {
    {"/index.html", "<!doctype html><title>t</title>", "'sha256-abc='"},
    {"/assets/app.js", "console.log(1)", ""},
    {"/assets/app-rJ43_yCA.js", "console.log(2)", ""},
    {"/docs/index.html", "<p>docs</p>", ""},
    {"/about.html", "<p>about</p>", ""},
};

// Two capabilities. "default" covers the label "main" and grants kv_get, slow_one and the
// set-theme permission used by the facility test. "print" covers "print-0" and "print-1" and
// grants only print_ready. kv_set is a command the permissions know but grant to nobody, so
// calling it counts as a permission refusal (403) rather than an unknown name (404).
Permissions test_permissions() {
  return Permissions({{"default",
                       "main window",
                       {"main"},
                       {"core:default", "core:window:allow-set-theme", allow_permission("kv_get"),
                        allow_permission("slow_one")}},
                      {"print", "print windows", {"print-*"}, {allow_permission("print_ready")}}},
                     {"kv_get", "print_ready", "slow_one", "kv_set"});
}

// A server with two windows and a handler that records what reached it.
class ServerTest : public ::testing::Test {
protected:
  // Each test gets a fresh server with default options; tests that need other limits call start
  // again with their own.
  void SetUp() override { start({}); }

  // Drops any earlier server before starting the next, so main_token_ and print_token_ always
  // belong to the server now held in server_.
  void start(ServerOptions options) {
    server_.reset();
    // The handler picks its behaviour from the command and body. Every call is recorded under the
    // mutex and counted before anything else, so arrived_ shows the order in which calls reached
    // the handler, even calls whose answer is held.
    auto s = IpcServer::start(
        Site{kFiles}, test_permissions(),
        [this](CommandCall call, Responder responder) {
          {
            std::lock_guard lock(arrived_mutex_);
            arrived_.push_back(call.command + " " + call.args);
          }
          ++calls_;
          // The responder is moved into a detached thread, so this handler returns at once and
          // frees the server's thread. The answer leaves only once release_ is ready. With the
          // body "started" it calls started() first, which lets later ordered calls of the same
          // page begin while this answer stays held.
          if (call.command == "slow_one") {
            // Its work in place, it lets the window's later calls start.
            if (call.args == "started")
              responder.started();
            // Answered from another thread once the test lets it, as task
            // commands are.
            std::thread([r = std::move(responder), release = release_]() mutable {
              release.wait();
              r.succeed("\"slow\"");
            }).detach();
            return;
          }
          // Returning without settling hands the unsettled responder to its destructor, which
          // answers the 422 error that SuccessAndErrorAnswersStayApart expects.
          if (call.args == "drop")
            return; // the responder goes out unsettled
          if (call.args == "fail-object")
            return responder.fail(R"({"code":"E_X","params":{}})");
          if (call.args == "fail-string")
            return responder.fail("\"broken\"");
          // An empty body answers null. Any other body is echoed inside an array after the calling
          // window's label: for example, body 1 from main gives ["main",1], so a test sees both
          // who called and what arrived.
          responder.succeed(call.args.empty() ? "null"
                                              : "[\"" + call.window + "\"," + call.args + "]");
        },
        options);
    // A failed start stops here, before any window is registered.
    ASSERT_TRUE(s.has_value()) << s.error();
    server_ = std::move(*s);
    // Registered in this order, these labels let tests call both as a window allowed a command and
    // as one refused it.
    main_token_ = *server_->register_window("main");
    print_token_ = *server_->register_window("print-0");
  }

  httplib::Headers headers(const std::string &token) {
    return {{"Origin", server_->origin()}, {token_header, token}};
  }

  httplib::Result post(const std::string &command, const std::string &body,
                       const httplib::Headers &h) {
    // A new client per call gives each post its own connection, so the posts that post_async sends
    // at the same time never queue behind one another on a shared socket.
    httplib::Client client("127.0.0.1", server_->port());
    return client.Post(("/ipc/" + command).c_str(), h, body, "application/json");
  }

  std::unique_ptr<IpcServer> server_;
  // Declared after the server so a failed test breaks the promise first and
  // the server can stop.
  std::promise<void> release_promise_;
  // A shared_future, so every held slow_one thread can wait on the same promise. Each thread keeps
  // its own copy, which stays valid after the handler has returned.
  std::shared_future<void> release_ = release_promise_.get_future().share();
  // Written by handler threads while the test reads it, hence atomic.
  std::atomic<int> calls_{0};
  std::string main_token_, print_token_;
  std::mutex arrived_mutex_;
  std::vector<std::string> arrived_; // "<command> <args>" in the order they reached the handler

  std::vector<std::string> arrived() {
    // Returns a copy taken under the lock, so a comparison never races with a handler thread that
    // is still appending.
    std::lock_guard lock(arrived_mutex_);
    return arrived_;
  }

  // Lets the held answers go; once.
  void release() {
    // The exchange lets the test body and a Finally guard both call release(), because a second
    // set_value on the promise would throw.
    if (!released_.exchange(true))
      release_promise_.set_value();
  }
  std::atomic<bool> released_{false};

  // The headers of a call at a place in its page's order.
  httplib::Headers in_order(const std::string &place) {
    auto h = headers(main_token_);
    // The place is "<page>.<number>", for example "pageA.2".
    h.emplace(order_header, place);
    return h;
  }

  std::future<httplib::Result> post_async(std::string command, std::string body,
                                          httplib::Headers h) {
    // The arguments are captured by copy because the lambda runs on another thread after the
    // caller's temporaries are gone. std::launch::async forces a real thread, so the call is in
    // flight while the test goes on.
    return std::async(std::launch::async,
                      [this, command, body, h] { return post(command, body, h); });
  }
};

// Sends one call per case, each with the body {}, so any 200 would mean the handler ran.
TEST_F(ServerTest, RefusesEachBadRequestBeforeAnyCommandRuns) {
  struct Case {
    const char *what;
    std::string command;
    httplib::Headers headers;
    int status;
    std::string body; // empty: not checked
  };
  const std::string origin = server_->origin();
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  // The statuses fall by stage: 403 for Host or Origin, 401 for the token, 403 with the ACL
  // message for a missing permission, and 404 for an unknown name. A 32-character prefix of the
  // token is refused, so tokens match only whole. A repeated Origin or token header is refused
  // even when both copies are good. The odd name's message shows "%20" decoded to a space and no
  // folding of case before the lookup.
  const std::vector<Case> cases = {
      {"foreign host",
       "kv_get",
       {{"Host", "evil.example:80"}, {"Origin", origin}, {token_header, main_token_}},
       403,
       "\"forbidden host\""},
      {"host with another port",
       "kv_get",
       {{"Host", "127.0.0.1:1"}, {"Origin", origin}, {token_header, main_token_}},
       403,
       ""},
      {"foreign origin",
       "kv_get",
       {{"Origin", "http://evil.example"}, {token_header, main_token_}},
       403,
       "\"forbidden origin\""},
      {"no origin", "kv_get", {{token_header, main_token_}}, 403, "\"forbidden origin\""},
      {"two origins",
       "kv_get",
       {{"Origin", origin}, {"Origin", "http://evil.example"}, {token_header, main_token_}},
       403,
       "\"forbidden origin\""},
      {"no token", "kv_get", {{"Origin", origin}}, 401, "\"missing window token\""},
      {"wrong token",
       "kv_get",
       {{"Origin", origin}, {token_header, std::string(64, '0')}},
       401,
       "\"unknown window token\""},
      {"token prefix",
       "kv_get",
       {{"Origin", origin}, {token_header, main_token_.substr(0, 32)}},
       401,
       ""},
      {"two tokens",
       "kv_get",
       {{"Origin", origin}, {token_header, main_token_}, {token_header, main_token_}},
       401,
       ""},
      {"print window calls kv_get", "kv_get", headers(print_token_), 403,
       "\"Command kv_get not allowed by ACL\""},
      {"main window calls print_ready", "print_ready", headers(main_token_), 403,
       "\"Command print_ready not allowed by ACL\""},
      {"known but granted to nobody", "kv_set", headers(main_token_), 403,
       "\"Command kv_set not allowed by ACL\""},
      {"unknown command", "no_such", headers(main_token_), 404, "\"Command no_such not found\""},
      {"odd command name", "Kv-Get%20x", headers(main_token_), 404,
       "\"Command Kv-Get x not found\""},
  };
  // Each case opens its own connection through post.
  for (const auto &c : cases) {
    auto res = post(c.command, "{}", c.headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (!c.body.empty()) {
      EXPECT_EQ(res->body, c.body) << c.what;
    }
  }
  // Refusals for want of a permission are counted per window, from its
  // registration on; unknown names and bad tokens are no such refusal.
  EXPECT_EQ(server_->refusals("main"), 2u);
  // main's two refusals are print_ready and kv_set, and print-0's one is kv_get. no_such and the
  // odd name count for nobody.
  EXPECT_EQ(server_->refusals("print-0"), 1u);
  // Revoking a label frees it, so it can be registered again, and the new registration starts its
  // count from zero.
  server_->revoke_window("print-0");
  ASSERT_TRUE(server_->register_window("print-0").has_value());
  EXPECT_EQ(server_->refusals("print-0"), 0u);
  // A refused window token never reaches the handler, and neither does a
  // revoked one.
  server_->revoke_window("main");
  // main_token_ still holds the token that was just revoked.
  auto res = post("kv_get", "{}", headers(main_token_));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // GET on the command path is no command call.
  httplib::Client client("127.0.0.1", server_->port());
  // A POST with the print token would get 403. The 405 here shows the method is refused before the
  // permission is looked at.
  auto get = client.Get("/ipc/kv_get", headers(print_token_));
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  // Nothing above reached the handler, including the revoked token's call.
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(ServerTest, RefusesAnOversizedBodyBeforeReadingIt) {
  // Restarts the server with a 1 KiB limit.
  start({.max_body_bytes = 1024});
  // 4096 bytes are over the 1024 limit and get 413; 1000 bytes fit and pass. The body is not
  // checked as JSON, so spaces are enough. One call counted shows the refused one never reached
  // the handler.
  auto res = post("kv_get", std::string(4096, ' '), headers(main_token_));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  auto fits = post("kv_get", std::string(1000, ' '), headers(main_token_));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
  EXPECT_EQ(calls_.load(), 1);
}

// Bytes sent as they are, for requests no client library would write; the
// status of the answer, or 0 when none came.
int raw_request(int port, const std::string &bytes) {
  // Unlike open_connection, this sets no receive timeout, so the read below ends only when the
  // server closes. The requests given to it ask for that with Connection: close or are refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return 0;
  }
  (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // Everything until the peer closes is collected, but only the first status line is read.
  // "HTTP/1.1 " is 9 characters, hence the offset.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

TEST_F(ServerTest, BodiesOfEveryFramingStayWithinTheLimit) {
  // Restarts the server with a 1 KiB limit.
  start({.max_body_bytes = 1024});
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  // A complete set of good headers, so each case below differs only in how its body is framed.
  const std::string head = "Host: " + host + "\r\nOrigin: http://" + host + "\r\n" + token_header +
                           ": " + main_token_ + "\r\nConnection: close\r\n";
  // Each chunk is its size in hex, CRLF, the data and CRLF, followed by the zero-size last chunk.
  // chunks(10, 512) carries 5120 bytes, chunks(1, 4096) one chunk sized "1000", and chunks(2, 500)
  // 1000 bytes, which fits under 1024.
  auto chunks = [](int count, std::size_t size) {
    std::string body;
    for (int i = 0; i < count; ++i)
      body += fmt::format("{:x}\r\n{}\r\n", size, std::string(size, 'a'));
    return body + "0\r\n\r\n";
  };
  // 57 bytes of gzip that inflate to a JSON text of 20002 bytes.
  static constexpr char inflating[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\xb1\x00\x00\x00\x00\x02\x30\x97"
      "\xcc\xf2\x97\x48\xa3\x63\x5b\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\xc0\x85\x0c\x9d\x25\xde\x6b\x22\x4e\x00\x00";
  // Subtracting 1 drops only the literal's final NUL and keeps the zero bytes inside the data,
  // which constructing from a char pointer would cut at the first zero.
  const std::string gzip(inflating, sizeof inflating - 1);
  struct Case {
    const char *what;
    std::string request;
    int status;
  };
  // What the cases show: the limit counts the inflated body, not the bytes on the wire; chunked
  // bodies are limited by their sum and by any single chunk. A body with no length is refused with
  // 411. A length together with chunking, a transfer coding other than chunked, and a length too
  // large to parse all get 400. A GET of a page file that carries a chunked body also gets 400.
  const std::vector<Case> cases = {
      {"a small compressed body that inflates past the limit",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head + "Content-Encoding: gzip\r\nContent-Length: " +
           std::to_string(gzip.size()) + "\r\n\r\n" + gzip,
       413},
      {"chunks adding up past the limit",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n" +
           chunks(10, 512),
       413},
      {"one chunk past the limit",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n" +
           chunks(1, 4096),
       413},
      {"a body with no length, read until the peer closes",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head + "\r\n" + std::string(3000, 'b'), 411},
      {"both a length and a chunking",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head +
           "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks(1, 4096),
       400},
      {"another coding",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head + "Transfer-Encoding: gzip\r\n\r\n" +
           std::string(3000, 'b'),
       400},
      {"a length beyond any number",
       "POST /ipc/kv_get HTTP/1.1\r\n" + head + "Content-Length: 99999999999999999999999\r\n\r\n{}",
       400},
      {"a page file asked with a chunked body",
       "GET /index.html HTTP/1.1\r\nHost: " + host +
           "\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks(10, 512),
       400},
  };
  for (const auto &c : cases)
    EXPECT_EQ(raw_request(server_->port(), c.request), c.status) << c.what;
  // No case reached the handler, including the compressed one whose wire size fit.
  EXPECT_EQ(calls_.load(), 0);
  // A chunked body within the limit is a call like any other.
  EXPECT_EQ(raw_request(server_->port(), "POST /ipc/kv_get HTTP/1.1\r\n" + head +
                                             "Transfer-Encoding: chunked\r\n\r\n" + chunks(2, 500)),
            200);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(ServerTest, RefusesHostsOriginsAndMethodsNoClientLibraryWouldSend) {
  const std::string port = std::to_string(server_->port());
  const std::string host = "127.0.0.1:" + port;
  const std::string origin = "Origin: http://" + host + "\r\n";
  const std::string token = std::string(token_header) + ": " + main_token_ + "\r\n";
  // Every call carries Content-Length 2 with body {}, and Connection: close, so raw_request sees
  // the server close.
  auto call = [&](const std::string &line, const std::string &headers) {
    return line + "\r\n" + headers + "Connection: close\r\nContent-Length: 2\r\n\r\n{}";
  };
  struct Case {
    const char *what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"the name localhost",
       call("POST /ipc/kv_get HTTP/1.1", "Host: localhost:" + port + "\r\n" + origin + token), 403},
      {"no port", call("POST /ipc/kv_get HTTP/1.1", "Host: 127.0.0.1\r\n" + origin + token), 403},
      {"no host at all", call("POST /ipc/kv_get HTTP/1.0", origin + token), 403},
      {"a second host",
       call("POST /ipc/kv_get HTTP/1.1",
            "Host: " + host + "\r\nHost: evil.example\r\n" + origin + token),
       403},
      {"an absolute target",
       call("POST http://" + host + "/ipc/kv_get HTTP/1.1",
            "Host: " + host + "\r\n" + origin + token),
       405},
      {"the origin null",
       call("POST /ipc/kv_get HTTP/1.1", "Host: " + host + "\r\nOrigin: null\r\n" + token), 403},
      {"an origin on another port",
       call("POST /ipc/kv_get HTTP/1.1",
            "Host: " + host + "\r\nOrigin: http://127.0.0.1:1\r\n" + token),
       403},
      {"HEAD on a command",
       "HEAD /ipc/kv_get HTTP/1.1\r\nHost: " + host + "\r\n" + origin + token +
           "Connection: close\r\n\r\n",
       405},
      {"HEAD on the events",
       "HEAD /events HTTP/1.1\r\nHost: " + host + "\r\n" + token + "Connection: close\r\n\r\n",
       405},
      {"OPTIONS on a command",
       "OPTIONS /ipc/kv_get HTTP/1.1\r\nHost: " + host + "\r\n" + origin + token +
           "Connection: close\r\n\r\n",
       405},
      {"events without a token",
       "GET /events HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n", 401},
  };
  for (const auto &c : cases)
    EXPECT_EQ(raw_request(server_->port(), c.request), c.status) << c.what;
  // A closed window's token opens no event stream.
  server_->revoke_window("main");
  // The revoked token now gets 401 on the event path too.
  EXPECT_EQ(raw_request(server_->port(), "GET /events HTTP/1.1\r\nHost: " + host + "\r\n" + token +
                                             "Connection: close\r\n\r\n"),
            401);
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(ServerTest, StopsReadingHeadersPastTheirLimit) {
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  // Pads the head with lines of about 110 bytes ("X-Pad-i: " and 100 characters) until it reaches
  // `bytes`. 16 << 10 is 16384 bytes, some 150 lines, and is served; 1 << 20 is refused or cut
  // off. Any status other than 200, including 0 for no answer, passes.
  auto page_with_headers = [&](std::size_t bytes) {
    std::string request = "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (std::size_t i = 0; request.size() < bytes; ++i)
      request += fmt::format("X-Pad-{}: {}\r\n", i, std::string(100, 'v'));
    return request + "\r\n";
  };
  // Headers are held in memory as they come, before any check can look at
  // them: a megabyte of them is not taken in.
  EXPECT_NE(raw_request(server_->port(), page_with_headers(1 << 20)), 200);
  EXPECT_EQ(raw_request(server_->port(), page_with_headers(16 << 10)), 200);
}

// A connected loopback socket whose reads give up after `wait` (0 when none
// could be made), so that a test never hangs on the server.
int open_connection(int port, std::chrono::seconds wait = testdata::patience) {
  // Returns -1 on failure, which callers test with fd < 0.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // SO_RCVTIMEO makes a blocked recv fail after the wait instead of hanging. That is what ends the
  // read loops below when the server keeps a connection open.
  timeval tv{static_cast<time_t>(wait.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The status of every answer that comes back for `bytes` until the server
// closes the connection (or the wait runs out).
std::vector<int> statuses_of(int port, const std::string &bytes) {
  const int fd = open_connection(port);
  if (fd < 0)
    return {};
  (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // Reads until the server closes, or until the receive timeout runs out on a kept-alive
  // connection.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  std::vector<int> statuses;
  // Counts each status line, searching on from one past the last match. Pipelined requests
  // therefore yield one entry per answer, for example {200, 200}. A connection closed without any
  // answer gives an empty vector.
  for (auto at = answer.find("HTTP/1.1 "); at != std::string::npos;
       at = answer.find("HTTP/1.1 ", at + 1))
    statuses.push_back(std::atoi(answer.c_str() + at + 9));
  return statuses;
}

// One whole answer (head and Content-Length body) read from `fd`; empty
// when the connection ended first.
std::string read_answer(int fd) {
  std::string answer;
  char buffer[4096];
  for (;;) {
    // An answer is complete only once its head has ended and the buffer holds the head, the blank
    // line and Content-Length bytes of body. For example, with the head ending at offset 100 and a
    // length of 31, it returns once 135 bytes are in.
    const auto head_end = answer.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const auto at = answer.find("Content-Length: ");
      // at < head_end ignores "Content-Length: " text that appears only in a body. An answer
      // without that header is never complete, so it reads until close or timeout and returns
      // empty.
      if (at != std::string::npos && at < head_end &&
          answer.size() >= head_end + 4 + std::strtoul(answer.c_str() + at + 16, nullptr, 10))
        return answer;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Includes the receive timeout set by open_connection, so a refusal that sends nothing also
    // comes back empty.
    if (n <= 0)
      return {};
    answer.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST_F(ServerTest, NothingAfterARefusalIsReadAsARequest) {
  // Each refused case carries a whole request after its own, as body or as the bytes that follow a
  // bad head. A single status in the result shows the server closed the connection instead of
  // reading the rest as a next request.
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  const std::string page = "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  const std::string call = "POST /ipc/kv_get HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                           host + "\r\n" + token_header + ": " + main_token_ +
                           "\r\nContent-Length: 2\r\n\r\n{}";
  const std::string closing_call =
      "POST /ipc/kv_get HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host + "\r\n" +
      token_header + ": " + main_token_ + "\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}";
  auto posting = [&](const std::string &headers, const std::string &body) {
    // Content-Length is the size of the embedded request, so those bytes are exactly the body.
    return "POST /ipc/kv_get HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char *what;
    std::string request;
    std::vector<int> statuses;
  };
  const std::vector<Case> cases = {
      {"a foreign origin's call carrying a page request",
       "POST /ipc/hello HTTP/1.1\r\nHost: " + host +
           "\r\nOrigin: http://evil.example\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\n\r\n" + page,
       {403}},
      {"a call without a token carrying a call with one",
       posting("Origin: http://" + host + "\r\n", call),
       {401}},
      {"a call of an unknown command carrying a call",
       "POST /ipc/nothing HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host + "\r\n" +
           token_header + ": " + main_token_ +
           "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call,
       {404}},
      {"a request line that does not parse, then a call", "BREW\r\n\r\n" + call, {400}},
      {"an over-long header, then a call",
       "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\nX-Pad: " + std::string(70000, 'v') +
           "\r\n\r\n" + call,
       {400}},
      // What is not refused keeps the connection.
      {"two good requests", page + closing_call, {200, 200}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(statuses_of(server_->port(), c.request), c.statuses) << c.what;
  // Only the closing_call of the last case ran. The calls embedded in refused requests never did.
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(ServerTest, EachAnswerOnAKeptAliveConnectionLeavesInOneWrite) {
  // Sent in two writes, the second waited for the client's delayed
  // acknowledgement (about 40 ms a call); see bench/server_bench.cpp.
  const int fd = open_connection(server_->port());
  ASSERT_GE(fd, 0);
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  const std::string call = "POST /ipc/kv_get HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                           host + "\r\n" + token_header + ": " + main_token_ +
                           "\r\nContent-Length: 2\r\n\r\n{}";
  // Five calls on one kept-alive connection. Each waits for its answer before sending the next, so
  // any answer split across writes would show up as a short first read.
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(send(fd, call.data(), call.size(), MSG_NOSIGNAL), static_cast<ssize_t>(call.size()));
    // The first read holds the whole answer: it left in one piece.
    char buffer[8192];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << "call " << i;
    const std::string answer(buffer, static_cast<std::size_t>(n));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    // The body is the handler's echo of {}.
    EXPECT_TRUE(answer.ends_with("\r\n\r\n[\"main\",{}]")) << "call " << i << ": " << answer;
  }
  close(fd);
}

TEST_F(ServerTest, SlowHeadsLoseTheirConnectionAndNoneWaitsBeyondTheCap) {
  // The deadline must outlast setting up the four on a busy machine, or a
  // place frees before the fifth knocks.
  start({.max_connections = 4, .head_deadline = std::chrono::seconds(3)});
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  const std::string page = "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  // Four connections held, each served once (so surely taken) and then
  // sending a header line now and then, never ending its head.
  std::vector<int> slow;
  // Each connection is first served a whole page, so the server has accepted and counted it. It
  // then sends a request line and never ends that head.
  for (int i = 0; i < 4; ++i) {
    slow.push_back(open_connection(server_->port()));
    ASSERT_GE(slow.back(), 0);
    ASSERT_EQ(send(slow.back(), page.data(), page.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(page.size()));
    ASSERT_FALSE(read_answer(slow.back()).empty());
    const std::string line = "GET /index.html HTTP/1.1\r\n";
    (void)send(slow.back(), line.data(), line.size(), MSG_NOSIGNAL);
  }
  // A fifth is closed at once instead of waiting for a free place.
  EXPECT_EQ(statuses_of(server_->port(), page), std::vector<int>{});
  // Each slow head is cut off at its deadline although it keeps coming.
  const auto give_up = std::chrono::steady_clock::now() + testdata::patience;
  std::size_t ended = 0;
  // Every 100 ms, each slow connection sends another header line, so it keeps trickling, and is
  // then peeked without blocking. 0 or a hard error means closed. Bytes mean the server answered
  // the cut-off head, so that answer is read and the connection counts as ended if a further
  // non-blocking read finds nothing. ended is recounted from zero each pass, so the loop stops
  // only when all four end in the same pass, or when the patience runs out. MSG_NOSIGNAL keeps a
  // send on a closed socket from raising SIGPIPE.
  while (ended < slow.size() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ended = 0;
    for (const int fd : slow) {
      (void)send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      char byte;
      const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        ++ended;
      else if (n > 0) {
        (void)read_answer(fd); // an answer to a cut-off head
        ended += recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
      }
    }
  }
  for (const int fd : slow)
    close(fd);
  EXPECT_EQ(ended, slow.size());
  // Then there is room again.
  EXPECT_EQ(statuses_of(server_->port(), "GET /index.html HTTP/1.1\r\nHost: " + host +
                                             "\r\nConnection: close\r\n\r\n"),
            std::vector<int>{200});
}

TEST_F(ServerTest, ConnectionsLeaveDescriptorsForTheProgramsOwnFiles) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free descriptor number. Closing it again gives it back, and it becomes
  // the base for the lowered limit.
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  std::vector<int> fds;
  bool refused = false;
  int left = 0;
  {
    // Room for about 20 descriptors beyond the server's reserve.
    rlimit low = saved;
    // For example, with lowest_free at 10 the soft limit becomes 158. The server runs in this
    // process, so each connection below uses a client descriptor and the server's accepted one
    // from this same limit.
    low.rlim_cur = static_cast<rlim_t>(lowest_free) + 128 + 20;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string page =
        "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
        "\r\n\r\n";
    // Opens connections until one gets no answer, which sets refused. A connect failure breaks out
    // with refused still false, which fails the test.
    for (int i = 0; i < 40 && !refused; ++i) {
      const int fd = open_connection(server_->port());
      if (fd < 0)
        break;
      fds.push_back(fd);
      (void)send(fd, page.data(), page.size(), MSG_NOSIGNAL);
      refused = read_answer(fd).empty();
    }
    // The descriptors the server left free can still be opened.
    for (int fd; left < 100 && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0; ++left)
      fds.push_back(fd);
    // Closing every descriptor and restoring the saved limit before the checks means a failure
    // here never leaves the process with the low limit or open sockets.
    for (const int fd : fds)
      close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(left, 100);
}

TEST_F(ServerTest, ComparesHostOriginAndTokenAsSent) {
  const std::string port = std::to_string(server_->port());
  const std::string host = "127.0.0.1:" + port;
  const std::string token = std::string(token_header) + ": " + main_token_ + "\r\n";
  auto call = [&](const std::string &headers) {
    return "POST /ipc/kv_get HTTP/1.1\r\n" + headers +
           "Connection: close\r\nContent-Length: 2\r\n\r\n{}";
  };
  const std::string good_host = "Host: " + host + "\r\n";
  const std::string good_origin = "Origin: http://" + host + "\r\n";
  struct Case {
    const char *what;
    std::string request;
    int status;
  };
  // The server compares bytes as they arrive: no percent-decoding and no cutting at a NUL, for
  // Host, Origin and token alike.
  const std::vector<Case> cases = {
      {"a percent-encoded host", call("Host: 127.0.0.1%3A" + port + "\r\n" + good_origin + token),
       403},
      {"a host with a NUL and more",
       call("Host: " + host + std::string(1, '\0') + "x\r\n" + good_origin + token), 403},
      {"a percent-encoded origin", call(good_host + "Origin: http%3A//" + host + "\r\n" + token),
       403},
      {"a token with a NUL and more",
       call(good_host + good_origin + std::string(token_header) + ": " + main_token_ +
            std::string(1, '\0') + "junk\r\n"),
       401},
      {"a token with a percent-encoded letter",
       call(good_host + good_origin + std::string(token_header) + ": " +
            fmt::format("%{:02X}", static_cast<unsigned char>(main_token_[0])) +
            main_token_.substr(1) + "\r\n"),
       401},
  };
  for (const auto &c : cases)
    EXPECT_EQ(raw_request(server_->port(), c.request), c.status) << c.what;
  EXPECT_EQ(calls_.load(), 0);
  // The same call sent plainly passes.
  EXPECT_EQ(raw_request(server_->port(), call(good_host + good_origin + token)), 200);
}

TEST_F(ServerTest, SuccessAndErrorAnswersStayApart) {
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  // An empty body answers null, and text is echoed after the window label. Both failure forms come
  // back with 422 and the error JSON unchanged. A dropped responder gives 422 with the
  // destructor's message.
  const std::vector<Case> cases = {
      {"", 200, "null"},
      {"\"text\"", 200, "[\"main\",\"text\"]"},
      {"fail-string", 422, "\"broken\""},
      {"fail-object", 422, R"({"code":"E_X","params":{}})"},
      {"drop", 422, "\"the command ended without an answer\""},
  };
  auto accepting = headers(main_token_);
  // Offering gzip and br shows that answers are never compressed, whatever the client accepts.
  accepting.emplace("Accept-Encoding", "gzip, br");
  for (const auto &c : cases) {
    auto res = post("kv_get", c.body, accepting);
    // Tested as res && ... so a missing result fails the check instead of being dereferenced
    // before the ASSERT below.
    EXPECT_FALSE(res && res->has_header("Content-Encoding")) << c.body;
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, c.status) << c.body;
    EXPECT_EQ(res->body, c.answer) << c.body;
  }
  // The print window's one command passes.
  auto ready = post("print_ready", "", headers(print_token_));
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 200);
}

TEST_F(ServerTest, ALongCommandDoesNotHoldBackAShortOne) {
  // slow_one holds its answer on release_. kv_get must be answered while it still waits, so calls
  // without an order header run side by side.
  auto slow =
      std::async(std::launch::async, [&] { return post("slow_one", "{}", headers(main_token_)); });
  // The slow call stays unanswered until the quick one has its answer.
  auto quick =
      std::async(std::launch::async, [&] { return post("kv_get", "1", headers(main_token_)); });
  const bool answered = quick.wait_for(testdata::patience) == std::future_status::ready;
  // Released before the ASSERT: a future from std::async waits in its destructor, so a failed
  // ASSERT with slow still held would hang the test.
  release_promise_.set_value();
  ASSERT_TRUE(answered);
  auto quick_res = quick.get();
  ASSERT_TRUE(quick_res);
  EXPECT_EQ(quick_res->status, 200);
  auto slow_res = slow.get();
  ASSERT_TRUE(slow_res);
  EXPECT_EQ(slow_res->body, "\"slow\"");
}

// The page numbers its calls; a call that reaches the server before an
// earlier one waits until that one has started, so a cancel can never
// overtake the optimisation it was sent after.
TEST_F(ServerTest, ACallStartsOnlyAfterTheEarlierCallsOfItsPage) {
  std::future<httplib::Result> first, second;
  // end_held is declared after the futures, so it is destroyed first. The held answers are
  // released before the futures' destructors wait, even when an ASSERT returns early.
  testdata::Finally end_held([&] { release(); });
  // The second call comes first and waits for the first.
  second = post_async("kv_get", "2", in_order("pageA.2"));
  // Another page, and a call outside any order, go their own way meanwhile.
  auto other = post("kv_get", "\"other\"", in_order("pageB.1"));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  auto unordered = post("kv_get", "\"free\"", headers(main_token_));
  ASSERT_TRUE(unordered);
  EXPECT_EQ(unordered->status, 200);
  // Only these two reached the handler, which shows pageA.2 is still waiting while calls of
  // another page and unordered calls went ahead.
  EXPECT_EQ(arrived(), (std::vector<std::string>{"kv_get \"other\"", "kv_get \"free\""}));

  // The first call starts its work and holds its answer: the second goes.
  first = post_async("slow_one", "started", in_order("pageA.1"));
  ASSERT_EQ(second.wait_for(testdata::patience), std::future_status::ready);
  auto second_res = second.get();
  ASSERT_TRUE(second_res);
  EXPECT_EQ(second_res->body, "[\"main\",2]");
  EXPECT_EQ(arrived(), (std::vector<std::string>{"kv_get \"other\"", "kv_get \"free\"",
                                                 "slow_one started", "kv_get 2"}));
  // A zero wait only polls: the first call's answer is still held on release_.
  EXPECT_NE(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(ServerTest, ACallThatHasNotStartedHoldsBackTheNextUntilItsAnswer) {
  std::future<httplib::Result> first, second, fourth;
  testdata::Finally end_held([&] { release(); });
  // p.1 never calls started(), so only its answer settles its turn.
  first = post_async("slow_one", "{}", in_order("p.1"));
  // Waits until p.1 is in the handler, so it holds the first place before p.2 is sent.
  ASSERT_TRUE(testdata::eventually([&] { return calls_.load() == 1; }));
  second = post_async("kv_get", "2", in_order("p.2"));
  // A refused call takes its place at once: the fourth waits for the first
  // two only.
  auto refused = post("kv_set", "{}", in_order("p.3"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // p.4 waits for p.1 and p.2 only, because the refused p.3 took its turn at once.
  fourth = post_async("kv_get", "4", in_order("p.4"));
  {
    // The marker is pushed before release(). Since kv_get 2 and kv_get 4 appear after it, neither
    // started before p.1 had its answer.
    std::lock_guard lock(arrived_mutex_);
    arrived_.push_back("answer released");
  }
  release();
  for (auto *call : {&first, &second, &fourth}) {
    auto res = call->get();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  EXPECT_EQ(arrived(),
            (std::vector<std::string>{"slow_one {}", "answer released", "kv_get 2", "kv_get 4"}));
}

TEST_F(ServerTest, RefusesAMalformedPlaceInOrder) {
  // A name, a dot and a number counted from 1 with no leading zero. Each of these breaks that: no
  // dot, an empty number, 0, 01, an empty name, a second dot, letters, a space in the name, and a
  // 16-digit number.
  for (const char *place :
       {"p", "p.", "p.0", "p.01", ".1", "p.1.2", "p.x", "p q.1", "p.1234567890123456"}) {
    auto res = post("kv_get", "{}", in_order(place));
    ASSERT_TRUE(res) << place;
    EXPECT_EQ(res->status, 400) << place;
    EXPECT_EQ(res->body, "\"malformed call order\"") << place;
  }
  // A malformed place is refused before the handler.
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(ServerTest, ServesPageFilesWithTheirPolicy) {
  httplib::Client client("127.0.0.1", server_->port());
  struct Case {
    const char *path;
    std::string body;
    const char *type;
    bool policy;
    // Only a file named after its content may be kept by the browser.
    const char *cache;
  };
  const std::string kept = "public, max-age=31536000, immutable";
  // /about and /docs resolve to about.html and docs/index.html. Unknown paths, including a missing
  // asset with a dashed name, fall back to index.html with its policy and without the cache
  // header. Only HTML answers carry a Content-Security-Policy.
  const std::vector<Case> cases = {
      {"/index.html", "<!doctype html><title>t</title>", "text/html; charset=utf-8", true, ""},
      {"/assets/app.js", "console.log(1)", "text/javascript; charset=utf-8", false, ""},
      {"/assets/app-rJ43_yCA.js", "console.log(2)", "text/javascript; charset=utf-8", false,
       kept.c_str()},
      {"/about", "<p>about</p>", "text/html; charset=utf-8", true, ""},
      {"/docs", "<p>docs</p>", "text/html; charset=utf-8", true, ""},
      {"/nothing/here.js", "<!doctype html><title>t</title>", "text/html; charset=utf-8", true, ""},
      {"/assets/gone-rJ43_yCA.js", "<!doctype html><title>t</title>", "text/html; charset=utf-8",
       true, ""},
      {"/", "<!doctype html><title>t</title>", "text/html; charset=utf-8", true, ""},
  };
  for (const auto &c : cases) {
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->has_header("Content-Security-Policy"), c.policy) << c.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), c.cache) << c.path;
  }
  // Sent as they are, even to a browser that accepts compressed answers.
  auto plain = client.Get("/assets/app.js", {{"Accept-Encoding", "gzip, deflate, br, zstd"}});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_EQ(plain->body, "console.log(1)");
  auto index = client.Get("/index.html");
  // The policy puts the file's own hash after script-src 'self'.
  EXPECT_NE(
      index->get_header_value("Content-Security-Policy").find("script-src 'self' 'sha256-abc='"),
      std::string::npos);
  // A page of another site that resolves a name of its own to this address.
  auto rebound = client.Get("/index.html", {{"Host", "attacker.example"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
}

TEST_F(ServerTest, StreamsEventsToAllowedWindowsOnly) {
  std::promise<std::string> received;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", server_->port());
    std::string seen;
    bool delivered = false;
    // Sends the token with no Origin. The callback collects bytes until "event:" is followed by a
    // blank line, which marks one whole event, and fulfils the promise once. Returning true keeps
    // the stream open.
    client.Get("/events", {{token_header, main_token_}}, [&](const char *data, size_t n) {
      seen.append(data, n);
      if (!delivered && seen.find("\n\n", seen.find("event:")) != std::string::npos &&
          seen.find("event:") != std::string::npos) {
        received.set_value(seen);
        delivered = true;
      }
      return true;
    });
    // Fulfils the promise on every path, so got never waits on a reader that ended without an
    // event.
    if (!delivered)
      received.set_value(seen);
  });
  // The stream is open once the server holds it; emit until it arrives.
  auto got = received.get_future();
  // An emit before the server holds the stream reaches no one, so it is repeated every 50 ms until
  // the reader has an event.
  const bool arrived = testdata::eventually([&] {
    server_->emit("backup-auto", "{\"error\":\n null}");
    return got.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
  });
  // Revoking the window ends its stream, so the reader returns.
  server_->revoke_window("main");
  reader.join();
  ASSERT_TRUE(arrived);
  // The payload's newline arrives as a space, so ":\n null" becomes ":  null" and the data stays
  // on one line.
  EXPECT_NE(got.get().find("event: backup-auto\ndata: {\"error\":  null}\n\n"), std::string::npos);

  httplib::Client client("127.0.0.1", server_->port());
  // The print window lacks the listen permission and gets 403.
  auto refused = client.Get("/events", {{token_header, print_token_}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto foreign =
      client.Get("/events", {{token_header, print_token_}, {"Origin", "http://x.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
}

TEST_F(ServerTest, ShellFacilitiesPassTheSameChecks) {
  // Added after start, with its own handler, so nothing here reaches calls_.
  server_->add_facility("set_theme", "core:window:allow-set-theme",
                        [](CommandCall call, Responder r) {
                          r.succeed("[\"" + call.window + "\"," + call.args + "]");
                        });
  httplib::Client client("127.0.0.1", server_->port());
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
    std::string body;
  };
  // main holds the set-theme permission and passes. print-0 gets the same ACL message as for a
  // command. A missing Origin gets 403, a missing token 401, and a name never added 404.
  const std::vector<Case> cases = {
      {"/shell/set_theme", headers(main_token_), 200, R"(["main",{"theme":"dark"}])"},
      {"/shell/set_theme", headers(print_token_), 403, "\"Command set_theme not allowed by ACL\""},
      {"/shell/set_theme", {{token_header, main_token_}}, 403, "\"forbidden origin\""},
      {"/shell/set_theme", {{"Origin", server_->origin()}}, 401, "\"missing window token\""},
      {"/shell/open_anything", headers(main_token_), 404, "\"Command open_anything not found\""},
  };
  for (const auto &c : cases) {
    auto res = client.Post(c.path.c_str(), c.headers, R"({"theme":"dark"})", "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;
  }
  EXPECT_EQ(calls_.load(), 0); // none of it went to the program's commands
}

TEST_F(ServerTest, WindowLabelsAreUniqueAndTokensFresh) {
  // Registering a label that is still live is refused with ErrorKind::refused.
  auto taken = server_->register_window("main");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().kind, ErrorKind::refused);
  // A new label gets a token of 64 characters that differs from print-0's.
  auto other = server_->register_window("print-1");
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(*other, print_token_);
  EXPECT_EQ(other->size(), 64u);
}

} // namespace
} // namespace tobrek::platform
