// The print-window permission probes: a hidden window whose label gives it
// the print windows' permissions loads the print test page, calls a list of
// commands from inside, and signals ready; the shell must have refused
// every call, and the workspace must hold no trace of any.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "selftest/host.hpp"
#include "selftest/records.hpp"

namespace tobrek::app::selftest {

// What a window step looks at once the window has signalled after its
// probes.
using ProbeCheck = std::function<StepOutcome()>;

// The script that calls each probe at once through the page's command
// function `call`, swallows each refusal, and calls print_ready once all
// have settled.
std::string probe_script(std::string_view call, std::span<const std::string_view> probes);

// Opens the window `label`, waits (at most `wait` each) for the page's
// ready signal and then for the one after the probes, counts the shell's
// refusals of the window, runs the check, and closes the window on every
// path once it was opened.
StepOutcome run_print_window_probe(Host &host, const std::string &label,
                                   std::span<const std::string_view> probes,
                                   const ProbeCheck &check,
                                   std::chrono::milliseconds wait = std::chrono::seconds(30));

StepOutcome acl_print_window_step(Host &host);
StepOutcome acl_new_commands_step(Host &host);
StepOutcome acl_m7b_commands_step(Host &host);
StepOutcome acl_workspace_step(Host &host);

} // namespace tobrek::app::selftest
