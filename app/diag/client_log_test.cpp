/*
 * Tests for client_log_entry and ClientLog, run against a fixed local clock and a steady clock
 * that each test moves by hand, so the rate window passes without any waiting. Each test builds a
 * fresh Log in its own temporary folder. The logs folder is not made beforehand, so the first
 * accepted write has to create it. The cases cover line breaks in source or text that try to pass
 * for entries, the text size limit, the allowance of twenty lines a minute, failed writes leaving
 * that allowance untouched, and rotation through app.log.1 and app.log.2.
 */
#include "diag/client_log.hpp"

#include "store/temp_dir.hpp"
#include "testdata/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace tobrek::app::diag {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2025-03-01 08:15:30 local time (UTC).
const store::FixedClock clock_at{
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 8h + 15min + 30s, 0};

using tobrek::app::testdata::file_bytes;

// A log whose rate limit reads a clock the test moves.
struct Log {
  store::TempDir dir;
  std::chrono::steady_clock::time_point now{};
  // The lambda captures this, so the log reads the `now` of the same Log. Members are initialised
  // in declaration order, so dir and now exist before log. A Log must not be copied or moved,
  // because the lambda would still point at the old object.
  ClientLog log{dir / "logs", clock_at, [this] { return now; }};
  fs::path file(const char *name = "app.log") const { return dir / "logs" / name; }
};

TEST(ClientLogEntry, LineBreaksNeverStartAnEntry) {
  // In the first case the line feed becomes a line feed and two spaces, and the text's own four
  // spaces follow, giving six before "at f". In the second case "\r\n" counts as one break, not
  // two.
  const struct {
    const char *source;
    const char *text;
    const char *entry;
  } cases[] = {
      {"window.onerror", "TypeError: x\n    at f",
       "T client window.onerror TypeError: x\n      at f"},
      {"s", "a\r\nb\rc\vd\fe", "T client s a\n  b\n  c\n  d\n  e"},
      {"s",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       "T client s a\n  b\n  c\n  d"},
      {"s", "", "T client s "},
      {"react\n2025-03-01 08:15:30 client forged", "t",
       "T client react 2025-03-01 08:15:30 client t"},
      {"a\r\nb", "t", "T client a b t"},
      // 40 characters, some of them two bytes: the first 32 are kept.
      {"ééééééééééééééééééééééééééééééééxxxxxxxx", "t",
       "T client éééééééééééééééééééééééééééééééé t"},
  };
  // "T" stands in the place of the local time, which keeps the expected entries short.
  for (const auto &c : cases)
    EXPECT_EQ(client_log_entry("T", c.source, c.text), c.entry) << c.source << " / " << c.text;
}

