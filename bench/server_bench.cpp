// Command calls through the real loopback server on one kept-alive
// connection, as the page makes them: the first call opens the connection,
// calls 2 to 5 reuse it (the server ends a connection after five requests).
// The figure is the mean time of calls 2 to 5, from the request's one write
// to the whole answer read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/server.hpp"

namespace {

using namespace tobrek::platform;

constexpr EmbeddedFile kFiles[] = {{"/index.html", "<!doctype html><title>t</title>", ""}};

struct Fixture {
  std::unique_ptr<IpcServer> server;
  std::string token;

  Fixture() {
    auto started = IpcServer::start(
        Site{kFiles},
        Permissions({{"default", "main window", {"main"}, {allow_permission("echo")}}}, {"echo"}),
        [](CommandCall call, Responder responder) { responder.succeed(std::move(call.args)); });
    if (!started)
      std::abort();
    server = std::move(*started);
    token = *server->register_window("main");
  }
};

int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    std::abort();
  // The client's own writes go out at once, as a browser's do.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Sends one request in one write and reads its whole answer.
void call(int fd, const std::string &request) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    std::abort();
  std::string answer;
  char buffer[4096];
  std::size_t head_end = std::string::npos, length = 0;
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      std::abort();
    answer.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos) {
      head_end = answer.find("\r\n\r\n");
      if (head_end == std::string::npos)
        continue;
      const auto at = answer.find("Content-Length: ");
      if (at == std::string::npos || at > head_end)
        std::abort();
      length = std::strtoul(answer.c_str() + at + 16, nullptr, 10);
    }
    if (answer.size() >= head_end + 4 + length)
      return;
  }
}

void BM_KeptAliveCalls2To5(benchmark::State &state) {
  static Fixture fixture;
  const std::string host = "127.0.0.1:" + std::to_string(fixture.server->port());
  const std::string body = R"({"key":"theme","value":"dark"})";
  const std::string request =
      "POST /ipc/echo HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host + "\r\n" +
      token_header + ": " + fixture.token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  for (auto _ : state) {
    const int fd = connect_to(fixture.server->port());
    call(fd, request);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 2; i <= 5; ++i)
      call(fd, request);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    close(fd);
    state.SetIterationTime(took.count() / 4);
  }
}
BENCHMARK(BM_KeptAliveCalls2To5)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
