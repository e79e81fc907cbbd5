// Which keys reach the page in a real app window: Chromium on a virtual X
// display (Xvfb), keys typed through the X test extension (xdotool), as a
// person would type them.
#include "platform/embedded_page.hpp"
#include "platform/process.hpp"
#include "platform/windows.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/wait.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace tobrek::platform {
namespace {

namespace fs = std::filesystem;

std::string run(const std::vector<std::string> &argv) {
  auto r = run_capture(argv, testdata::patience);
  return r ? r->out : "";
}

// A virtual display of our own; the number comes back through a pipe.
struct VirtualDisplay {
  Child server;
  std::string name;

  bool start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return false;
    auto child =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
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

TEST(AppWindow, ScreenKeysReachThePageTheBrowsersNewWindowKeyToo) {
  VirtualDisplay display;
  ASSERT_TRUE(display.start());
  DisplayEnvironment environment(display.name);
  const fs::path dir = fs::temp_directory_path() / ("tobrek-keys-" + std::to_string(getpid()));
  fs::remove_all(dir);
  {
    auto server =
        IpcServer::start(embedded_page(), Permissions({{"default", "", {"main"}, {}}}, {}),
                         [](CommandCall, Responder r) { r.succeed("null"); });
    ASSERT_TRUE(server.has_value());
    WindowHost host(**server, BrowserOptions{.user_data_dir = dir / "profile"});
    auto opened = host.open_main("index.html", {});
    ASSERT_TRUE(opened) << opened.error();
    // The window shows once the browser has started, which a busy machine
    // may take long to do: look for it until it is there.
    std::string window;
    testdata::eventually([&] {
      const std::string found = run({"xdotool", "search", "--onlyvisible", "--name", "Tobrek Cut"});
      window = found.substr(0, found.find('\n'));
      return !window.empty();
    });
    ASSERT_FALSE(window.empty());
    // The page is up once it shows its frame and has the focus. Without
    // a window manager only a click activates the window; a layer over the
    // page takes it, so no control of the page is clicked.
    const char *shield =
        "if (!document.getElementById('shield')) { const d = "
        "document.createElement('div'); d.id = 'shield'; d.style.cssText = "
        "'position:fixed;inset:0;z-index:2147483647'; document.body.append(d); } 1";
    // Every key that reaches the page, recorded once the page has started.
    const char *recorder =
        "if (!window.__keysSeen && document.querySelector('nav')) { window.__keysSeen = []; "
        "addEventListener('keydown', (e) => { window.__keysSeen.push(e.code); "
        "if (e.code === 'KeyN' && e.ctrlKey) window.__ctrlN = (window.__ctrlN || 0) + 1; }, "
        "true); } 1";
    // A busy machine may take long to start the browser; wait on the page
    // itself, with a generous deadline.
    const bool ready = testdata::eventually([&] {
      (void)host.evaluate("main", shield);
      run({"xdotool", "mousemove", "--window", window, "300", "300", "click", "1"});
      (void)host.evaluate("main", recorder);
      auto v = host.evaluate("main", "window.__keysSeen && document.hasFocus() ? 'up' : null");
      return v && v->as_string();
    });
    ASSERT_TRUE(ready);
    ASSERT_TRUE(host.evaluate("main", "document.getElementById('shield').remove(); 1"));

    struct Case {
      const char *keys; // as xdotool names them
      const char *code; // KeyboardEvent.code the page should see
      bool reaches;
    };
    // Ctrl+N last: Chromium takes it to open a browser window, which the
    // program closes before it hands the key to the page.
    const Case cases[] = {
        {"ctrl+1", "Digit1", true}, {"ctrl+2", "Digit2", true}, {"ctrl+3", "Digit3", true},
        {"ctrl+4", "Digit4", true}, {"ctrl+5", "Digit5", true}, {"ctrl+6", "Digit6", true},
        {"ctrl+7", "Digit7", true}, {"F6", "F6", true},         {"ctrl+z", "KeyZ", true},
        {"ctrl+y", "KeyY", true},   {"Delete", "Delete", true}, {"Escape", "Escape", true},
        {"ctrl+n", "KeyN", true},
    };
    for (const auto &c : cases) {
      ASSERT_TRUE(host.evaluate("main", "window.__keysSeen.length = 0; 1"));
      run({"xdotool", "key", "--clearmodifiers", c.keys});
      const std::string probe =
          std::string("window.__keysSeen.includes('") + c.code + "') ? 'seen' : null";
      bool seen = false;
      // A key that reaches the page does so at once, Ctrl+N after the
      // browser's window has come and gone, however long a busy machine
      // takes for that; one that does not is given a second to show up
      // anyway.
      const auto wait = c.reaches ? std::chrono::milliseconds(testdata::patience)
                                  : std::chrono::milliseconds(1000);
      const auto until = std::chrono::steady_clock::now() + wait;
      while (!seen && std::chrono::steady_clock::now() < until) {
        auto v = host.evaluate("main", probe);
        seen = v && v->as_string();
        if (!seen)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(seen, c.reaches) << c.keys;
    }
    // Ctrl+N came once, with Ctrl held: handing it over opened no second
    // browser window that would hand it over again.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto ctrl_n = host.evaluate("main", "window.__ctrlN || 0");
    ASSERT_TRUE(ctrl_n.has_value());
    EXPECT_EQ(*ctrl_n, core::json::Value(1));
    // The browser window that Ctrl+N opened is closed again; the program's
    // window stays.
    std::string others = "?";
    testdata::eventually([&] {
      others = run({"xdotool", "search", "--onlyvisible", "--name", "New"});
      return others.empty();
    });
    EXPECT_EQ(others, "");
    EXPECT_TRUE(host.is_open("main"));
    EXPECT_FALSE(run({"xdotool", "search", "--onlyvisible", "--name", "Tobrek Cut"}).empty());
  }
  fs::remove_all(dir);
}

} // namespace
} // namespace tobrek::platform