TEST(ClientLog, ForgedLinesStayInsideTheirEntry) {
  Log log;
  const std::string stamp = "2025-03-01 08:15:30 client ";
  // Both the source and the text carry a break followed by a real-looking timestamp prefix. The
  // source's break must become a space and the text's must become an indented line.
  ASSERT_TRUE(log.log.write("window.onerror\n" + stamp + "forged", "first\r" + stamp + "x y"));
  ASSERT_TRUE(log.log.write("unhandledrejection", "second\n" + stamp + "x y\xE2\x80\xA8" + stamp));
  std::istringstream lines(file_bytes(log.file()));
  int entries = 0;
  for (std::string line; std::getline(lines, line);) {
    // Continuation lines start with two spaces. Every other line has to match the entry pattern,
    // and exactly two of them may exist.
    if (line.starts_with("  "))
      continue;
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(2025-03-01 08:15:30 client \S+ .*)"))) << line;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST(ClientLog, TextUpToTheLimitIsWrittenLongerIsDropped) {
  Log log;
  // 4097 bytes are refused whole, without being cut down, and not even the file is created.
  // Exactly 4096 bytes are written unchanged.
  EXPECT_FALSE(log.log.write("s", std::string(max_text_bytes + 1, 'a')));
  EXPECT_FALSE(fs::exists(log.file())) << "a dropped text writes nothing";
  EXPECT_TRUE(log.log.write("s", std::string(max_text_bytes, 'a')));
  EXPECT_EQ(file_bytes(log.file()),
            "2025-03-01 08:15:30 client s " + std::string(max_text_bytes, 'a') + "\n");
}

TEST(ClientLog, TwentyLinesAMinute) {
  Log log;
  // The writes land at 1 s to 20 s, so the 21st call, also at 20 s, finds twenty entries inside
  // the window.
  for (int i = 0; i < 20; ++i) {
    log.now += 1s;
    EXPECT_TRUE(log.log.write("s", "line")) << i;
  }
  EXPECT_FALSE(log.log.write("s", "21st"));
  log.now += 40s; // the first line is now 59 seconds old
  EXPECT_FALSE(log.log.write("s", "still within"));
  // At 61 s the first entry is 60 s old and no longer counts, while the second is only 59 s old.
  // So one slot is free and just one call succeeds.
  log.now += 1s;
  EXPECT_TRUE(log.log.write("s", "the first has aged out"));
  EXPECT_FALSE(log.log.write("s", "and only the first"));
}

TEST(ClientLog, FailedWritesDoNotUseTheAllowance) {
  Log log;
  // A plain file where the folder should be makes every write fail. Thirty failures and then
  // twenty successes at the same `now` show that failures are never counted.
  std::ofstream(log.dir / "logs") << "a file where the folder should be";
  for (int i = 0; i < 30; ++i)
    EXPECT_FALSE(log.log.write("s", "lost"));
  fs::remove(log.dir / "logs");
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(log.log.write("s", "kept")) << i;
}

TEST(ClientLog, RotatesBeforeAnEntryThatWouldReachTheLimit) {
  Log log;
  fs::create_directories(log.dir / "logs");
  const std::string prefix = "2025-03-01 08:15:30 client s ";
  // Entries without their line feed of 575 and then 576 bytes.
  const std::string fits(575 - prefix.size(), 'a');
  const std::string full(576 - prefix.size(), 'b');
  // 1,048,000 + 575 + 1 = 1,048,576 fills the file exactly, so no rotation happens. After the file
  // is reset, 576 + 1 would give 1,048,577, so app.log goes to .1, .1 goes to .2, and "oldest" is
  // gone.
  std::ofstream(log.file()) << std::string(1'048'000, 'x');
  std::ofstream(log.file("app.log.1")) << "older";
  std::ofstream(log.file("app.log.2")) << "oldest";
  ASSERT_TRUE(log.log.write("s", fits));
  EXPECT_EQ(fs::file_size(log.file()), max_log_bytes) << "1,048,000 + 575 + its line feed";
  fs::resize_file(log.file(), 1'048'000);
  ASSERT_TRUE(log.log.write("s", full));
  EXPECT_EQ(file_bytes(log.file()), prefix + full + "\n");
  EXPECT_EQ(fs::file_size(log.file("app.log.1")), 1'048'000u);
  EXPECT_EQ(file_bytes(log.file("app.log.2")), "older");
}

TEST(ClientLog, RotationWithoutOlderFilesRenamesWhatThereIs) {
  Log log;
  fs::create_directories(log.dir / "logs");
  // A file already at the limit rotates even for a one-byte text. Only the files that exist are
  // renamed, so no .2 appears.
  std::ofstream(log.file()) << std::string(max_log_bytes, 'x');
  ASSERT_TRUE(log.log.write("s", "t"));
  EXPECT_TRUE(fs::exists(log.file("app.log.1")));
  EXPECT_FALSE(fs::exists(log.file("app.log.2")));
}

// A page that reports errors in a loop for hours: the disk holds at most
// three files of at most 1 MiB each.
TEST(ClientLog, ALoopOfErrorsCannotFillTheDisk) {
  Log log;
  const std::string text(max_text_bytes, 'e');
  int written = 0;
  // 3000 calls at 100 ms span 300 s, which is five windows of twenty accepted entries.
  for (int i = 0; i < 3000; ++i) {
    log.now += 100ms; // ten a second, far above the limit
    written += log.log.write("window.onerror", text) ? 1 : 0;
  }
  EXPECT_EQ(written, 20 * 5) << "five minutes of calls";
  // With calls 3 s apart, the entry from 60 s earlier has just aged out, so each call fits. Each
  // entry is 4139 bytes (42 bytes of prefix, the text and a line feed), so about 8 MB are written
  // and rotation runs many times.
  for (int i = 0; i < 2000; ++i) {
    log.now += 3s; // exactly at the limit, so every call is taken
    ASSERT_TRUE(log.log.write("window.onerror", text)) << i;
  }
  std::uintmax_t total = 0;
  int files = 0;
  for (const auto &entry : fs::directory_iterator(log.dir / "logs")) {
    ++files;
    EXPECT_LE(entry.file_size(), max_log_bytes) << entry.path();
    total += entry.file_size();
  }
  EXPECT_EQ(files, 3);
  EXPECT_LE(total, 3 * max_log_bytes);
}

} // namespace
} // namespace tobrek::app::diag
