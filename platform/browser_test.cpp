// Real-part tests: Chromium (headless here, as in CI) loading the embedded
// page from the loopback server, commands called through the injected
// internals object, and PDFs checked with poppler's tools.
#include "platform/embedded_page.hpp"
#include "platform/printing.hpp"
#include "platform/process.hpp"

#include "json/reader.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/wait.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <thread>

namespace tobrek::platform {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

fs::path fresh_folder(const std::string &name) {
  auto dir = fs::temp_directory_path() / ("tobrek-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Standard error sent to a file from construction until take(), which
// gives what was written meanwhile.
class StderrCapture {
public:
  explicit StderrCapture(fs::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string take() {
    restore();
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

private:
  void restore() {
    if (saved_ < 0)
      return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

// The shell as the program wires it: server, windows, ready signal, printer.
class ShellParts : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Permissions permissions(
        {{"default", "", {"main"}, {"core:default", allow_permission("test_echo")}},
         {"print", "", {"print-*"}, {allow_permission("print_ready")}}},
        {"test_echo", "print_ready", "kv_set"});
    auto server = IpcServer::start(embedded_page(), std::move(permissions),
                                   [this](CommandCall call, Responder r) { handle(call, r); });
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);
    windows_ =
        std::make_unique<WindowHost>(*server_, BrowserOptions{.user_data_dir = dir_ / "profile"});
  }

  void TearDown() override {
    printer_.reset();
    windows_.reset();
    server_.reset();
    fs::remove_all(dir_);
  }

  void handle(const CommandCall &call, Responder &r) {
    if (call.command == "test_echo")
      return r.succeed(call.args);
    if (call.command == "print_ready") {
      std::optional<std::string> error;
      if (auto args = json::parse_json(call.args); args)
        if (const auto *e = args->find("error"); e && e->as_string())
          error = *e->as_string();
      ready_.signal(call.window, error);
      return r.succeed("null");
    }
    r.fail("\"unexpected\"");
  }

  Printer &printer(PrintTimeouts timeouts = {}) {
    printer_ = std::make_unique<Printer>(*windows_, ready_, timeouts);
    return *printer_;
  }

  // Polls a script in the window until it yields a string.
  std::string wait_for_text(const std::string &label, const std::string &script) {
    std::string text = "<nothing>";
    testdata::eventually([&] {
      auto v = windows_->evaluate(label, script);
      if (v && v->as_string())
        text = *v->as_string();
      return v && v->as_string();
    });
    return text;
  }

  fs::path dir_;
  std::unique_ptr<IpcServer> server_;
  std::unique_ptr<WindowHost> windows_;
  ReadySignal ready_;
  std::unique_ptr<Printer> printer_;
};

TEST_F(ShellParts, AWindowLoadsThePageAndCallsCommandsThroughItsInternals) {
  std::promise<void> closed;
  auto opened = windows_->open_main("index.html", [&] { closed.set_value(); });
  ASSERT_TRUE(opened) << opened.error();
  // The bundle ran under the policy that pins it by hash: the home screen's
  // frame shows, in French until the preferences say otherwise.
  EXPECT_EQ(
      wait_for_text(
          "main", "document.querySelector('h1') ? document.querySelector('h1').textContent : null"),
      "Accueil");
  EXPECT_EQ(wait_for_text("main", "document.querySelector('.rail-name').textContent"),
            "Tobrek Cut");

  const std::string call = R"(
    window.__out = {};
    const i = window.__TOBREK_INTERNALS__;
    const keep = (name, p) => p.then(v => window.__out[name] = 'ok:' + JSON.stringify(v),
                                     e => window.__out[name] = 'err:' + JSON.stringify(e));
    keep('echo', i.invoke('test_echo', {a: [1, "x"]}));
    keep('ready', i.invoke('print_ready'));
    keep('unknown', i.invoke('no_such_command', {}));
    keep('granted_to_none', i.invoke('kv_set', {}));
    'sent')";
  ASSERT_TRUE(windows_->evaluate("main", call));
  struct Case {
    const char *name, *answer;
  };
  const Case cases[] = {
      {"echo", R"(ok:{"a":[1,"x"]})"},
      {"ready", R"(err:"Command print_ready not allowed by ACL")"},
      {"unknown", R"(err:"Command no_such_command not found")"},
      {"granted_to_none", R"(err:"Command kv_set not allowed by ACL")"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(wait_for_text("main", std::string("window.__out['") + c.name + "'] || null"),
              c.answer)
        << c.name;

  // The token is in no URL, no page text and no property of the object.
  EXPECT_EQ(wait_for_text("main", "JSON.stringify([location.href.includes('ipc'), "
                                  "Object.keys(window.__TOBREK_INTERNALS__), "
                                  "document.documentElement.outerHTML.length > 0])"),
            R"([false,["label","version","invoke","listen","setTheme"],true])");
  // An inline script added to the page does not run.
  EXPECT_EQ(wait_for_text("main", R"((() => { const s = document.createElement('script');
      s.textContent = 'window.__inline = 1'; document.body.appendChild(s);
      return String(window.__inline === undefined); })())"),
            "true");

  // Program events reach a listening page.
  ASSERT_TRUE(windows_->evaluate("main",
                                 "window.__events = []; window.__TOBREK_INTERNALS__"
                                 ".listen('backup-auto', p => window.__events.push(p)); 1"));
  std::string seen;
  for (int i = 0; i < 100 && seen != R"([{"error":null}])"; ++i) {
    server_->emit("backup-auto", R"({"error":null})");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = wait_for_text("main", "JSON.stringify(window.__events.slice(0, 1))");
  }
  EXPECT_EQ(seen, R"([{"error":null}])");

  windows_->close("main");
  EXPECT_EQ(closed.get_future().wait_for(testdata::patience), std::future_status::ready);
}

// Whether pdfinfo's "Page size: 595.92 x 841.92 pts (A4)" is A4 (595.28 x
// 841.89 pt) to within a point; the browser rounds the paper to its own
// units.
int page_count(const std::string &pdfinfo) {
  const auto at = pdfinfo.find("Pages:");
  int pages = 0;
  if (at == std::string::npos || std::sscanf(pdfinfo.c_str() + at, "Pages: %d", &pages) != 1)
    return 0;
  return pages;
}

bool is_a4(const std::string &pdfinfo) {
  const auto at = pdfinfo.find("Page size:");
  if (at == std::string::npos)
    return false;
  double w = 0, h = 0;
  if (std::sscanf(pdfinfo.c_str() + at, "Page size: %lf x %lf", &w, &h) != 2)
    return false;
  return std::abs(w - 595.28) < 1 && std::abs(h - 841.89) < 1;
}

std::string run_output(const std::vector<std::string> &argv) {
  auto r = run_capture(argv, std::chrono::seconds(60));
  return r ? r->out : "<" + r.error().text + ">";
}

TEST_F(ShellParts, PrintWindowsTurnTheSamplePageIntoA4Pdfs) {
  auto &p = printer({.ready = testdata::patience, .pdf = testdata::patience});
  // Two jobs at once: both files, one after the other, in their own windows.
  auto first = std::async(std::launch::async, [&] {
    return p.print("index.html#/print", dir_ / "out/a.pdf", std::nullopt);
  });
  auto second = std::async(std::launch::async, [&] {
    return p.print("index.html#/print", dir_ / "b.pdf", std::nullopt);
  });
  testdata::Finally end_jobs([&] { p.close(); });
  for (auto *job : {&first, &second}) {
    auto r = job->get();
    ASSERT_TRUE(r.has_value()) << r.error().text;
  }
  for (const char *name : {"out/a.pdf", "b.pdf"}) {
    const std::string file = (dir_ / name).string();
    const std::string info = run_output({"pdfinfo", file});
    EXPECT_EQ(page_count(info), 2) << info;
    EXPECT_TRUE(is_a4(info)) << info;
    // The sample sheet in French, then in Arabic, one page each.
    const std::string first = run_output({"pdftotext", "-f", "1", "-l", "1", file, "-"});
    const std::string second = run_output({"pdftotext", "-f", "2", "-l", "2", file, "-"});
    EXPECT_NE(first.find("Fiche de débit"), std::string::npos) << first;
    EXPECT_NE(first.find("Page 1 / 2"), std::string::npos) << first;
    EXPECT_EQ(second.find("Fiche de débit"), std::string::npos) << second;
    EXPECT_NE(second.find("AL-7010"), std::string::npos) << second;
  }
  EXPECT_FALSE(windows_->is_open("print-0"));
  EXPECT_FALSE(windows_->is_open("print-1"));

  // The page reports a failure through its start script: the job fails with
  // exactly that reason, which standard error carries too, and the window
  // is closed.
  StderrCapture stderr_text(dir_ / "stderr.txt");
  auto failed = p.print("index.html#/print", dir_ / "c.pdf",
                        "window.__TOBREK_INTERNALS__.invoke('print_ready', "
                        "{error: 'pack missing or malformed'});");
  const std::string logged = stderr_text.take();
  EXPECT_NE(logged.find("print of index.html#/print failed: pack missing or malformed\n"),
            std::string::npos)
      << logged;
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, PrintFailure::Kind::print_failed);
  EXPECT_EQ(failed.error().text, "pack missing or malformed");
  EXPECT_FALSE(windows_->is_open("print-2"));
  // The print window may call nothing but print_ready.
  auto probe =
      p.print("index.html#/print", dir_ / "d.pdf",
              "window.__TOBREK_INTERNALS__.invoke('kv_set', {}).then("
              "() => window.__TOBREK_INTERNALS__.invoke('print_ready', {error: 'kv_set passed'}),"
              "e => { if (e !== 'Command kv_set not allowed by ACL') "
              "window.__TOBREK_INTERNALS__.invoke('print_ready', {error: String(e)}); });");
  EXPECT_TRUE(probe.has_value()) << probe.error().text;
}

// Kills the page processes of the browser whose process group is `group`;
// how many it found.
int kill_renderers(pid_t group) {
  int killed = 0;
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = std::stoi(name);
    if (::getpgid(pid) != group)
      continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.find("--type=renderer") != std::string::npos && ::kill(pid, SIGKILL) == 0)
      ++killed;
  }
  return killed;
}

