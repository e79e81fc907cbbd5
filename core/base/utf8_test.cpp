/*
 * Checks the exact fault message from check_utf8, and checks compare_utf16 against a table of
 * expected orderings.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace tobrek::core {
namespace {

TEST(Utf8, FindsTheFirstMalformedSequence) {
  struct Case {
    std::string text;
    std::optional<std::string> message;
  };
  // The reported length counts the bytes that formed a well-formed start. E2 82 then '(' gives 2,
  // F0 9F 98 then 'A' gives 3, and an out-of-range second byte as in E0 80 gives 1. Running out of
  // text gives the incomplete message instead.
  const Case cases[] = {
      {"plain ascii", std::nullopt},
      {"Fa\xC3\xA7"
       "ade \xD8\xB9 \xF0\x9F\x98\x80",
       std::nullopt},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong lead
      {"x\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"}, // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xE2\x82(", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98"
       "A",
       "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"}, // > U+10FFFF
      {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ok\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2"},
      {"\xC3", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case &c : cases) {
    const auto fault = check_utf8(c.text);
    if (!c.message) {
      EXPECT_FALSE(fault.has_value()) << c.text;
    } else {
      // ASSERT ends the whole test here, so the dereference below never sees an empty optional.
      ASSERT_TRUE(fault.has_value()) << *c.message;
      EXPECT_EQ(fault->message(), *c.message);
    }
  }
}

TEST(Utf8, Utf16OrderDiffersFromByteOrderOnlyAboveTheSurrogates) {
  struct Case {
    std::string a, b;
    bool a_first;
  };
  const std::string grin = "\xF0\x9F\x98\x80"; // U+1F600
  const std::string tilde = "\xEF\xBD\x9E";    // U+FF5E
  const std::string e_acute = "\xC3\xA9";      // U+00E9
  // U+1F600 ranks as 0xD800 + 0xF600 = 0x1CE00 and U+FF5E as 0x10FF5E, so grin sorts first
  // although its F0 lead byte is above EF. "B" before "a" shows there is no case folding.
  const Case cases[] = {
      {"B", "a", true},
      {"a", "ab", true},
      {"ab", "a", false},
      {"a", "a", false},
      {grin, tilde, true},
      {tilde, grin, false},
      {e_acute, grin, true},
      {"z", e_acute, true},
      {"k" + grin, "k" + tilde, true},
      {grin + "a", grin + "b", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(compare_utf16(c.a, c.b), c.a_first) << c.a << " vs " << c.b;
  }
  // Byte order says the opposite for the two characters that differ.
  EXPECT_GT(grin, tilde);
}

} // namespace
} // namespace tobrek::core
