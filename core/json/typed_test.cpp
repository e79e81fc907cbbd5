/*
 * Tests the typed JSON readers. It covers records read from a table of members, the messages that
 * the integer and text readers give when they refuse a value, how fractions in those messages are
 * displayed, externally tagged values, and internally tagged records. Each test builds a Reader
 * over literal text, runs one reader, and then checks either the filled struct or the exact error
 * text. The error text includes the line and column of the offending token.
 */
#include "json/typed.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::json::typed {
namespace {

struct Item {
  std::string code;
  std::uint64_t count = 0;
  std::optional<std::string> note;
  std::vector<std::string> tags;
};

Status read_item(Reader &r, Item &out) {
  // Each entry gives the member name, whether the member is required, and the reader that fills
  // the field. The unknown-field message below lists these names as `code`, `count`, `note`,
  // `tags`.
  static constexpr Member<Item> kMembers[] = {{"code", true, text<&Item::code>},
                                              {"count", true, u64<&Item::count>},
                                              {"note", false, opt_text<&Item::note>},
                                              {"tags", false, list<&Item::tags, read_text>}};
  // "Item" is the name shown in type errors, as in "expected struct Item".
  return read_record<Item>(r, "Item", kMembers, out);
}

// Without a strict pass first, the typed readers still refuse what it would.
JsonResult<Item> item(std::string_view text) {
  Reader r(text);
  Item out;
  // The Status error is moved into the JsonResult, so callers see the same message the record
  // reader built.
  if (auto s = read_item(r, out); !s) {
    return std::unexpected(s.error());
  }
  return out;
}

TEST(TypedReader, RecordsFromTableWithPlacedFaults) {
  // Members may come in any order. 18446744073709551615 is 2^64 - 1, the largest value read_u64
  // takes, and a null `note` leaves the optional empty.
  const auto ok = item(R"({"tags":["a"],"count":18446744073709551615,"code":"x","note":null})");
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->count, UINT64_MAX);
  EXPECT_EQ(ok->tags, std::vector<std::string>{"a"});
  EXPECT_FALSE(ok->note);
  struct Case {
    const char *text;
    const char *message;
  };
  // The column points at the offending token: the opening quotation mark of the repeated key
  // (column 13), the closing brace when a member is missing (column 12), or the first character of
  // a bad value (column 21 in `{"code":"x","count":1.5}`).
  const Case cases[] = {
      {R"({"code":"x","code":"y","count":1})", "duplicate field `code` at line 1 column 13"},
      {R"({"code":"x"})", "missing field `count` at line 1 column 12"},
      {R"({"code":"x","count":1.5})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 21"},
      {R"({"code":"x","count":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 21"},
      {R"({"code":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"Code":"x"})",
       "unknown field `Code`, expected one of `code`, `count`, `note`, `tags` at line 1 column 2"},
      {R"(["x",1])", "invalid type: sequence, expected struct Item at line 1 column 1"},
  };
  // ASSERT_FALSE stops at the first text that reads without error, and streaming the text names
  // that case.
  for (const Case &c : cases) {
    const auto r = item(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
}

// The bare message of one value read by `read` with the given display.
template <class T, class F>
std::string refusal(F read, std::string_view text, FractionDisplay fractions) {
  Reader r(text);
  // The display is set before the read, because it decides how a refused fraction is quoted in the
  // message.
  r.set_fraction_display(fractions);
  T out{};
  const Status s = read(r, out);
  // "(read)" marks success, so a case expecting it asserts the value is accepted. `description`
  // has no position, unlike message().
  return s ? "(read)" : s.error().description;
}

TEST(TypedReader, RefusedFractionsAreShownAsWrittenOrShortest) {
  constexpr auto written = FractionDisplay::as_written;
  constexpr auto shortest = FractionDisplay::shortest;
  // Both lambdas give read_u64 the shape `refusal` calls. The second passes "usize", which
  // replaces "u64" as the expected name in the message.
  const auto u64 = [](Reader &r, std::uint64_t &out) { return read_u64(r, out); };
  const auto usize = [](Reader &r, std::uint64_t &out) { return read_u64(r, out, "usize"); };
  struct Case {
    std::string message;
    const char *expected;
  };
  // `as_written` echoes the literal `1e2`, while `shortest` rewrites it as `100.0`, `1.50` as
  // `1.5` and `2.5e-3` as `0.0025`. 9223372036854775808 is 2^63, one above INT64_MAX, so it is
  // refused. Its negation is INT64_MIN and reads.
  const Case cases[] = {
      {refusal<std::uint64_t>(u64, "1e2", written),
       "invalid type: floating point `1e2`, expected u64"},
      {refusal<std::uint64_t>(usize, "1e2", shortest),
       "invalid type: floating point `100.0`, expected usize"},
      {refusal<std::int64_t>(read_i64, "1.50", shortest),
       "invalid type: floating point `1.5`, expected i64"},
      {refusal<std::int64_t>(read_i64, "9223372036854775808", shortest),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {refusal<std::int64_t>(read_i64, "-9223372036854775808", shortest), "(read)"},
      {refusal<std::string>(read_text, "2.5e-3", shortest),
       "invalid type: floating point `0.0025`, expected a string"},
      {refusal<std::string>(read_text, "2.5e-3", written),
       "invalid type: floating point `2.5e-3`, expected a string"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.message, c.expected);
  }
}

TEST(TypedReader, ExternallyTaggedValuesHoldExactlyOneKnownKey) {
  constexpr std::string_view names[] = {"a", "b"};
  const auto read = [&](std::string_view text) -> std::string {
    Reader r(text);
    // 9 is a sentinel outside both name indexes, so a wrong index would show in the result.
    std::size_t index = 9;
    // The callback gets the reader at the member's value and the index of its key in `names`.
    // `{"b":1}` gives 1.
    const Status s = read_single_key(r, names, [&](Reader &rr, std::size_t found) -> Status {
      index = found;
      std::uint64_t value = 0;
      return read_u64(rr, value);
    });
    return s ? std::to_string(index) : s.error().message();
  };
  EXPECT_EQ(read(R"({"b":1})"), "1");
  EXPECT_EQ(read(R"({"c":1})"), "unknown variant `c`, expected `a` or `b` at line 1 column 2");
  // Two keys and no keys give the same refusal, placed at the opening brace.
  EXPECT_EQ(read(R"({"a":1,"b":2})"),
            "invalid value: map, expected map with a single key at line 1 column 1");
  EXPECT_EQ(read("{}"), "invalid value: map, expected map with a single key at line 1 column 1");
  // An error from the callback passes through unchanged; column 6 is the value "x".
  EXPECT_EQ(read(R"({"a":"x"})"), "invalid type: string \"x\", expected u64 at line 1 column 6");
}

TEST(TypedReader, TaggedRecordsWithAnyTagKeyAndSkippedMembers) {
  struct Span2 {
    std::uint32_t start = 0;
  };
  static constexpr Member<Span2> kSpan[] = {{"start", true, u32<&Span2::start>}};
  static constexpr std::string_view kVariants[] = {"add", "remove"};
  const auto read = [&](std::string_view text) -> JsonResult<std::pair<std::size_t, Span2>> {
    Reader r(text);
    std::pair<std::size_t, Span2> out;
    // The tag key "op" is the last argument. The tag may come after other members, as `start` does
    // below, so members are held until the variant is known.
    auto s = read_tagged(
        r, "Op", kVariants,
        [&](std::size_t variant, const HeldMembers &held) {
          out.first = variant;
          // Reads the held members into the Span2 with the kSpan table.
          return held.read<Span2>(kSpan, out.second);
        },
        "op");
    if (!s) {
      return std::unexpected(s.error());
    }
    return out;
  };
  const auto ok = read(R"({"start":7,"op":"remove"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->first, 1u);
  EXPECT_EQ(ok->second.start, 7u);
  // A missing tag is reported at the closing brace, column 11.
  EXPECT_EQ(read(R"({"start":7})").error().message(), "missing field `op` at line 1 column 11");
  EXPECT_EQ(read(R"({"op":"add","op":"add","start":1})").error().message(),
            "duplicate field `op` at line 1 column 13");
  EXPECT_EQ(read(R"({"op":"mul","start":1})").error().message(),
            "unknown variant `mul`, expected `add` or `remove` at line 1 column 7");
  // Column 21 is the position of "1" in the original text, so held members keep their places for
  // errors.
  EXPECT_EQ(read(R"({"op":"add","start":"1"})").error().message(),
            "invalid type: string \"1\", expected u32 at line 1 column 21");

  // With Unknown::skip, the unknown `note` member is passed over along with its nested object and
  // array.
  Reader lenient(R"({"start":3,"note":{"x":[1]}})");
  Span2 span;
  ASSERT_TRUE(read_record<Span2>(lenient, "Span", kSpan, span, Unknown::skip));
  EXPECT_EQ(span.start, 3u);
}

} // namespace
} // namespace tobrek::core::json::typed