TEST_F(ShellParts, APageThatNeverSignalsOrABrowserThatDiesFailsTheJob) {
  // The home page never signals ready.
  auto &quiet = printer({.ready = std::chrono::seconds(2), .pdf = std::chrono::seconds(120)});
  auto late = quiet.print("index.html", dir_ / "never.pdf", std::nullopt);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().text, "the print page did not become ready in time");
  EXPECT_FALSE(windows_->is_open("print-0"));

  // With a wait far longer than the test, a killed browser still ends the
  // job at once, with its own reason.
  auto &p = printer({.ready = std::chrono::minutes(10), .pdf = std::chrono::minutes(10)});
  auto job = std::async(std::launch::async,
                        [&] { return p.print("index.html", dir_ / "killed.pdf", std::nullopt); });
  testdata::Finally end_job([&] { p.close(); });
  std::optional<pid_t> pid;
  testdata::eventually([&] {
    pid = windows_->hidden_browser_pid();
    return pid && windows_->is_open("print-0");
  });
  ASSERT_TRUE(pid.has_value());
  ::kill(-*pid, SIGKILL);
  ASSERT_EQ(job.wait_for(testdata::patience), std::future_status::ready);
  auto killed = job.get();
  ASSERT_FALSE(killed.has_value());
  EXPECT_EQ(killed.error().text, "the browser ended");

  // The next job starts a new browser and prints.
  auto again = p.print("index.html#/print", dir_ / "again.pdf", std::nullopt);
  EXPECT_TRUE(again.has_value()) << again.error().text;
  EXPECT_TRUE(fs::exists(dir_ / "again.pdf"));

  // A print window whose page dies ends its job at once as well, with its
  // own reason, and the window is let go. (Killing every page process of
  // the browser may take its spare one too, which the next window can hang
  // on: no job follows here.)
  const auto hidden = windows_->hidden_browser_pid();
  ASSERT_TRUE(hidden.has_value());
  auto dying = std::async(std::launch::async,
                          [&] { return p.print("index.html", dir_ / "dead.pdf", std::nullopt); });
  ASSERT_TRUE(testdata::eventually([&] { return windows_->is_open("print-2"); }));
  ASSERT_TRUE(testdata::eventually([&] { return kill_renderers(*hidden) > 0; }));
  ASSERT_EQ(dying.wait_for(testdata::patience), std::future_status::ready);
  auto dead = dying.get();
  ASSERT_FALSE(dead.has_value());
  EXPECT_EQ(dead.error().text, "the print window failed");
  EXPECT_FALSE(windows_->is_open("print-2"));
  EXPECT_EQ(windows_->hidden_browser_pid(), hidden);
}

