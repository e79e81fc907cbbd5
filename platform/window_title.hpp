// The main window's title from its first frame. Chromium names an app
// window after its address ("127.0.0.1_/opening", host, "_" and path) until
// its page has given a title, which takes a second or more after the window
// shows; no switch of Chromium names it otherwise. On X, the keeper writes
// the program's title onto the browser's top-level windows whenever
// anything else is written there.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace tobrek::platform {

class WindowTitleKeeper {
public:
  // Watches the display DISPLAY names, from now on, so that a window the
  // browser creates after this is seen from its creation; nothing when
  // there is no X display to reach. A lost connection stops the keeper
  // alone.
  static std::unique_ptr<WindowTitleKeeper> watch(std::string title);
  virtual ~WindowTitleKeeper() = default;
  // The process whose windows are titled (the browser's).
  virtual void follow(pid_t browser) = 0;
};

} // namespace tobrek::platform
