// The shell run as the program runs it, headless: setup on the main thread,
// commands only after it, inline work on the loop, the end of the run.
#include "platform/embedded_page.hpp"
#include "platform/shell.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/wait.hpp"

#include <atomic>
#include <thread>

namespace tobrek::platform {
namespace {

namespace fs = std::filesystem;

// The value setup puts into managed state and the handler later reads back for the page.
struct Greeting {
  std::string text;
};

ShellOptions options_for(const fs::path &dir) {
  ShellOptions o;
  o.site = embedded_page();
  // A "default" entry for the window labelled "main": core defaults, the theme permission and the
  // app's "hello" command, which is the only command listed.
  o.permissions = Permissions({{"default",
                                "",
                                {"main"},
                                {"core:default", set_theme_permission, allow_permission("hello")}}},
                              {"hello"});
  o.app_version = "0.8.1";
  // The browser profile lives under the test's folder, which SetUp and TearDown remove, so every
  // run starts with a fresh profile.
  o.main_browser.user_data_dir = dir / "profile";
  return o;
}

class ShellRun : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("tobrek-shell-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ShellRun, SetupRunsFirstThenCommandsThenTheLoopEndsWithItsCode) {
  Shell shell(options_for(dir_));
  std::atomic<bool> setup_returned{false};
  std::thread::id main_thread;
  std::string answer;
  std::thread driver;
  auto handler = [&](CommandCall call, Responder r) {
    EXPECT_TRUE(setup_returned.load()) << "a command ran before setup returned";
    // An inline command: answered on the main thread from managed state.
    shell.loop().post([&shell, r = std::make_shared<Responder>(std::move(r))] {
      auto greeting = shell.state().get<Greeting>();
      // A string answer must be JSON, so the greeting is sent quoted ("\"bonjour\""). With no
      // Greeting managed, the page receives null.
      r->succeed(greeting ? "\"" + (*greeting)->text + "\"" : "null");
    });
    (void)call;
  };
  auto setup = [&](Shell &s) -> std::expected<void, std::string> {
    main_thread = std::this_thread::get_id();
    s.state().manage(Greeting{"bonjour"});
    // The page calls at once; its call must wait for this step.
    EXPECT_TRUE(testdata::eventually([&] {
      auto sent = s.windows().evaluate(
          "main", "window.__TOBREK_INTERNALS__ && !window.__asked && (window.__asked = true, "
                  "window.__TOBREK_INTERNALS__.invoke('hello').then(v => window.__early = v)); "
                  "window.__asked === true");
      return sent && sent->as_bool() && *sent->as_bool();
    }));
    setup_returned = true;
    // The loop cannot serve the page until setup returns, so the page is driven from another
    // thread.
    driver = std::thread([&s, &answer] {
      // Calls made after setup reach the handler too; the page also reads
      // the version and sets its window's theme.
      const char *script = R"(window.__answer || (window.__TOBREK_INTERNALS__ &&
          !window.__started && (window.__started = true) && (async () => {
            const i = window.__TOBREK_INTERNALS__, dark = '(prefers-color-scheme: dark)';
            // The page's own start also sets the theme (to the system's),
            // and on a busy machine that call may land after ours: a theme
            // undone that way is set again.
            const settled = async (want, theme) => {
              for (let tries = 0; tries < 6; ++tries) {
                await i.setTheme(theme);
                const until = Date.now() + 10000;
                while (matchMedia(dark).matches !== want && Date.now() < until)
                  await new Promise(r => setTimeout(r, 20));
                if (matchMedia(dark).matches === want) return true;
              }
              return false;
            };
            const out = [await i.invoke('hello'), i.version];
            out.push('dark:' + await settled(true, 'dark'));
            await i.setTheme('blue').catch(e => out.push('err:' + e));
            out.push('light:' + await settled(false, 'light'));
            window.__answer = out.join('|');
          })().catch(e => window.__answer = 'failed: ' + JSON.stringify(e)), null))";
      // Early polls start the async run and return null. Once __answer is set, the script returns
      // it, and the poll ends on a non-empty string.
      testdata::eventually([&] {
        auto v = s.windows().evaluate("main", script);
        if (v && v->as_string())
          answer = *v->as_string();
        return !answer.empty();
      });
      // Ends the loop from the driver thread. run() then returns 5.
      s.exit(5);
    });
    return {};
  };
  EXPECT_EQ(shell.run(handler, setup), 5);
  driver.join();
  // The greeting, the version, a dark theme that took effect, the refusal of "blue" with its
  // message, and a light theme that took effect.
  EXPECT_EQ(answer,
            "bonjour|0.8.1|dark:true|err:the theme is \"light\", \"dark\" or null|light:true");
  // Setup ran on the thread that called run().
  EXPECT_EQ(main_thread, std::this_thread::get_id());
}

TEST_F(ShellRun, ASetupErrorEndsTheRun) {
  Shell shell(options_for(dir_));
  std::atomic<int> calls{0};
  // When setup fails, run() returns 1 without running the main loop, and the handler is never
  // called.
  const int code = shell.run([&](CommandCall, Responder) { ++calls; },
                             [](Shell &) -> std::expected<void, std::string> {
                               return std::unexpected(std::string("no data folder"));
                             });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(calls.load(), 0);
}

} // namespace
} // namespace tobrek::platform
