#include "shell/startup.hpp"

#include <future>

#ifndef TOBREK_COMMIT
#define TOBREK_COMMIT "0000000000"
#endif

namespace tobrek::app::shell {

Info build_info(const std::string &browser_executable) {
  auto webview = std::async(std::launch::async, [browser_executable] {
                   return platform::browser_version(browser_executable);
                 }).share();
  return Info{"0.1.0", TOBREK_COMMIT, std::move(webview), platform::os_name(), 6};
}

} // namespace tobrek::app::shell
