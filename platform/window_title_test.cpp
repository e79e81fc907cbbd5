// The keeper of the main window's title, against windows made on a virtual
// display as the browser makes its own. Xlib's names (Window, None, Status)
// stay in this file: it is compiled alone.
#include "platform/window_title.hpp"

#include <gtest/gtest.h>

#include "platform/embedded_page.hpp"
#include "platform/process.hpp"
#include "platform/windows.hpp"

#include "platform/testdata/display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace tobrek::platform {
namespace {

// Top-level windows made as a browser makes them: its process named on
// them, then a name written.
struct BrowserLikeWindows {
  Display *display = XOpenDisplay(nullptr);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

  ~BrowserLikeWindows() { XCloseDisplay(display); }
  ::Window make(long pid) {
    const ::Window w =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
    XFlush(display);
    return w;
  }
  void name(::Window w, const std::string &text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    XChangeProperty(display, w, net_name, utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(text.size()));
    XChangeProperty(display, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(text.size()));
    XFlush(display);
  }
  // Both names, as the window manager reads them.
  std::string names(::Window w) {
    std::string out;
    for (Atom a : {net_name, static_cast<Atom>(XA_WM_NAME)}) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char *data = nullptr;
      XGetWindowProperty(display, w, a, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data);
      out += (data ? std::string(reinterpret_cast<char *>(data), count) : "-") + "|";
      if (data)
        XFree(data);
    }
    return out;
  }
};

// The browser names its app window after its address until its page gives
// a title: the keeper gives the browser's windows the program's name from
// their creation, whenever the browser writes another, and leaves other
// processes' windows and unnamed ones alone.
TEST(WindowTitle, KeeperNamesOnlyTheBrowsersWindows) {
  testdata::VirtualDisplay display;
  ASSERT_TRUE(display.start());
  testdata::DisplayEnvironment environment(display.name);
  BrowserLikeWindows x;
  ASSERT_NE(x.display, nullptr);
  const long browser = 4242, other = 4343;
  auto keeper = WindowTitleKeeper::watch("Tobrek Cut");
  ASSERT_TRUE(keeper);
  // Made before the keeper knows the browser's process, as a fast browser
  // may.
  const ::Window early = x.make(browser);
  x.name(early, "127.0.0.1_/opening");
  keeper->follow(browser);
  const ::Window app = x.make(browser), foreign = x.make(other), menu = x.make(browser);
  x.name(app, "127.0.0.1_/opening");
  x.name(foreign, "127.0.0.1_/opening");
  const std::string ours = "Tobrek Cut|Tobrek Cut|";
  EXPECT_TRUE(testdata::eventually([&] { return x.names(early) == ours && x.names(app) == ours; }))
      << x.names(early) << " " << x.names(app);
  x.name(app, "127.0.0.1:8080/index.html");
  EXPECT_TRUE(testdata::eventually([&] { return x.names(app) == ours; })) << x.names(app);
  // The keeper has seen every write above; the others were left as they were.
  EXPECT_EQ(x.names(foreign), "127.0.0.1_/opening|127.0.0.1_/opening|");
  EXPECT_EQ(x.names(menu), "-|-|");
  keeper.reset();
  x.name(app, "gone");
  EXPECT_EQ(x.names(app), "gone|gone|");
}

// A browser with a fresh profile may show its window, named after its
// address, well before it answers on its pipe: the program's window is
// titled meanwhile. Here a stand-in that shows such a window and never
// answers.
TEST(WindowTitle, TheMainWindowIsTitledBeforeItsBrowserAnswers) {
  if (!find_program("Xvfb") || !find_program("zenity"))
    GTEST_SKIP() << "Xvfb or zenity is not installed";
  testdata::VirtualDisplay display;
  ASSERT_TRUE(display.start());
  testdata::DisplayEnvironment environment(display.name);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tobrek-silent-browser-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto browser = dir / "browser", pid_file = dir / "pid";
  std::ofstream(browser) << "#!/bin/sh\necho $$ > '" << pid_file.string()
                         << "'\nexec zenity --info --title=127.0.0.1_/opening --text=opening\n";
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  auto server = IpcServer::start(embedded_page(), Permissions({{"default", "", {"main"}, {}}}, {}),
                                 [](CommandCall, Responder r) { r.succeed("null"); });
  ASSERT_TRUE(server);
  auto host = std::make_unique<WindowHost>(
      **server, BrowserOptions{.user_data_dir = dir / "profile"}, browser.string());
  auto opened = std::async(std::launch::async, [&] { return host->open_main("index.html", {}); });
  const auto named = [](const char *title) {
    auto r = run_capture({"xdotool", "search", "--name", std::string("^") + title + "$"},
                         testdata::patience);
    return r && !r->out.empty();
  };
  // A browser that dies ends the wait for its answer at once.
  const auto end_browser = [&] {
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    if (pid > 0)
      kill(pid, SIGKILL);
  };
  testdata::Finally ended(end_browser);
  EXPECT_TRUE(testdata::eventually([&] { return named("Tobrek Cut"); }));
  EXPECT_FALSE(named("127.0.0.1_/opening"));
  end_browser();
  EXPECT_FALSE(opened.get());
  host.reset();
  std::filesystem::remove_all(dir);
}

// The X server going away (the session ending under the program) stops the
// keeper, a thread named like every other of the program's; the program
// goes on, where Xlib's default would have ended it.
TEST(WindowTitle, KeeperStopsWhenTheDisplayGoes) {
  if (!find_program("Xvfb"))
    GTEST_SKIP() << "Xvfb is not installed";
  testdata::VirtualDisplay display;
  ASSERT_TRUE(display.start());
  testdata::DisplayEnvironment environment(display.name);
  auto keeper = WindowTitleKeeper::watch("Tobrek Cut");
  ASSERT_TRUE(keeper);
  keeper->follow(4242);
  EXPECT_TRUE(testdata::eventually([] { return testdata::thread_named("window-title"); }));
  display.server.kill();
  display.server.wait();
  EXPECT_TRUE(testdata::eventually([] { return !testdata::thread_named("window-title"); }));
  keeper->follow(4343);
  keeper.reset();
}

} // namespace
} // namespace tobrek::platform
