// What the self-test drives of the running program: its managed states, its
// workspace thread, its printer and its hidden windows, its task runtime and
// its exit. The program's shell gives the real ones; tests give their own.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/printing.hpp"

#include "store/db.hpp"
#include "store/error.hpp"
#include "workspace/reply.hpp"
#include "workspace/requests.hpp"

namespace tobrek::app::selftest {

// Sends one request to the workspace thread and waits for its answer.
using WorkspaceClient = std::function<workspace::WorkspaceResult(workspace::WorkspaceRequest)>;

// A capability document as the program builds its permissions from it.
struct CapabilityDocument {
  std::string name;
  std::string text;
};

class Host {
public:
  virtual ~Host() = default;

  // Registers the run's database as the program's, its exports folder, and
  // a workspace thread started on `workspace_file`; each registration is
  // ignored when the program holds one of its kind already.
  virtual void register_states(store::Db db, const std::filesystem::path &exports,
                               const std::filesystem::path &workspace_file) = 0;
  // The registered database, or null.
  virtual std::shared_ptr<store::Db> db() = 0;
  // The registered workspace thread, or nothing.
  virtual std::optional<WorkspaceClient> workspace() = 0;

  // Prints a page of the program ("index.html#/print") to a PDF file through
  // a hidden print window, `script` run in the page before its own scripts;
  // a failure of the page or the print is E_PRINT_FAILED {reason}.
  virtual std::expected<void, store::AppError>
  print_to_pdf(const std::string &page, const std::filesystem::path &out,
               const std::optional<std::string> &script) = 0;

  // The slot through which print pages signal that they are ready.
  virtual platform::ReadySignal &ready() = 0;
  // A hidden window on a page of the program, its label's permissions
  // applied; the shell's refusal text on failure.
  virtual std::expected<void, std::string> open_hidden(const std::string &label,
                                                       const std::string &page) = 0;
  // Evaluates a script in the window without waiting for its result.
  virtual std::expected<void, std::string> evaluate(const std::string &label,
                                                    const std::string &script) = 0;
  virtual void close(const std::string &label) = 0;
  // How many calls from the window the shell has refused for want of a
  // permission since the window was opened.
  virtual std::size_t refusals(const std::string &label) = 0;
  // The global through which a page calls the program's commands.
  virtual std::string command_call_function() const = 0;
  // The two capability documents: "default", then "print".
  virtual std::vector<CapabilityDocument> capabilities() const = 0;

  // Runs `work` as a task of its own; false when it cannot be started.
  virtual bool spawn(std::function<void()> work) = 0;
  // Ends the program with `code`.
  virtual void exit(int code) = 0;
};

} // namespace tobrek::app::selftest
