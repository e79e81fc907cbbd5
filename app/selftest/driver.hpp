// The self-test mode: the steps run one after another against the running
// program, their records written to "selftest.json" in the self-test folder,
// and the program ended with 0 when every step passed and the file was
// written, else 1.
#pragma once

#include <filesystem>

#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "store/clock.hpp"

namespace tobrek::app::selftest {

// Runs every step that applies, in order.
RunRecords run_selftest_steps(Host &host, const std::filesystem::path &folder,
                              const store::Clock &clock = store::system_clock());

// The whole mode: the folder made, the steps run, the result file written,
// and the program asked to end with the run's exit code, which is also
// returned.
int run_selftest_task(Host &host, const std::filesystem::path &folder,
                      const store::Clock &clock = store::system_clock());

} // namespace tobrek::app::selftest