TEST_F(ShellParts, APrinterEndedMidJobEndsItsJobsAndClosesTheWindow) {
  auto &p = printer({.ready = std::chrono::minutes(10), .pdf = std::chrono::minutes(10)});
  // The home page never signals ready; a second job waits its turn.
  using Job = std::future<std::expected<void, PrintFailure>>;
  Job running, queued;
  // However the test leaves, the jobs end before their futures are waited.
  testdata::Finally end_jobs([&] { p.close(); });
  running = std::async(std::launch::async,
                       [&] { return p.print("index.html", dir_ / "a.pdf", std::nullopt); });
  ASSERT_TRUE(testdata::eventually([&] { return windows_->is_open("print-0"); }));
  queued = std::async(std::launch::async,
                      [&] { return p.print("index.html", dir_ / "b.pdf", std::nullopt); });
  // As the program does when it ends: printing is closed first, while
  // commands that hold the printer may still call it.
  p.close();
  for (auto *job : {&running, &queued}) {
    ASSERT_EQ(job->wait_for(testdata::patience), std::future_status::ready);
    auto r = job->get();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "the program is ending");
  }
  EXPECT_FALSE(windows_->is_open("print-0"));
  EXPECT_FALSE(windows_->is_open("print-1"));
  auto late = p.print("index.html#/print", dir_ / "c.pdf", std::nullopt);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().text, "the program is ending");
  EXPECT_FALSE(windows_->is_open("print-2"));
  printer_.reset();
}

} // namespace
} // namespace tobrek::platform
