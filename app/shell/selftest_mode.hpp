// The self-test mode of the program: the self-test driven through the real
// shell (its states, workspace thread, printer, hidden windows and exit).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/shell.hpp"

namespace tobrek::app::shell {

// Starts the self-test as a task of its own and returns at once; the task
// ends the program when it is done. `running` is true from the start of the
// task until it asks the program to end: the shell must not be torn down
// under it meanwhile.
void spawn_selftest(platform::Shell &app, const std::filesystem::path &folder,
                    std::shared_ptr<std::atomic<bool>> running);

} // namespace tobrek::app::shell
