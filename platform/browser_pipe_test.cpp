// The protocol pipe against a stand-in browser that misbehaves on purpose:
// one that stops reading, one that dies and leaves a helper behind.
#include "platform/browser.hpp"
#include "platform/windows.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/wait.hpp"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <future>
#include <string>
#include <thread>

namespace tobrek::platform {
namespace {

namespace json = core::json;

std::string fake_browser_path() {
  return std::string(TOBREK_SOURCE_DIR) + "/platform/testdata/fake_browser.sh";
}

std::unique_ptr<Browser> fake_browser(const char *mode) {
  setenv("TOBREK_FAKE_BROWSER", mode, 1);
  BrowserOptions options;
  options.executable = fake_browser_path();
  auto b = Browser::launch(options);
  unsetenv("TOBREK_FAKE_BROWSER");
  EXPECT_TRUE(b.has_value()) << b.error();
  return b ? std::move(*b) : nullptr;
}

TEST(BrowserPipe, ACommandToABrowserThatStopsReadingEndsWithinItsWait) {
  auto browser = fake_browser("stall");
  ASSERT_TRUE(browser);
  // Far more than a pipe holds: the write itself must give up in time.
  json::Object params{{"source", std::string(4 << 20, 'x')}};
  auto call = std::async(std::launch::async, [&] {
    return browser->call("Page.addScriptToEvaluateOnNewDocument", params, {},
                         std::chrono::milliseconds(300));
  });
  const bool returned = call.wait_for(testdata::patience) == std::future_status::ready;
  if (!returned)
    ::kill(-browser->pid(), SIGKILL); // lets the blocked write fail
  ASSERT_TRUE(returned);
  auto r = call.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            (Error{ErrorKind::timed_out, "Page.addScriptToEvaluateOnNewDocument timed out"}));
}

TEST(BrowserPipe, ABrowserThatDiesLeavesNoZombieAndNoHelper) {
  auto browser = fake_browser("crash");
  ASSERT_TRUE(browser);
  const pid_t pid = browser->pid();
  std::promise<void> ended;
  browser->on_exit([&] { ended.set_value(); });
  auto r = browser->call("Browser.getVersion", json::Object{});
  EXPECT_FALSE(r.has_value());
  ASSERT_EQ(ended.get_future().wait_for(testdata::patience), std::future_status::ready);
  // The browser is reaped at once, not when its object goes; the helper it
  // left in its process group is ended with it.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(testdata::eventually([&] { return ::kill(-pid, 0) == -1 && errno == ESRCH; }));
}

TEST(BrowserPipe, AWindowWhoseBrowserDiesAsItOpensIsNotKeptOpen) {
  auto server = IpcServer::start(Site{}, Permissions{}, [](CommandCall, Responder) {});
  ASSERT_TRUE(server.has_value());
  WindowHost host(**server, BrowserOptions{}, fake_browser_path());
  // The end may come before or after the open has registered the window;
  // a few rounds meet both orders.
  for (int round = 0; round < 50; ++round) {
    const std::string label = "print-" + std::to_string(round);
    setenv("TOBREK_FAKE_BROWSER", "die-on-navigate", 1);
    (void)host.open_hidden(label, "index.html", std::nullopt);
    unsetenv("TOBREK_FAKE_BROWSER");
    // The window list follows the browser's end a moment later.
    testdata::eventually([&] { return !host.hidden_browser_pid() && !host.is_open(label); });
    ASSERT_FALSE(host.hidden_browser_pid().has_value());
    EXPECT_FALSE(host.is_open(label)) << label;
  }
}

} // namespace
} // namespace tobrek::platform
