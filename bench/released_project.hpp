// The project of 500 constructions with its plan made and released through
// the real workspace thread, which then serves the benchmark's requests;
// shared by the benchmarks of what is read from a released plan.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "lines_project.hpp"
#include "shell/bridge.hpp"
#include "workspace/reply.hpp"

namespace tobrek::bench {

// The project with its released plan, and the workspace thread serving it.
// `scene` runs once the plan is released (the thread has put the example's
// articles in place by then).
class Released {
public:
  explicit Released(const char *scene = nullptr) {
    (void)p_.conn
        .exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
              "('start_trim', '10mm'), ('end_trim', '10mm'), ('min_offcut', '300mm');"
              "INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES "
              "('cut_length', 'half_even', '1mm'), ('glass_dimension', 'half_even', '1mm'), "
              "('gasket_length', 'half_even', '1mm')")
        .value();
    auto ended = ended_;
    handle_ = shell::spawn_workspace_thread(
        {p_.dir / "tobrek-workspace.sqlite", {}, &store::system_clock(), [ended] {
           ended->set_value();
         }});
    if (!handle_)
      return;
    for (workspace::WorkspaceRequest request :
         {workspace::WorkspaceRequest(workspace::CutOptimize{1, false}),
          workspace::WorkspaceRequest(workspace::CutRelease{1})})
      if (auto done = call(std::move(request)); !done) {
        error_ = store::fmt_app_error(done.error());
        return;
      }
    if (scene != nullptr)
      if (auto done = p_.conn.exec(scene); !done)
        error_ = store::fmt_app_error(done.error());
  }
  ~Released() {
    const bool started = handle_.has_value();
    handle_ = std::unexpected(store::AppError::other("done"));
    if (started)
      ended_->get_future().wait();
  }
  std::expected<workspace::Reply, store::AppError> call(workspace::WorkspaceRequest request) {
    return shell::wait_workspace_reply(shell::send_workspace_request(*handle_, std::move(request)));
  }
  std::optional<std::string> error() const {
    if (!handle_)
      return "the workspace thread did not start";
    return error_;
  }

private:
  Project p_;
  std::shared_ptr<std::promise<void>> ended_ = std::make_shared<std::promise<void>>();
  std::expected<shell::WorkspaceHandle, store::AppError> handle_ =
      std::unexpected(store::AppError::other("not started"));
  std::optional<std::string> error_;
};

} // namespace tobrek::bench
