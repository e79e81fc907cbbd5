/*
 * Collects the program's build and platform facts into an Info and turns them into the diagnostic
 * header. The browser version is read on its own thread, so start-up does not wait for it.
 */
#include "shell/startup.hpp"

#include "diag/crash.hpp"
#include "platform/tasks.hpp"

#include <future>

#ifndef TOBREK_COMMIT
#define TOBREK_COMMIT "0000000000"
#endif

namespace tobrek::app::shell {

Info build_info(const std::string &browser_executable) {
  // The version read starts at once on a named thread. share() lets every copy of Info wait on the
  // same result.
  auto webview = std::async(std::launch::async, [browser_executable] {
                   platform::begin_thread("browser-version");
                   return platform::browser_version(browser_executable);
                 }).share();
  return Info{std::string(program_version), TOBREK_COMMIT, std::move(webview), platform::os_name(),
              6};
}

// An explicit browser text wins; without one, get() blocks until the version thread has finished.
std::string info_header(const Info &info, std::optional<std::string_view> browser) {
  return diag::diagnostic_header(info.version, info.commit,
                                 browser ? *browser : std::string_view(info.webview.get()),
                                 info.windows, static_cast<std::uint64_t>(info.schema));
}

} // namespace tobrek::app::shell
