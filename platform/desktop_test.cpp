/*
 * Checks the desktop layer through its computed parts and through a few real child processes.
 * Folders are derived from an injected environment and xdg answer. Commands and dialog argument
 * vectors are compared element by element, and version and os-release texts are parsed from
 * literals. run_capture, restart_process and the dialog programs are exercised with small shell
 * scripts. The test that changes environment variables puts back those that had values, and the
 * tests that write files use a temporary folder named by the process id and remove it at the end.
 */
#include "platform/desktop.hpp"
#include "platform/dialogs.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace tobrek::platform {
namespace {

// The map is captured by value, so the lookup outlives the caller's temporary. A missing name
// gives nullopt, while a name mapped to an empty string counts as set, which lets cases tell unset
// from empty.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const std::string &name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end())
      return std::nullopt;
    return it->second;
  };
}

TEST(Folders, DataFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected; // empty: an error
  };
  // An empty or relative XDG_DATA_HOME is passed over for HOME. Without an absolute HOME there is
  // no further fallback, so the last two cases are errors.
  const std::vector<Case> cases = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/com.tobrek.cut"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.tobrek.cut"},
      {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/com.tobrek.cut"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.tobrek.cut"},
      {{}, ""},
      {{{"HOME", "relative"}}, ""},
  };
  for (const auto &c : cases) {
    auto dir = default_data_folder(env_of(c.env));
    if (c.expected.empty()) {
      EXPECT_FALSE(dir.has_value());
    } else {
      ASSERT_TRUE(dir.has_value());
      EXPECT_EQ(dir->string(), c.expected);
    }
  }
}

TEST(Folders, DocumentsFolderPrefersTheUsersSetting) {
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
  // The xdg answers keep the newline the program prints, so it must be stripped before the home
  // comparison. "/home/u/" with its slash still counts as home. Every result gains a "Tobrek Cut"
  // subfolder.
  const std::vector<Case> cases = {
      {"/home/u/Dokumente\n", "/home/u/Dokumente/Tobrek Cut"},
      {"/home/u\n", "/home/u/Documents/Tobrek Cut"}, // unset: xdg answers the home folder
      {"/home/u/\n", "/home/u/Documents/Tobrek Cut"},
      {"relative\n", "/home/u/Documents/Tobrek Cut"},
      {std::nullopt, "/home/u/Documents/Tobrek Cut"},
  };
  for (const auto &c : cases) {
    // The lambda returns the case's answer, so no program is run.
    auto dir = documents_folder(env_of({{"HOME", "/home/u"}}), [&] { return c.xdg; });
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->string(), c.expected);
  }
}

TEST(Desktop, CommandsCarryPathsAsSingleArguments) {
  // The name holds a quote, a command substitution, an ampersand, double quotes and a non-ASCII
  // letter. Each command must carry it as one untouched element, not quoted for a shell.
  const std::filesystem::path file = "/data/exports/it's $(rm -rf) & \"q\" ü.pdf";
  EXPECT_EQ(open_command(file), (std::vector<std::string>{"xdg-open", file.string()}));
  // The fallback opens the parent folder, with the file name dropped.
  EXPECT_EQ(reveal_fallback_command(file), (std::vector<std::string>{"xdg-open", "/data/exports"}));
  const auto reveal = reveal_command(file);
  // The URI list is the tenth of eleven elements. The letter's two UTF-8 bytes become %C3%BC and
  // the apostrophe %27, so the brackets' single quotes are the only ones left.
  ASSERT_EQ(reveal.size(), 11u);
  EXPECT_EQ(reveal[9],
            "['file:///data/exports/it%27s%20%24%28rm%20-rf%29%20%26%20%22q%22%20%C3%BC.pdf']");
}

TEST(Versions, BrowserAndSystemNames) {
  struct Case {
    const char *in, *out;
  };
  // Output that does not follow the shown form, and empty output, both give "unknown".
  const Case browsers[] = {
      {"Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)\n", "156.0.8078.149"},
      {"Chromium 156.0.8078.149\n", "156.0.8078.149"},
      {"Google Chrome for Testing 12\n", "unknown"},
      {"", "unknown"},
  };
  for (const auto &c : browsers)
    EXPECT_EQ(parse_browser_version(c.in), c.out) << c.in;
  // PRETTY_NAME may be double-quoted, single-quoted or bare, may hold escaped quotes and needs no
  // final newline. Other keys are skipped, and an empty value or a missing key gives "unknown".
  const Case systems[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=Plain\n", "Plain"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"", "Say \"hi\""},
      {"PRETTY_NAME=\"\"\n", "unknown"},
      {"NAME=x\n", "unknown"},
  };
  for (const auto &c : systems)
    EXPECT_EQ(parse_os_release(c.in), c.out) << c.in;
  // A file that cannot be read and a program that cannot start give "unknown", not an error.
  EXPECT_EQ(os_name("/no/such/os-release"), "unknown");
  EXPECT_EQ(browser_version("/no/such/browser"), "unknown");
}

