/*
 * Tests the JSON reader from three sides: a strict pass that accepts only integer numbers and
 * refuses every fault with a fault kind and a line and column; a pull reader walked member by
 * member; and parsed Value trees. Most tests are tables that pair a text with its expected message
 * and fault, where an empty message means the text must pass. One sweep inserts escapes,
 * multi-byte UTF-8 and faults at every offset of plain runs, checking what is read and where
 * faults are placed. The last tests pin number kinds, member order and the wording used to
 * describe values and name lists.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::json {
namespace {

// One strict-pass case; the fault defaults to syntax, so only cases that expect another fault kind
// spell one out.
struct StrictCase {
  std::string text;
  // Empty when the text must pass.
  std::string message;
  JsonFault fault = JsonFault::syntax;
};

// Returns the first fault met: a fault in the value returns before finish is called, so finish
// only judges what follows a whole value, which is how `[1] x` fails as trailing characters.
JsonResult<void> strict(const std::string &text) {
  Reader r(text);
  if (auto v = read_strict_json(r); !v) {
    return v;
  }
  return r.finish();
}

TEST(StrictPass, AcceptsAndRefusesWithPlace) {
  // Shared tail of every refused number: fractions, exponents, negative zero and integers outside
  // the u64 and i64 ranges are all reported as floating point.
  const std::string floats = "expected a JSON value without floats or duplicate keys";
  const StrictCase cases[] = {
      {R"({"a":[1,-2,true,false,null,"x\u00e9\ud83d\ude00"],"b":{"a":1}})", ""},
      {"18446744073709551615", ""},
      {"-9223372036854775808", ""},
      {" \t\r\n[ ] \n", ""},
      // Keys of different objects never clash.
      {R"({"a":{"a":1},"b":{"a":2}})", ""},
      {R"({"a":1,"\u0061":2})", "duplicate key `a` at line 1 column 8", JsonFault::duplicate_key},
      {"{\"x\":\n  1.0}", "invalid type: floating point `1.0`, " + floats + " at line 2 column 3",
       JsonFault::number_not_integer},
      {"[1e0]", "invalid type: floating point `1e0`, " + floats + " at line 1 column 2",
       JsonFault::number_not_integer},
      {"[-0]", "invalid type: floating point `-0`, " + floats + " at line 1 column 2",
       JsonFault::number_not_integer},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709551616`, " + floats + " at line 1 column 1",
       JsonFault::number_not_integer},
      {"-9223372036854775809",
       "invalid type: floating point `-9223372036854775809`, " + floats + " at line 1 column 1",
       JsonFault::number_not_integer},
      {"[01]", "invalid number at line 1 column 3"},
      {"[-]", "invalid number at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0", JsonFault::end_of_text},
      {"{\"a\":1\n", "EOF while parsing an object at line 2 column 0", JsonFault::end_of_text},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[nul]", "expected ident at line 1 column 5"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3",
       JsonFault::control_character},
      {R"("\x")", "invalid escape at line 1 column 3", JsonFault::invalid_escape},
      {R"("\u12g4")", "invalid escape at line 1 column 6", JsonFault::invalid_escape},
      {R"(["\ud800"])", "lone leading surrogate in hex escape at line 1 column 3",
       JsonFault::lone_surrogate},
      {R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 2",
       JsonFault::lone_surrogate},
      {"\"\xC3(\"", "invalid utf-8 in string at line 1 column 2", JsonFault::invalid_utf8},
      {"[1] x", "trailing characters at line 1 column 5", JsonFault::trailing_characters},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const StrictCase &c : cases) {
    const auto r = strict(c.text);
    if (c.message.empty()) {
      // The streamed message is evaluated only when the expectation fails, so r.error() is reached
      // only when r holds an error.
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
    } else {
      // ASSERT ends the test here, so the error() calls below never run on a result that holds a
      // value.
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.message) << c.text;
      EXPECT_EQ(r.error().fault, c.fault) << c.text;
    }
  }
}

// 127 nested arrays pass, and the 128th opening bracket, at column 128, is refused with
// depth_limit.
TEST(StrictPass, NestingLimitIs127OpenContainers) {
  const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(strict(nested(127)).has_value());
  const auto deep = strict(nested(128));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().fault, JsonFault::depth_limit);
  // The limit counts open containers, not all containers seen: two 126-deep runs inside one outer
  // array never have more than 127 open at once.
  EXPECT_EQ(deep.error().column, 128u);
  // Closing brackets give the budget back.
  EXPECT_TRUE(strict("[" + nested(126) + "," + nested(126) + "]").has_value());
}

// Plain runs of strings and texts are skipped a word at a time; whatever
// stops a run must be found at every place within and across those words,
// and at the end of the text.
TEST(WordAtATime, FindsEveryStopWhereverItFalls) {
  // One thing that stops a plain run, with how it is written in the text and what the string must
  // read as.
  struct Stop {
    std::string written;
    std::string read;     // empty when the string is refused
    std::string refusal;  // description of the fault
    std::size_t past = 0; // bytes into `written` where the fault is placed
  };
  const Stop stops[] = {
      {"\\n", "\n", "", 0},
      {"\\\"", "\"", "", 0},
      {"\\u00e9", "\xC3\xA9", "", 0},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", "", 0},
      {"\xC3\xA9", "\xC3\xA9", "", 0},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "", 0},
      {"\x01", "", "control character (\\u0000-\\u001F) found while parsing a string", 0},
      {"\\x", "", "invalid escape", 1},
      {"\\ud800", "", "lone leading surrogate in hex escape", 0},
  };
  // Plain runs of 0 to 17 bytes, with the stop inserted at every offset from 0 to length, put it
  // at the start, middle and end of the skipped run and at each position across it.
  for (std::size_t length = 0; length < 18; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const Stop &stop : stops) {
        std::string written(length, 'a');
        written.insert(at, stop.written);
        // The same string twice in one array, so the run after the first closing quote and the
        // comma is checked as well.
        const std::string text = "[\"" + written + "\",\"" + written + "\"]";
        const std::string where =
            stop.written + " at " + std::to_string(at) + " of " + std::to_string(length);
        const auto value = parse_json(text);
        if (stop.read.empty()) {
          ASSERT_FALSE(value) << where;
          EXPECT_EQ(value.error().description, stop.refusal) << where;
          // `[` is column 1 and the opening quote column 2, so the first string's bytes start at
          // column 3. For example, `\x` inserted at 2 is blamed at 3 + 2 + 1 = 6, the `x`. Only
          // the first string's fault is reported.
          EXPECT_EQ(value.error().column, 3 + at + stop.past) << where;
          continue;
        }
        ASSERT_TRUE(value) << where << ": " << value.error().message();
        std::string read(length, 'a');
        read.insert(at, stop.read);
        EXPECT_EQ(*value, Value(Array{Value(read), Value(read)})) << where;
        // Cut short, the string runs into the end of the text.
        const auto cut = parse_json("\"" + written);
        ASSERT_FALSE(cut) << where;
        EXPECT_EQ(cut.error().fault, JsonFault::end_of_text) << where;
        EXPECT_EQ(cut.error().column, 1 + written.size()) << where;
      }
      // Bytes that are not UTF-8: found by the whole-text check before
      // parsing, and by a bare reader inside the string.
      std::string bad(length, 'a');
      // 0xC3 begins a two-byte sequence, but `(` cannot continue it.
      bad.insert(at, "\xC3(");
      const std::string text = "\"" + bad + "\"";
      const auto fault = check_text_utf8(text);
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->message(), check_utf8(text)->message());
      // The whole-text check gives a 0-based byte index, so the opening quote at 0 puts the bad
      // byte at 1 + at, while the reader below reports the same byte as 1-based column 2 + at.
      EXPECT_EQ(fault->index, 1 + at);
      Reader r(text);
      const auto s = r.read_string();
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(),
                "invalid utf-8 in string at line 1 column " + std::to_string(2 + at));
    }
  }
}

TEST(StrictPass, FindsARepeatedNameInLargeObjects) {
  // Past a few dozen members the names are kept in an ordered set; the
  // first repeat is still the one refused, escaped or not.
  std::string members;
  // Members k0 to k39, each followed by a comma, so `last` completes the object.
  for (int i = 0; i < 40; ++i) {
    members += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  const auto with = [&](const std::string &last) { return "{" + members + last + "}"; };
  struct Case {
    std::string last;
    std::string message; // empty when the text must pass
  };
  const Case cases[] = {
      {"\"k40\":0", ""},
      {"\"k3\":{\"k3\":1}", "duplicate key `k3`"},
      {"\"\\u006b39\":0", "duplicate key `k39`"},
      {"\"k1\\u0030\":[],\"k1\":0", "duplicate key `k10`"},
  };
  for (const Case &c : cases) {
    const std::string text = with(c.last);
    Reader r(text);
    const auto walked = read_strict_json(r);
    const auto parsed = parse_json(text);
    if (c.message.empty()) {
      EXPECT_TRUE(walked) << c.last;
      EXPECT_TRUE(parsed) << c.last;
      continue;
    }
    ASSERT_FALSE(walked) << c.last;
    ASSERT_FALSE(parsed) << c.last;
    EXPECT_EQ(walked.error().description, c.message);
    // `{` is column 1 and `members` fills the next members.size() bytes, so the first key of
    // `last` is at column members.size() + 2.
    EXPECT_EQ(walked.error().column, members.size() + 2);
    EXPECT_EQ(parsed.error().message(), walked.error().message());
  }
}

TEST(PullReader, WalksMembersAndKeepsPlaces) {
  const std::string text = "{\"name\": \"W\",\n \"n\": [1, -2], \"skip\": {\"deep\": [{}]}}";
  Reader r(text);
  ASSERT_TRUE(r.begin_object());
  auto k = r.next_key();
  // next_key gives a result that holds an optional name, which is empty at the closing brace.
  ASSERT_TRUE(k && *k);
  EXPECT_EQ(**k, "name");
  EXPECT_EQ(*r.read_string(), "W");
  k = r.next_key();
  EXPECT_EQ(**k, "n");
  const auto e = r.error_at(r.token_start(), JsonFault::shape, "blamed");
  EXPECT_EQ(e.message(), "blamed at line 2 column 2");
  ASSERT_TRUE(r.begin_array());
  ASSERT_TRUE(*r.next_element());
  EXPECT_EQ(r.read_number()->as_u64(), 1u);
  ASSERT_TRUE(*r.next_element());
  EXPECT_EQ(r.read_number()->as_i64(), -2);
  // False at `]`, after which the object's next key follows.
  EXPECT_FALSE(*r.next_element());
  k = r.next_key();
  EXPECT_EQ(**k, "skip");
  // The offset before skip_value is where the skipped value begins, kept so that it can be read
  // again below.
  const std::size_t skipped_at = r.offset();
  ASSERT_TRUE(r.skip_value());
  k = r.next_key();
  ASSERT_TRUE(k);
  // A key result with no name means the object has closed.
  EXPECT_FALSE(k->has_value());
  EXPECT_TRUE(r.finish());
  // A skipped value can be read later from its offset.
  Reader later = r.at(skipped_at);
  EXPECT_EQ(later.peek(), Kind::object);
  const auto v = later.read_value();
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, parse_json(R"({"deep":[{}]})").value());
}

TEST(Value, KeepsNumberKindsApartAndMembersInByteOrder) {
  // Members are ordered by their bytes: "B" (0x42) sorts before lowercase letters, and "é" (0xC3
  // 0xA9) sorts last.
  const auto v = parse_json(R"({"b":1,"a":1.0,"B":-1,"é":1e2,"c":-0})");
  ASSERT_TRUE(v) << v.error().message();
  const Object &o = *v->as_object();
  std::vector<std::string> names;
  for (const auto &[name, value] : o) {
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "c", "\xC3\xA9"}));
  EXPECT_EQ(v->find("b")->as_number()->kind(), NumberKind::unsigned_integer);
  EXPECT_EQ(v->find("a")->as_number()->kind(), NumberKind::fraction);
  EXPECT_EQ(v->find("B")->as_number()->kind(), NumberKind::negative_integer);
  // -0 is kept as a fraction, matching its refusal in the strict pass.
  EXPECT_EQ(v->find("c")->as_number()->kind(), NumberKind::fraction);
  EXPECT_NE(*v->find("a"), *v->find("b")); // 1.0 is not 1
  EXPECT_EQ(*v->find("b"), Value(1));
  // Equality compares integer values, not the signed or unsigned form they were built from.
  EXPECT_EQ(Value(std::int64_t{5}), Value(std::uint64_t{5})); // one integer, one form
  EXPECT_NE(Value("1"), Value(1));

  const auto dup = parse_json("{\"k\":1,\n\"k\":2}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "duplicate key `k` at line 2 column 1");
  const auto bad = parse_json("\"\xFF\"");
  ASSERT_FALSE(bad);
  // A byte that is not UTF-8 is caught by the whole-text check before parsing, so it is placed by
  // 0-based byte index rather than by line and column.
  EXPECT_EQ(bad.error().message(), "invalid utf-8 sequence of 1 bytes from index 1");
}

TEST(Value, DescribesWhatWasMet) {
  EXPECT_EQ(describe_value(Value()), "null");
  EXPECT_EQ(describe_value(Value(true)), "boolean `true`");
  EXPECT_EQ(describe_value(Value(-1)), "integer `-1`");
  EXPECT_EQ(describe_value(*parse_json("7.0")), "floating point `7.0`");
  EXPECT_EQ(describe_value(Value("a\"b")), "string \"a\\\"b\"");
  EXPECT_EQ(describe_value(Value(Array{})), "sequence");
  EXPECT_EQ(describe_value(Value(Object{})), "map");
  // One name stands alone, two are joined by "or", and three or more take "one of" in the given
  // order, which is not sorted.
  EXPECT_EQ(list_names({"a"}), "`a`");
  EXPECT_EQ(list_names({"a", "b"}), "`a` or `b`");
  EXPECT_EQ(list_names({"fr", "ar", "en"}), "one of `fr`, `ar`, `en`");
}

} // namespace
} // namespace tobrek::core::json
