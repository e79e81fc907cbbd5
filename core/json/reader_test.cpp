#include "json/reader.hpp"

#include <gtest/gtest.h>

namespace tobrek::core::json {
namespace {

struct StrictCase {
  std::string text;
  // Empty when the text must pass.
  std::string message;
  JsonFault fault = JsonFault::syntax;
};

JsonResult<void> strict(const std::string &text) {
  Reader r(text);
  if (auto v = read_strict_json(r); !v) {
    return v;
  }
  return r.finish();
}

TEST(StrictPass, AcceptsAndRefusesWithPlace) {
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
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.message) << c.text;
      EXPECT_EQ(r.error().fault, c.fault) << c.text;
    }
  }
}

TEST(StrictPass, NestingLimitIs127OpenContainers) {
  const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(strict(nested(127)).has_value());
  const auto deep = strict(nested(128));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().fault, JsonFault::depth_limit);
  EXPECT_EQ(deep.error().column, 128u);
  // Closing brackets give the budget back.
  EXPECT_TRUE(strict("[" + nested(126) + "," + nested(126) + "]").has_value());
}

TEST(PullReader, WalksMembersAndKeepsPlaces) {
  const std::string text = "{\"name\": \"W\",\n \"n\": [1, -2], \"skip\": {\"deep\": [{}]}}";
  Reader r(text);
  ASSERT_TRUE(r.begin_object());
  auto k = r.next_key();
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
  EXPECT_FALSE(*r.next_element());
  k = r.next_key();
  EXPECT_EQ(**k, "skip");
  const std::size_t skipped_at = r.offset();
  ASSERT_TRUE(r.skip_value());
  k = r.next_key();
  ASSERT_TRUE(k);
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
  EXPECT_EQ(v->find("c")->as_number()->kind(), NumberKind::fraction);
  EXPECT_NE(*v->find("a"), *v->find("b")); // 1.0 is not 1
  EXPECT_EQ(*v->find("b"), Value(1));
  EXPECT_EQ(Value(std::int64_t{5}), Value(std::uint64_t{5})); // one integer, one form
  EXPECT_NE(Value("1"), Value(1));

  const auto dup = parse_json("{\"k\":1,\n\"k\":2}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "duplicate key `k` at line 2 column 1");
  const auto bad = parse_json("\"\xFF\"");
  ASSERT_FALSE(bad);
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
  EXPECT_EQ(list_names({"a"}), "`a`");
  EXPECT_EQ(list_names({"a", "b"}), "`a` or `b`");
  EXPECT_EQ(list_names({"fr", "ar", "en"}), "one of `fr`, `ar`, `en`");
}

} // namespace
} // namespace tobrek::core::json