TEST(Process, CapturesOutputAndBoundsTheWait) {
  // A non-zero exit is still a value, with its code beside the output. The output is kept byte for
  // byte, with no newline added.
  auto ok = run_capture({"sh", "-c", "printf 'a\\nb'; exit 3"}, std::chrono::seconds(20));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->out, "a\nb");
  EXPECT_EQ(ok->exit_code, 3);
  // Arguments reach the program as they are, with no shell in between.
  auto literal = run_capture({"printf", "%s", "$(echo hi); `x`"}, std::chrono::seconds(20));
  ASSERT_TRUE(literal.has_value());
  EXPECT_EQ(literal->out, "$(echo hi); `x`");
  // A 200 millisecond deadline against a 30 second sleep must end in the timed_out kind.
  auto slow = run_capture({"sleep", "30"}, std::chrono::milliseconds(200));
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().kind, ErrorKind::timed_out);
  // Closing its output early does not take a program out of the deadline.
  auto quiet = run_capture({"sh", "-c", "exec >&-; sleep 600"}, std::chrono::milliseconds(200));
  ASSERT_FALSE(quiet.has_value());
  // The whole Error is compared, so the text names the program and os_code stays 0.
  EXPECT_EQ(quiet.error(), (Error{ErrorKind::timed_out, "sh did not finish in time"}));
  // Errors come as kinds the shell can map without reading their text.
  auto missing = run_capture({"/no/such/program"}, std::chrono::seconds(5));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::not_found);
  // An empty argument vector is refused before anything is started.
  auto nothing = run_capture({}, std::chrono::seconds(5));
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error().kind, ErrorKind::refused);
  EXPECT_TRUE(find_program("sh").has_value());
  EXPECT_FALSE(find_program("no-such-program-here").has_value());
}

TEST(Restart, ExecutesThisProgramAgainWithTheGivenArguments) {
  // The exec runs in a forked child, so it replaces the child and not the test process, and the
  // parent only waits for its status.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The test program again, asked to run no test: it ends with 0.
    restart_process({"tobrek_platform_tests", "--gtest_filter=-*"});
    _exit(42); // reached only when the exec failed
  }
  int status = 0;
  // Exit status 0 shows the exec ran. A failed one would have returned and ended the child with
  // 42.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(process_arguments().empty());
}

// The dialog programs speak the program's language under a locale gettext
// translates in, name their buttons and title in it, lay out from the right
// in Arabic, and are told when there is no session bus to start.
TEST(Dialogs, DesktopArgumentsAndScriptedAnswers) {
  // With a translating locale and a session bus, only LANGUAGE is set before the helper.
  const DialogEnvironment desktop{"fr", true, true};
  const std::filesystem::path helper = "/opt/t/tobrek-file-dialog";
  // The suggested name stays one element despite its space. Each filter becomes one --filter
  // followed by an --extension for each of its extensions, in the given order.
  EXPECT_EQ(
      DesktopDialogs::save_args(desktop, helper, "a b.sqlite",
                                {{"Backups", {"sqlite"}}, {"Tables", {"xlsx", "csv"}}}),
      (std::vector<std::string>{"env", "LANGUAGE=fr", helper, "--save", "--title=Enregistrer sous",
                                "--accept=Enregistrer", "--cancel=Annuler", "--filename=a b.sqlite",
                                "--filter=Backups", "--extension=sqlite", "--filter=Tables",
                                "--extension=xlsx", "--extension=csv"}));
  // Each case turns off one thing. Arabic appends --rtl, a locale with no translations adds
  // LC_ALL=C.UTF-8, and a missing bus adds the bus and settings variables before the helper.
  const struct {
    DialogEnvironment env;
    std::vector<std::string> args;
  } opens[] = {
      {{"ar", true, true},
       {"env", "LANGUAGE=ar", helper, "--open", "--title=فتح", "--accept=فتح", "--cancel=إلغاء",
        "--rtl"}},
      {{"en", false, true},
       {"env", "LANGUAGE=en", "LC_ALL=C.UTF-8", helper, "--open", "--title=Open", "--accept=Open",
        "--cancel=Cancel"}},
      {{"fr", true, false},
       {"env", "LANGUAGE=fr", "DBUS_SESSION_BUS_ADDRESS=disabled:", "GSETTINGS_BACKEND=memory",
        helper, "--open", "--title=Ouvrir", "--accept=Ouvrir", "--cancel=Annuler"}},
  };
  for (const auto &c : opens)
    EXPECT_EQ(DesktopDialogs::open_args(c.env, helper, {}), c.args) << c.env.language;
  // Message boxes run zenity rather than the helper, with the OK label supplied and the markup
  // kept as text.
  EXPECT_EQ(DesktopDialogs::message_args({"ar", true, true}, "T", "<b>x</b>", MessageKind::error),
            (std::vector<std::string>{"env", "LANGUAGE=ar", "zenity", "--error", "--no-markup",
                                      "--ok-label=موافق", "--title=T", "--text=<b>x</b>"}));

  // One answer is queued, so the first dialog takes it. The second finds the queue empty and
  // reports a cancel: a value holding an empty optional, not an error.
  ScriptedDialogs dialogs;
  dialogs.queue_file("/tmp/prices.xlsx");
  auto first = dialogs.open_file("ar", {});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, std::filesystem::path("/tmp/prices.xlsx"));
  auto second = dialogs.save_file("fr", "r.zip", {}); // nothing queued: cancelled
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  // Every call is recorded in order with its language, and for saves with the suggested name,
  // whether or not it was answered.
  EXPECT_EQ(dialogs.asked(), (std::vector<std::string>{"open: ar", "save: fr [r.zip]"}));
}

