// Crash reports: when the program hits a fatal error (an internal failure,
// an uncaught exception, a fatal signal) a short text report goes into the
// logs folder before the failure takes its usual course. The report is
// written with calls that are safe inside a signal handler only, and the
// hooks that were there before are called after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tobrek::app::diag {

// The build and the system it runs on, five lines each ending in a line
// feed; it heads every crash report and is "versions.txt" of the diagnostic
// report.
std::string diagnostic_header(std::string_view version, std::string_view commit,
                              std::string_view browser, std::string_view system,
                              std::uint64_t schema);

// A crash report's name: "crash-", the local stamp, "-", the milliseconds
// without leading zeros, "-", the process id, ".txt".
std::string crash_report_name(std::string_view stamp, unsigned milliseconds, long pid);

// Puts the crash hook in place for the rest of the process: the failure
// hook of platform/failure.hpp and handlers of the fatal signals, each
// keeping the one it replaces. The local time of report names is read with
// the zone's offset of now.
void install_crash_reports(const std::filesystem::path &logs, const std::string &header);

// Replaces the header of later reports (the browser's version is read beside
// start-up and may come after the hook is in place).
void set_crash_header(const std::string &header);

} // namespace tobrek::app::diag
