/*
 * Runs the self-test inside the real program. ShellHost answers the self-test driver's needs from
 * the shell: its shared state, workspace thread, printing, hidden windows and exit. spawn_selftest
 * runs the driver as one task on the blocking pool. db() and workspace() find something only once
 * a Db or a workspace handle is managed, by register_states or by an earlier setup.
 */
#include "shell/selftest_mode.hpp"

#include "selftest/driver.hpp"
#include "shell/bridge.hpp"
#include "shell/capabilities.hpp"
#include "shell/document_exports.hpp"
#include "shell/state.hpp"

namespace tobrek::app::shell {

namespace {

class ShellHost : public selftest::Host {
public:
  ShellHost(platform::Shell &app, std::atomic<bool> &running) : app_(app), running_(running) {}

  // The Db and the exports folder are always managed anew. A workspace thread is spawned only if
  // none is managed yet, and a failed spawn leaves none.
  void register_states(store::Db db, const std::filesystem::path &exports,
                       const std::filesystem::path &workspace_file) override {
    auto &state = app_.state();
    state.manage(std::move(db));
    state.manage(ExportsDir{exports});
    if (state.has<WorkspaceHandle>())
      return;
    if (auto ws =
            spawn_workspace_thread(WorkspaceStart{workspace_file, {}, &store::system_clock(), {}}))
      state.manage(std::move(*ws));
  }

  // Null when no Db is managed.
  std::shared_ptr<store::Db> db() override {
    auto db = app_.state().get<store::Db>();
    return db ? *db : nullptr;
  }

  // Empty when no workspace thread is managed. Otherwise it is a function holding a copy of the
  // handle that blocks for each reply.
  std::optional<selftest::WorkspaceClient> workspace() override {
    auto handle = app_.state().get<WorkspaceHandle>();
    if (!handle)
      return std::nullopt;
    return [handle = *handle](workspace::WorkspaceRequest request) {
      return wait_workspace_reply(send_workspace_request(*handle, std::move(request)));
    };
  }

  std::expected<void, store::AppError>
  print_to_pdf(const std::string &page, const std::filesystem::path &out,
               const std::optional<std::string> &script) override {
    return print_page(app_, page, out, script);
  }

  platform::ReadySignal &ready() override { return app_.ready(); }

  std::expected<void, std::string> open_hidden(const std::string &label,
                                               const std::string &page) override {
    auto opened = app_.windows().open_hidden(label, page, std::nullopt);
    if (!opened)
      return std::unexpected(opened.error().text);
    return {};
  }

  std::expected<void, std::string> evaluate(const std::string &label,
                                            const std::string &script) override {
    auto evaluated = app_.windows().evaluate(label, script);
    if (!evaluated)
      return std::unexpected(evaluated.error().text);
    return {};
  }

  void close(const std::string &label) override { app_.windows().close(label); }

  // The number of refusals the shell's server has counted for that window label.
  std::size_t refusals(const std::string &label) override { return app_.server().refusals(label); }

  std::string command_call_function() const override {
    return "window.__TOBREK_INTERNALS__.invoke";
  }

  std::vector<selftest::CapabilityDocument> capabilities() const override {
    return {{"default", std::string(default_capability_json())},
            {"print", std::string(print_capability_json())}};
  }

  // Every step waits in place, so the self-test's tasks go to the pool for
  // blocking work, where a waiting task never keeps another from starting.
  bool spawn(std::function<void()> work) override { return app_.blocking().post(std::move(work)); }

  // running_ drops before the exit request, so from the moment the exit is asked the shell may be
  // torn down.
  void exit(int code) override {
    running_ = false;
    app_.exit(code);
  }

private:
  platform::Shell &app_;
  std::atomic<bool> &running_;
};

} // namespace

// The flag is set before posting, so it is already true while the task waits in the queue. If the
// pool refuses the task, the flag is reset and the program exits with code 1.
void spawn_selftest(platform::Shell &app, const std::filesystem::path &folder,
                    std::shared_ptr<std::atomic<bool>> running) {
  *running = true;
  // app is captured by reference and running by shared pointer, so the flag outlives this call for
  // as long as the task holds it.
  const bool started = app.blocking().post([&app, folder, running] {
    ShellHost host(app, *running);
    selftest::run_selftest_task(host, folder);
  });
  if (!started) {
    *running = false;
    app.exit(1);
  }
}

} // namespace tobrek::app::shell