// What the file dialog program answers becomes the chosen path, a cancel or
// a failure; the path is taken as written, only its one newline removed.
TEST(Dialogs, FileDialogAnswers) {
  // The process id in the name keeps concurrent test runs from sharing the script.
  const auto dir =
      std::filesystem::temp_directory_path() / ("tobrek-dialog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    const char *what, *script;
    std::optional<std::optional<std::filesystem::path>> answer; // nothing: a failure
  } cases[] = {
      {"chosen", "printf '/d/a b.sqlite \\n'", std::filesystem::path("/d/a b.sqlite ")},
      {"cancelled", "exit 1", std::optional<std::filesystem::path>()},
      {"nothing written", "exit 0", std::optional<std::filesystem::path>()},
      {"no display", "exit 3", std::nullopt},
      {"killed", "kill -9 $$", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto program = dir / "dialog";
    // The script is replaced for each case and made executable by its owner, since the dialog
    // program is run directly by path.
    std::filesystem::remove(program);
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    DesktopDialogs dialogs(program);
    // Open and save must give the same outcome; they differ only in their arguments.
    for (auto r : {dialogs.open_file("fr", {}), dialogs.save_file("ar", "x.zip", {})}) {
      ASSERT_EQ(r.has_value(), c.answer.has_value()) << c.what;
      if (c.answer) {
        EXPECT_EQ(*r, *c.answer) << c.what;
      }
    }
  }
  // A dialog program that does not exist is an error, not a cancel.
  DesktopDialogs missing(dir / "none");
  EXPECT_FALSE(missing.open_file("en", {}).has_value());
  std::filesystem::remove_all(dir);
}

// The locale and bus the dialog programs are given depend on this process's
// own.
TEST(Dialogs, DialogEnvironmentOfThisProcess) {
  // Each variable that decides the environment is saved and unset, so every case starts from none
  // of them.
  const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "DBUS_SESSION_BUS_ADDRESS",
                         "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  for (const char *name : names) {
    const char *v = std::getenv(name);
    kept.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name);
  }
  const auto runtime =
      std::filesystem::temp_directory_path() / ("tobrek-runtime-" + std::to_string(::getpid()));
  std::filesystem::create_directories(runtime);
  // here() only checks that a bus entry exists under the runtime folder, so an ordinary file is
  // enough.
  std::ofstream(runtime / "bus").put('\n');
  const std::string runtime_text = runtime.string();
  // LC_ALL wins over LANG, and C and POSIX never translate. A bus is found from its address, or
  // from an existing bus file under XDG_RUNTIME_DIR.
  const struct {
    const char *what;
    std::vector<std::pair<const char *, const char *>> set;
    bool translating_locale, session_bus;
  } cases[] = {
      {"nothing set", {}, false, false},
      {"C", {{"LANG", "C"}}, false, false},
      {"C.UTF-8", {{"LANG", "C.UTF-8"}}, true, false},
      {"a locale not installed", {{"LANG", "xx_YY.UTF-8"}}, false, false},
      {"LC_ALL over LANG", {{"LANG", "C.UTF-8"}, {"LC_ALL", "POSIX"}}, false, false},
      {"a bus address", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}}, false, true},
      {"a runtime folder without a bus", {{"XDG_RUNTIME_DIR", "/nonexistent"}}, false, false},
      {"a runtime folder with its bus", {{"XDG_RUNTIME_DIR", runtime_text.c_str()}}, false, true},
  };
  for (const auto &c : cases) {
    for (const auto &[name, value] : c.set)
      ::setenv(name, value, 1);
    const auto env = DialogEnvironment::here("ar");
    EXPECT_EQ(env.language, "ar");
    EXPECT_EQ(env.translating_locale, c.translating_locale) << c.what;
    EXPECT_EQ(env.session_bus, c.session_bus) << c.what;
    // Each case unsets what it set, so nothing leaks into the next case.
    for (const auto &[name, value] : c.set)
      ::unsetenv(name);
  }
  // Only variables that had a value are restored; the others stay unset.
  for (const auto &[name, value] : kept)
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
  std::filesystem::remove_all(runtime);
}

} // namespace
} // namespace tobrek::platform
