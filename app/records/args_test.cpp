/*
 * Tests Args against exact message texts through three helpers and checks. One helper reads
 * project and then lang, as a command would. Another wraps a single value as argument "k" and
 * strips the wrapper from its refusal. A third test covers optional arguments. Each case table
 * pairs an input with its expected outcome, so these strings are the very texts the page receives.
 */
#include "records/args.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::records {
namespace {

using store::Lang;

// Reads `project` (i64) then `lang`, as the cost view does.
std::expected<std::pair<std::int64_t, Lang>, std::string> cost_view(std::string_view body) {
  // Arguments are read in the command's order and the first failure is returned, so a bad lang
  // goes unreported while project fails.
  const Args args("ws_cost_view", body);
  auto project = args.i64("project");
  if (!project) {
    return std::unexpected(project.error());
  }
  auto lang = args.lang("lang");
  if (!lang) {
    return std::unexpected(lang.error());
  }
  return std::pair{*project, *lang};
}

// Each case is a whole body; a null error means the read must give project 7 and English. A member
// such as extra is ignored because Args looks up only the keys it is asked for.
TEST(Args, CommandArgumentsInTheirOrderWithTheWrapper) {
  struct Case {
    const char *body;
    const char *error; // null: read as project 7, English
  };
  // {"en":null} is the object form of an enumeration and reads like "en". The duplicate in
  // {"en":null,"en":null} is caught by the walk over the lang value, not by the constructor, which
  // tracks only top-level keys.
  const Case cases[] = {
      {R"({"project": 7, "lang": {"en": null}, "extra": true})", nullptr},
      {R"({"lang":"en","project":7,"extra":{"a":1.5}})", nullptr},
      {R"({"project": 7, "lang": "de"})",
       "invalid args `lang` for command `ws_cost_view`: unknown variant `de`, expected one of "
       "`fr`, `ar`, `en`"},
      {R"({})", "invalid args `project` for command `ws_cost_view`: command ws_cost_view missing "
                "required key project"},
      {"", "invalid args `project` for command `ws_cost_view`: command ws_cost_view missing "
           "required key project"},
      // The first argument in the command's order decides, not the text order.
      {R"({"lang":"de","project":"7"})",
       "invalid args `project` for command `ws_cost_view`: invalid type: string \"7\", expected "
       "i64"},
      {R"({"project":7.0,"lang":"en"})",
       "invalid args `project` for command `ws_cost_view`: invalid type: floating point `7.0`, "
       "expected i64"},
      {R"({"project":null,"lang":"en"})",
       "invalid args `project` for command `ws_cost_view`: invalid type: null, expected i64"},
      {R"({"project":7,"project":8,"lang":"en"})",
       "invalid args `project` for command `ws_cost_view`: duplicate field `project`"},
      {R"({"project":7,"lang":{"en":null,"en":null}})",
       "invalid args `lang` for command `ws_cost_view`: duplicate field `en`"},
      // Arguments that are not an object hold no key at all.
      {R"([7,"en"])", "invalid args `project` for command `ws_cost_view`: command ws_cost_view "
                      "missing required key project"},
      {"7", "invalid args `project` for command `ws_cost_view`: command ws_cost_view missing "
            "required key project"},
      {"null", "invalid args `project` for command `ws_cost_view`: command ws_cost_view missing "
               "required key project"},
      {"[7", "invalid args `project` for command `ws_cost_view`: EOF while parsing a list"},
      {"[7] x", "invalid args `project` for command `ws_cost_view`: trailing characters"},
      {R"({"project":7,)", "invalid args `project` for command `ws_cost_view`: EOF while "
                           "parsing an object"},
      {R"({"project":7} x)", "invalid args `project` for command `ws_cost_view`: trailing "
                             "characters"},
  };
  // Error texts are compared in full, wrapper included.
  for (const Case &c : cases) {
    const auto read = cost_view(c.body);
    if (c.error == nullptr) {
      // ASSERT returns from the test on an unexpected failure, so the dereferences below never
      // reach an error.
      ASSERT_TRUE(read) << c.body << ": " << read.error();
      EXPECT_EQ(read->first, 7);
      EXPECT_EQ(read->second, Lang::en);
    } else {
      ASSERT_FALSE(read) << c.body;
      EXPECT_EQ(read.error(), c.error) << c.body;
    }
  }
}

// One value read by `read`; the bare message (without the wrapper).
template <class T, class F> std::string refusal(F read, std::string_view text) {
  // The text becomes the value of key k in a one-member object, so each case exercises one value
  // rule in isolation.
  const Args args("c", std::string(R"({"k":)") + std::string(text) + "}");
  const auto got = args.required<T>("k", read);
  // A success becomes the marker "(read)", so accepted values sit in the same table as refusals.
  if (got) {
    return "(read)";
  }
  const std::string prefix = "invalid args `k` for command `c`: ";
  // The prefix is checked rather than assumed before it is cut off.
  EXPECT_EQ(got.error().substr(0, prefix.size()), prefix);
  return got.error().substr(prefix.size());
}

// The lang rule is case- and space-sensitive ("FR" and " fr" are unknown variants), and its object
// form needs exactly one key holding null.
TEST(Args, ValueRulesAndTheirMessages) {
  struct Case {
    std::string message;
    const char *expected;
  };
  // These are boundary cases. -9223372036854775808 is the i64 minimum and reads, while one above
  // the maximum is refused as an integer. 18446744073709551615 is the u64 maximum and reads as
  // usize. 18446744073709551616 no longer fits an integer, so it is reported as a floating point,
  // shown shortest as 18446744073709552000.0. -0 and 1e2 are floating points too.
  const Case cases[] = {
      {refusal<Lang>(read_lang, R"("FR")"),
       "unknown variant `FR`, expected one of `fr`, `ar`, `en`"},
      {refusal<Lang>(read_lang, R"(" fr")"),
       "unknown variant ` fr`, expected one of `fr`, `ar`, `en`"},
      {refusal<Lang>(read_lang, "3"), "invalid type: integer `3`, expected string or map"},
      {refusal<Lang>(read_lang, R"({"fr": 1})"), "invalid type: integer `1`, expected unit"},
      {refusal<Lang>(read_lang, R"({"fr": {}})"), "invalid type: map, expected unit"},
      {refusal<Lang>(read_lang, R"({"fr": null, "en": null})"),
       "invalid value: map, expected map with a single key"},
      {refusal<Lang>(read_lang, "{}"), "invalid value: map, expected map with a single key"},
      {refusal<Lang>(read_lang, R"({"de": null})"),
       "unknown variant `de`, expected one of `fr`, `ar`, `en`"},
      {refusal<Lang>(read_lang, R"({"ar": null})"), "(read)"},
      {refusal<Lang>(read_lang, "null"), "invalid type: null, expected string or map"},
      {refusal<std::string>(read_text, "true"), "invalid type: boolean `true`, expected a string"},
      {refusal<std::string>(read_text, "[]"), "invalid type: sequence, expected a string"},
      {refusal<bool>(read_bool, R"("a\"b\n")"),
       R"(invalid type: string "a\"b\n", expected a boolean)"},
      {refusal<bool>(read_bool, "{}"), "invalid type: map, expected a boolean"},
      {refusal<std::int64_t>(read_i64, "-9223372036854775808"), "(read)"},
      {refusal<std::int64_t>(read_i64, "9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {refusal<std::int64_t>(read_i64, "1.5"), "invalid type: floating point `1.5`, expected i64"},
      {refusal<std::int64_t>(read_i64, "1.50"), "invalid type: floating point `1.5`, expected i64"},
      {refusal<std::int64_t>(read_i64, "1e2"),
       "invalid type: floating point `100.0`, expected i64"},
      {refusal<std::int64_t>(read_i64, "-0"), "invalid type: floating point `-0.0`, expected i64"},
      {refusal<std::int64_t>(read_i64, "2.5e-3"),
       "invalid type: floating point `0.0025`, expected i64"},
      {refusal<std::int64_t>(read_i64, "18446744073709551616"),
       "invalid type: floating point `18446744073709552000.0`, expected i64"},
      {refusal<std::uint64_t>(read_usize, "-1"), "invalid value: integer `-1`, expected usize"},
      {refusal<std::uint64_t>(read_usize, "18446744073709551615"), "(read)"},
      {refusal<std::uint64_t>(read_usize, "0.5"),
       "invalid type: floating point `0.5`, expected usize"},
      {refusal<std::vector<std::string>>(read_texts, R"(["a",2,true])"),
       "invalid type: integer `2`, expected a string"},
      {refusal<std::vector<std::string>>(read_texts, R"("a")"),
       R"(invalid type: string "a", expected a sequence)"},
  };
  // Each message was produced while the table was built; the loop only compares.
  for (const Case &c : cases) {
    EXPECT_EQ(c.message, c.expected);
  }
}

TEST(Args, OptionalArgumentsAreAbsentWhenMissingOrNull) {
  // customer is null, other is missing, limit holds 3 and bad holds the wrong type.
  const Args args("ws_projects", R"({"customer":null,"limit":3,"bad":"x"})");
  EXPECT_EQ(*args.optional<std::int64_t>("customer", read_i64), std::nullopt);
  EXPECT_EQ(*args.optional<std::int64_t>("other", read_i64), std::nullopt);
  EXPECT_EQ(*args.optional<std::int64_t>("limit", read_i64), std::optional<std::int64_t>(3));
  // Presence with the wrong type fails even for an optional argument; only a missing or null value
  // becomes absent.
  EXPECT_EQ(args.optional<std::int64_t>("bad", read_i64).error(),
            "invalid args `bad` for command `ws_projects`: invalid type: string \"x\", expected "
            "i64");
  // A call is read afresh: nothing of an earlier failure stays.
  EXPECT_EQ(*Args("ws_projects", R"({"customer":4})").optional<std::int64_t>("customer", read_i64),
            std::optional<std::int64_t>(4));
}

} // namespace
} // namespace tobrek::app::records
