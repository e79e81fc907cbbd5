/*
 * Checks the reply text the page reads for rounding: Done is null, an empty Rounding is an empty
 * array, and each setting becomes an object with outputKind, mode and increment.
 */
#include "workspace/reply.hpp"

#include "workspace/rounding.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::workspace {
namespace {

TEST(RoundingReplyText, ListsTheSettingsAsThePageReadsThem) {
  struct Case {
    Reply reply;
    std::string text;
  };
  const Case cases[] = {
      {reply::Done{}, "null"},
      {reply::Rounding{}, "[]"},
      {reply::Rounding{{{OutputKind::cut_length, RoundingMode::half_away_from_zero, "0.5mm"},
                        {OutputKind::gasket_length, RoundingMode::ceil, "1\"mm"}}},
       R"([{"outputKind":"cut_length","mode":"half_away_from_zero","increment":"0.5mm"},)"
       R"({"outputKind":"gasket_length","mode":"ceil","increment":"1\"mm"}])"},
  };
  for (const auto &c : cases) {
    auto text = serialize_reply_text(c.reply);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

} // namespace
} // namespace tobrek::app::workspace
