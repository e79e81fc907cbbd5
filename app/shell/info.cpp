#include "shell/startup.hpp"

#ifndef TOBREK_COMMIT
#define TOBREK_COMMIT "0000000000"
#endif

namespace tobrek::app::shell {

Info build_info(const std::string &browser_executable) {
  return Info{"0.1.0", TOBREK_COMMIT, platform::browser_version(browser_executable),
              platform::os_name(), 6};
}

} // namespace tobrek::app::shell
