// The main window as a person sees it: Chromium on a virtual X display
// (Xvfb), under a window manager where the test needs one (openbox), keys
// typed through the X test extension (xdotool), the window's properties
// read as the window manager holds them (wmctrl) and the whole screen
// saved as a picture (ImageMagick's import) beside the test.
#include "platform/dialogs.hpp"
#include "platform/embedded_page.hpp"
#include "platform/process.hpp"
#include "platform/windows.hpp"

#include "json/writer.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/display.hpp"
#include "platform/testdata/wait.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace tobrek::platform {
namespace {

namespace fs = std::filesystem;

std::string run(const std::vector<std::string> &argv) {
  auto r = run_capture(argv, testdata::patience);
  return r ? r->out : "";
}

// A window as the window manager lists it (wmctrl -lpG).
struct ManagedWindow {
  std::string id;
  pid_t pid = 0;
  int width = 0, height = 0;
  std::string title;
};

std::vector<ManagedWindow> managed_windows() {
  std::vector<ManagedWindow> out;
  std::istringstream lines(run({"wmctrl", "-lpG"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    ManagedWindow w;
    std::string desktop, host;
    int x = 0, y = 0;
    if (!(in >> w.id >> desktop >> w.pid >> x >> y >> w.width >> w.height >> host))
      continue;
    std::getline(in, w.title);
    w.title.erase(0, w.title.find_first_not_of(' '));
    out.push_back(w);
  }
  return out;
}

// The page's inner size, once it has started (its rail is there).
std::optional<std::pair<int, int>> inner_size(WindowHost &host) {
  auto v = host.evaluate(
      "main", "document.querySelector('nav') ? [innerWidth, innerHeight].join('x') : null");
  if (!v || !v->as_string())
    return std::nullopt;
  const std::string text = *v->as_string();
  const auto x = text.find('x');
  return std::pair{std::atoi(text.substr(0, x).c_str()), std::atoi(text.substr(x + 1).c_str())};
}

// The program's profile folder, a server and a window host as the program
// wires them for its main window.
struct MainWindow {
  std::unique_ptr<IpcServer> server;
  std::unique_ptr<WindowHost> host;

  explicit MainWindow(const fs::path &profile) {
    auto started =
        IpcServer::start(embedded_page(), Permissions({{"default", "", {"main"}, {}}}, {}),
                         [](CommandCall, Responder r) { r.succeed("null"); });
    if (!started)
      return;
    server = std::move(*started);
    host = std::make_unique<WindowHost>(
        *server, BrowserOptions{.user_data_dir = profile, .min_width = 1024, .min_height = 700});
  }
  ~MainWindow() {
    host.reset();
    server.reset();
  }
};

// The program's window, once the window manager lists it and its page runs.
std::optional<ManagedWindow> shown(WindowHost &host) {
  std::optional<ManagedWindow> found;
  testdata::eventually([&] {
    const auto pid = host.main_browser_pid();
    if (!pid || !inner_size(host))
      return false;
    for (const auto &w : managed_windows())
      if (w.pid == *pid)
        found = w;
    return found.has_value();
  });
  return found;
}

void save_screen(const std::string &name) {
  run({"import", "-window", "root", (fs::current_path() / (name + ".png")).string()});
}

// A virtual display with a window manager, pointed at for the test's
// length, and a folder for the test's profiles.
class ManagedAppWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display_.start());
    environment_.emplace(display_.name);
    ASSERT_TRUE(display_.manage());
    dir_ =
        fs::temp_directory_path() /
        ("tobrek-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  testdata::VirtualDisplay display_;
  std::optional<testdata::DisplayEnvironment> environment_;
  fs::path dir_;
};

TEST_F(ManagedAppWindow, IsAnApplicationWindowThatKeepsItsSizeAndShowsOnlyTheProgram) {
  const fs::path &dir = dir_;
  {
    MainWindow main(dir / "profile");
    ASSERT_TRUE(main.host);
    auto opened = main.host->open_main("index.html", {});
    ASSERT_TRUE(opened) << opened.error();
    auto window = shown(*main.host);
    ASSERT_TRUE(window);
    // One window, titled as the program, whose page takes all of it: no
    // tab strip, address bar, menu or bar of the browser above the page.
    EXPECT_EQ(window->title, "Tobrek Cut");
    EXPECT_EQ(managed_windows().size(), 1u);
    EXPECT_EQ(inner_size(*main.host), std::pair(1280, 800));
    EXPECT_EQ(std::pair(window->width, window->height), std::pair(1280, 800));
    save_screen("app-window");

    // Made smaller than 1024 x 700, it comes back to that; larger, it stays.
    struct Resize {
      int width, height;
      std::pair<int, int> kept;
    };
    for (const Resize &r : {Resize{800, 500, {1024, 700}}, Resize{1000, 760, {1024, 760}},
                            Resize{1400, 900, {1400, 900}}}) {
      run({"xdotool", "windowsize", window->id, std::to_string(r.width), std::to_string(r.height)});
      std::pair<int, int> size{0, 0};
      EXPECT_TRUE(testdata::eventually([&] {
        size = inner_size(*main.host).value_or(std::pair{0, 0});
        return size == r.kept;
      })) << r.width
          << "x" << r.height << " became " << size.first << "x" << size.second;
    }

    // No other page is shown in it, and no window opens beside it.
    auto foreign = IpcServer::start(embedded_page(), Permissions({}, {}),
                                    [](CommandCall, Responder r) { r.succeed("null"); });
    ASSERT_TRUE(foreign.has_value());
    const std::string elsewhere = (*foreign)->origin() + "/index.html";
    ASSERT_TRUE(main.host->evaluate("main", "window.__stays = 1; window.open('" + elsewhere +
                                                "'); location.href = '" + elsewhere + "'; 1"));
    // A page that left would lose the mark; give it a few seconds to try.
    const bool left = testdata::eventually(
        [&] {
          auto v = main.host->evaluate("main", "window.__stays === 1 ? location.origin : null");
          return !v || !v->as_string() || *v->as_string() != main.server->origin() ||
                 managed_windows().size() != 1;
        },
        std::chrono::seconds(3));
    EXPECT_FALSE(left);
    EXPECT_TRUE(testdata::eventually([] { return managed_windows().size() == 1; }));
  }
}

TEST_F(ManagedAppWindow, AKilledBrowserLeavesNoBubbleOrBarAtTheNextStart) {
  const fs::path &dir = dir_;
  {
    MainWindow first(dir / "profile");
    ASSERT_TRUE(first.host);
    std::atomic<bool> closed = false;
    ASSERT_TRUE(first.host->open_main("index.html", [&closed] { closed = true; }));
    ASSERT_TRUE(shown(*first.host));
    // A running browser marks its profile as crashed until it ends well; a
    // kill leaves the mark.
    const fs::path prefs = dir / "profile" / "Default" / "Preferences";
    EXPECT_TRUE(testdata::eventually([&] {
      std::ifstream in(prefs);
      const std::string stored((std::istreambuf_iterator<char>(in)), {});
      return stored.find("Crashed") != std::string::npos;
    }));
    const auto pid = first.host->main_browser_pid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(kill(*pid, SIGKILL), 0);
    // The window counts as closed, as the program would take it.
    ASSERT_TRUE(testdata::eventually([&] { return closed.load(); }));
  }
  {
    MainWindow second(dir / "profile");
    ASSERT_TRUE(second.host);
    ASSERT_TRUE(second.host->open_main("index.html", {}));
    auto window = shown(*second.host);
    ASSERT_TRUE(window);
    // Any bar would take height from the page; a bubble or a restore offer
    // would be a window of its own.
    EXPECT_EQ(inner_size(*second.host), std::pair(window->width, window->height));
    EXPECT_EQ(managed_windows().size(), 1u);
    const std::string all = run({"xdotool", "search", "--onlyvisible", "--pid",
                                 std::to_string(*second.host->main_browser_pid())});
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
    save_screen("app-window-after-kill");
  }
}

// The file dialog program built beside this test's program, shown on the
// display: titled in the program's language, it answers the file a person
// picks, asks before a save replaces a file, and a person's Escape cancels.
TEST_F(ManagedAppWindow, FileDialogsAnswerWhatThePersonPicks) {
  const fs::path helper =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "tobrek-file-dialog";
  ASSERT_TRUE(fs::exists(helper)) << helper;
  fs::create_directories(dir_);
  const fs::path existing = dir_ / "copie.sqlite";
  std::ofstream(existing) << "kept";
  DesktopDialogs dialogs(helper);

  // A key typed once the dialog program shows as many windows as given
  // (none: at once); TYPE types the existing file's path.
  struct Key {
    const char *name;
    std::size_t windows;
  };
  struct Case {
    const char *what, *language, *title;
    bool save;
    std::vector<Key> keys;
    std::optional<fs::path> answer;
  };
  const Case cases[] = {
      // Return takes the suggested name; the file is there, so the dialog
      // asks in a window of its own first, and Return there replaces it.
      {"ar-save-replace", "ar", "حفظ باسم", true, {{"Return", 1}, {"Return", 2}}, existing},
      {"fr-open", "fr", "Ouvrir", false, {{"ctrl+l", 1}, {"TYPE", 0}, {"Return", 0}}, existing},
      {"fr-save-cancelled", "fr", "Enregistrer sous", true, {{"Escape", 1}}, std::nullopt},
  };
  for (const auto &c : cases) {
    const std::vector<FileFilter> filters{{"Sauvegardes", {"sqlite"}}};
    auto answer = std::async(std::launch::async, [&]() {
      if (c.save)
        return dialogs.save_file(c.language, existing.string(), filters);
      return dialogs.open_file(c.language, filters);
    });
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      const Key &key = c.keys[k];
      if (key.windows > 0) {
        std::string found;
        int checks = 0;
        ASSERT_TRUE(testdata::eventually([&] {
          // The key before, dropped as the last one can be, again now and then.
          if (k > 0 && ++checks % 50 == 0)
            run({"xdotool", "key", "--clearmodifiers", c.keys[k - 1].name});
          found = run({"xdotool", "search", "--onlyvisible", "--classname", "tobrek-file-dialog"});
          return std::count(found.begin(), found.end(), '\n') == static_cast<long>(key.windows);
        })) << c.what
            << ": " << found;
        if (k == 0) {
          const std::string id = found.substr(0, found.find('\n'));
          EXPECT_EQ(run({"xdotool", "getwindowname", id}), std::string(c.title) + "\n") << c.what;
        }
        save_screen("file-dialog-" + std::string(c.what) + "-" + std::to_string(k));
      }
      if (std::string_view(key.name) == "TYPE")
        run({"xdotool", "type", "--delay", "20", existing.string()});
      else
        run({"xdotool", "key", "--clearmodifiers", key.name});
    }
    // A Return typed while the chooser still reads the folder of a typed
    // path is dropped: the last key again until the dialog has answered.
    for (int i = 0;
         i < 120 && answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready; ++i)
      run({"xdotool", "key", "--clearmodifiers", c.keys.back().name});
    auto chosen = answer.get();
    ASSERT_TRUE(chosen.has_value()) << c.what << ": " << chosen.error().text;
    EXPECT_EQ(*chosen, c.answer) << c.what;
  }
  // The program writes the file; the dialog only named it.
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST(AppWindow, ScreenKeysReachThePageTheBrowsersNewWindowKeyToo) {
  testdata::VirtualDisplay display;
  ASSERT_TRUE(display.start());
  testdata::DisplayEnvironment environment(display.name);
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
    // Every key that reaches the page, and every time the page loses the
    // keyboard, recorded once the page has started.
    const char *recorder =
        "if (!window.__keysSeen && document.querySelector('nav')) { window.__keysSeen = []; "
        "addEventListener('keydown', (e) => { window.__keysSeen.push(e.code); "
        "if (e.code === 'KeyN' && e.ctrlKey) window.__ctrlN = (window.__ctrlN || 0) + 1; }, "
        "true); addEventListener('blur', () => window.__keysSeen.push('blur')); } 1";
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
    // The shield may have gone already: the program's opening page hands
    // over to the app's page, which can happen between two of the calls.
    ASSERT_TRUE(host.evaluate("main", "document.getElementById('shield')?.remove(); 1"));
    // The keyboard follows the click a moment later on a busy display:
    // type a key that means nothing to the page until one arrives.
    ASSERT_TRUE(testdata::eventually([&] {
      run({"xdotool", "key", "--clearmodifiers", "shift"});
      auto v = host.evaluate("main", "window.__keysSeen.includes('ShiftLeft') ? 1 : null");
      return v && v->as_number();
    }));

    auto seen = [&](const std::string &code) {
      return testdata::eventually([&] {
        auto v = host.evaluate("main", "window.__keysSeen.includes('" + code + "') ? 1 : null");
        return v && v->as_number();
      });
    };
    struct Case {
      const char *keys; // as xdotool names them
      const char *code; // KeyboardEvent.code the page should see
    };
    // Ctrl+N last: the page gets it, and Chromium opens a browser window
    // with it too, which the program closes.
    const Case cases[] = {
        {"ctrl+1", "Digit1"}, {"ctrl+2", "Digit2"}, {"ctrl+3", "Digit3"}, {"ctrl+4", "Digit4"},
        {"ctrl+5", "Digit5"}, {"ctrl+6", "Digit6"}, {"ctrl+7", "Digit7"}, {"F6", "F6"},
        {"ctrl+z", "KeyZ"},   {"ctrl+y", "KeyY"},   {"Delete", "Delete"}, {"Escape", "Escape"},
        {"ctrl+n", "KeyN"},
    };
    for (const auto &c : cases) {
      ASSERT_TRUE(host.evaluate("main", "window.__keysSeen.length = 0; 1"));
      run({"xdotool", "key", "--clearmodifiers", c.keys});
      EXPECT_TRUE(seen(c.code)) << c.keys;
    }
    // The browser window Ctrl+N opened took the keyboard, and is closed
    // again: the program's window is the browser's only one.
    EXPECT_TRUE(seen("blur"));
    const std::string pid = std::to_string(*host.main_browser_pid());
    std::string windows;
    EXPECT_TRUE(testdata::eventually([&] {
      windows = run({"xdotool", "search", "--onlyvisible", "--pid", pid});
      return std::count(windows.begin(), windows.end(), '\n') == 1;
    })) << windows;
    // The page has the keyboard back: a key typed now reaches it, after
    // every key typed before it, so Ctrl+N has arrived as often as it
    // will. It came once, with Ctrl held.
    run({"xdotool", "key", "--clearmodifiers", "shift"});
    EXPECT_TRUE(seen("ShiftLeft"));
    auto ctrl_n = host.evaluate("main", "window.__ctrlN || 0");
    ASSERT_TRUE(ctrl_n.has_value());
    EXPECT_EQ(core::json::write_compact(*ctrl_n), "1");
    EXPECT_TRUE(host.is_open("main"));
    EXPECT_FALSE(run({"xdotool", "search", "--onlyvisible", "--name", "Tobrek Cut"}).empty());
  }
  fs::remove_all(dir);
}

} // namespace
} // namespace tobrek::platform
