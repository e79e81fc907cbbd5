/*
 * Checks read_options against a table of argument lists, each put after a program path.
 */
#include "shell/options.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::shell {
namespace {

TEST(Options, EachTakesTheNextArgumentTheFirstTimeItAppears) {
  using O = std::optional<std::string>;
  struct Case {
    std::vector<std::string> args; // after the program's own path
    O selftest, data_dir;
  };
  // Matching is exact and case-sensitive, so --DATA-DIR and --selftest=x count for nothing. A
  // value that looks like an option is still taken, one argument can serve as both a value and a
  // name, and repeats after the first are ignored.
  const Case cases[] = {
      {{}, {}, {}},
      {{"--data-dir", "/d"}, {}, "/d"},
      {{"--data-dir"}, {}, {}}, // last: as if absent
      {{"--data-dir", ""}, {}, ""},
      {{"--data-dir", "--selftest"}, {}, "--selftest"}, // the next one, whatever it is
      {{"--selftest", "out", "--selftest", "other"}, "out", {}},
      {{"--data-dir", "--selftest", "x"}, "x", "--selftest"},
      {{"--DATA-DIR", "/d", "--verbose", "--selftest=x"}, {}, {}},
      {{"x", "--selftest", "s", "--data-dir", "d", "--data-dir", "e"}, "s", "d"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"/usr/bin/tobrek-cut"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Options o = read_options(args);
    EXPECT_EQ(o.selftest, c.selftest) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.data_dir, c.data_dir) << ::testing::PrintToString(c.args);
  }
}

} // namespace
} // namespace tobrek::app::shell
