// A virtual X display of a test's own (Xvfb), with a window manager
// (openbox) where the test needs one.
#pragma once

#include "platform/process.hpp"
#include "platform/testdata/wait.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tobrek::platform::testdata {

// A virtual display of our own; the number comes back through a pipe. It
// repeats no key: on a loaded machine xdotool may be held up between a key's
// press and its release for longer than the repeat delay, and the page would
// see the key typed again.
struct VirtualDisplay {
  Child server;
  Child manager;
  std::string name;

  bool start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return false;
    auto child =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-r"},
              {.fds = {{3, fds[1]}}});
    close(fds[1]);
    if (!child) {
      close(fds[0]);
      return false;
    }
    server = std::move(*child);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      number.push_back(c);
    close(fds[0]);
    name = ":" + number;
    return !number.empty();
  }

  // A window manager on the display, up once it answers wmctrl. Started
  // once DISPLAY names the virtual display, and again should it end before
  // it answered: on a loaded machine a first start can fail.
  bool manage() {
    return eventually([&] {
      if (manager.pid() <= 0 || manager.poll()) {
        auto child = spawn({"openbox", "--sm-disable"}, {});
        if (!child)
          return false;
        manager = std::move(*child);
      }
      auto r = run_capture({"wmctrl", "-m"}, patience);
      return r && r->exit_code == 0;
    });
  }
};

// Points the process at the virtual display, and back again at the end, so
// the tests after this one run headless as before.
struct DisplayEnvironment {
  std::optional<std::string> display, wayland;
  explicit DisplayEnvironment(const std::string &name) {
    if (const char *d = std::getenv("DISPLAY"))
      display = d;
    if (const char *w = std::getenv("WAYLAND_DISPLAY"))
      wayland = w;
    setenv("DISPLAY", name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
  }
  ~DisplayEnvironment() {
    display ? setenv("DISPLAY", display->c_str(), 1) : unsetenv("DISPLAY");
    if (wayland)
      setenv("WAYLAND_DISPLAY", wayland->c_str(), 1);
  }
};

} // namespace tobrek::platform::testdata
