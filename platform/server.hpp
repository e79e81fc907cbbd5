// The loopback HTTP server through which pages reach the program: the page
// files, "POST /ipc/<command>" for command calls and "GET /events" for
// program-to-page events. Every request is treated as hostile until its
// Host, Origin, window token and permission have been checked, all before
// the body is read or any command code runs.
#pragma once

#include "platform/error.hpp"
#include "platform/permissions.hpp"
#include "platform/site.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tobrek::platform {

// One command call that passed every check (or a call of a shell facility,
// its name in `command`).
struct CommandCall {
  std::string window;  // the calling window's label
  std::string command; // a name the permissions know
  std::string args;    // the request body as sent (JSON text, unchecked)
};

// The one answer of a call. Settling twice keeps the first answer; a
// responder dropped unsettled answers an error, so no call hangs.
class Responder {
public:
  struct Slot;
  explicit Responder(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  Responder(Responder &&) noexcept = default;
  Responder &operator=(Responder &&) noexcept;
  Responder(const Responder &) = delete;
  Responder &operator=(const Responder &) = delete;
  ~Responder();

  // The command's JSON answer, sent unchanged.
  void succeed(std::string json_text);
  // The error value as JSON text (an object {code, params} or a string).
  void fail(std::string error_json_text);
  // The call's work is in place (queued where it keeps its turn, or begun):
  // the window's later calls may start. Settling implies it.
  void started();

private:
  std::shared_ptr<Slot> slot_;
};

// Runs (or queues) a checked call. Called on one of the server's threads;
// long work must not hold it back from settling the responder elsewhere.
using CommandHandler = std::function<void(CommandCall, Responder)>;

struct ServerOptions {
  // Requests with a larger body are refused before it is read.
  std::size_t max_body_bytes = 32u << 20;
  // Most connections open at once (each holds one thread); more are closed
  // as they come.
  std::size_t max_connections = 256;
  // Time from a request's first byte to the end of its headers.
  std::chrono::milliseconds head_deadline{10000};
};

// The permission that lets a window open the event stream.
inline constexpr const char *listen_permission = "core:event:default";

// A page without script, titled as the site's "index.html", that an app
// window shows while the program prepares it for the page itself.
inline constexpr const char *opening_page_path = "/opening";

// The header that carries the window token.
inline constexpr const char *token_header = "X-Tobrek-Token";

// The header that gives a call its place in its page's order: the page's
// own random name, a dot, and the call's number counted from 1. A call that
// carries one starts only once every earlier call of that page has started,
// so a call can never overtake one sent before it (a cancel its
// optimisation). Calls without it keep no order.
inline constexpr const char *order_header = "X-Tobrek-Order";

class IpcServer {
public:
  static std::expected<std::unique_ptr<IpcServer>, Error>
  start(Site site, Permissions permissions, CommandHandler handler, ServerOptions options = {});
  ~IpcServer();
  IpcServer(const IpcServer &) = delete;
  IpcServer &operator=(const IpcServer &) = delete;

  int port() const;
  // "http://127.0.0.1:<port>", the page's origin.
  std::string origin() const;
  // The title the page gives itself.
  std::string page_title() const;

  // Adds a facility of the shell itself, called as "POST /shell/<name>"
  // under the same checks as commands, by windows whose capability holds
  // `permission`.
  void add_facility(const std::string &name, const std::string &permission, CommandHandler handler);

  // Makes a fresh token for a window label; refused when the label is
  // already registered. The token goes only into that window's injected
  // script.
  std::expected<std::string, Error> register_window(const std::string &label);
  // How many calls of the window were refused for want of a permission
  // since its label was last registered.
  std::size_t refusals(const std::string &label) const;

  // Revokes the label's token and ends its event streams.
  void revoke_window(const std::string &label);

  // Sends an event to every open event stream of windows allowed to
  // listen. `name` is [a-z0-9-]+; `payload_json` a compact JSON text.
  void emit(const std::string &name, const std::string &payload_json);

  // Ends the event streams, stops serving and joins the threads.
  void stop();

  struct Impl;

private:
  explicit IpcServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace tobrek::platform
