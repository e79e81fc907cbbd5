#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tobrek::core {
namespace {

TEST(TextRules, CountsScalarValuesNotBytes) {
  struct Case {
    std::string text;
    std::size_t scalars;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},        // "été": two-byte letters
      {"\xD8\xA8\xD8\xA7\xD8\xA8", 3}, // Arabic letters
      {"\xE2\x80\xAF", 1},             // narrow no-break space
      {"\xF0\x9F\x9A\xAA", 1},         // a four-byte character
      {"\xC3", 1},                     // cut sequence
      {"\xFF\xFE", 2},                 // bytes that start nothing
      {"\xE0\x80\x80", 3},             // overlong form
      {"\xED\xA0\x80", 3},             // encoded surrogate
  };
  for (const Case &c : cases) {
    EXPECT_EQ(count_scalars(c.text), c.scalars) << c.text;
  }
}

TEST(TextRules, FirstScalarsCutsOnCharacterBoundaries) {
  EXPECT_EQ(first_scalars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
  EXPECT_EQ(first_scalars("ab", 48), "ab");
  EXPECT_EQ(first_scalars("", 3), "");
}

TEST(TextRules, BlankMeansEmptyOrWhiteSpaceOnly) {
  struct Case {
    std::string text;
    bool blank;
  };
  const Case cases[] = {
      {"", true},
      {" \t\r\n\v\f", true},
      {"\xC2\xA0", true},     // no-break space
      {"\xC2\x85", true},     // next line
      {"\xE1\x9A\x80", true}, // ogham space mark
      {"\xE2\x80\x8A", true}, // hair space, end of the U+2000 block
      {"\xE2\x80\xA8\xE2\x80\xA9", true},
      {"\xE2\x81\x9F\xE3\x80\x80", true},
      {"\xE2\x80\x8B", false}, // zero width space is not White_Space
      {"\xE1\xA0\x8E", false}, // Mongolian vowel separator left the set
      {"  a ", false},
      {"\xC2", false}, // malformed byte is not blank
  };
  for (const Case &c : cases) {
    EXPECT_EQ(is_blank(c.text), c.blank) << c.text;
  }
}

TEST(TextRules, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("MiN_2\xC3\x89"), "min_2\xC3\x89");
}

} // namespace
} // namespace tobrek::core
