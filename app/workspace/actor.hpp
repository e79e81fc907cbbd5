// The workspace thread: the one owner of the workspace data held in memory
// and of a connection of its own to the workspace file. It takes the messages
// of its channel strictly one at a time, in queue order, and answers each
// exactly once. Nothing else touches its state, so no handler needs a lock.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/draft_history.hpp"
#include "catalogue/loaded_system.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "workspace/channel.hpp"
#include "workspace/project_state.hpp"
#include "workspace/rounding.hpp"

namespace tobrek::app::workspace {

// What the workspace thread found wrong at start-up without failing: kept for
// the diagnostics and written to the standard error stream as it is noted.
class WorkspaceNotes {
public:
  void add(std::string note);
  std::vector<std::string> all() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> notes_;
};

// The state of the workspace thread; handlers receive it by exclusive
// reference for one request.
struct WorkspaceActor {
  catalogue::LoadedSystem loaded_example;
  catalogue::PublishedSystems published_systems;
  // The undo and redo of each system's draft.
  catalogue::DraftHistories draft_histories;
  WorkshopPolicies workshop_policies;
  store::Connection connection;
  // Evaluated projects, their undo histories and their row digests.
  ProjectCaches projects;
  const store::Clock *clock = &store::system_clock();
};

// What the project-state operations use of the actor for one request.
inline ProjectContext project_context(WorkspaceActor &actor) {
  return ProjectContext{actor.connection,
                        {actor.loaded_example, actor.published_systems},
                        actor.workshop_policies,
                        actor.projects};
}

// What the thread is started with.
struct ActorInput {
  std::filesystem::path workspace_file;
  // The built-in example catalogue's document.
  std::string_view example_json;
  const store::Clock *clock = &store::system_clock();
  std::shared_ptr<WorkspaceNotes> notes = std::make_shared<WorkspaceNotes>();
};

inline constexpr std::string_view offcut_backfill_key = "m7_offcut_item_backfill";

// The start-up steps in order; the first failure is the error. A coded
// refusal of the example's article sync is not a failure: it is rolled back
// and noted.
std::expected<WorkspaceActor, store::AppError> start_workspace_actor(const ActorInput &input);

// The body of the "workspace" thread: start-up, then serve until the channel
// closes. After a failed start-up every message is answered with that
// failure's display text.
void workspace_actor_main(WorkspaceReceiver receiver, ActorInput input);

// Inserts the key with the value "1"; a key already present is an error.
std::expected<void, store::AppError> set_kv_flag(store::Connection &conn, std::string_view key,
                                                 std::string_view time);

} // namespace tobrek::app::workspace
