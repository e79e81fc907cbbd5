/*
 * Exercises the JSON writers against fixed expected texts: string escaping, the three member
 * orders (call order from TextWriter, the Object's own byte order from write_compact, UTF-16 order
 * from canonical_json), number and empty-container text, indented layout and SHA-256 hex. Several
 * cases feed the written text back through parse_json and compare the result with the starting
 * value, so writer and reader are checked against each other. The last test drives TextWriter and
 * ValueBuilder with one templated call sequence to compare written text with a built value.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::core::json {
namespace {

TEST(JsonString, EscapesExactlyTheQuoteBackslashAndControls) {
  struct Case {
    std::string text, written;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x1b\x1f", 3), R"("\u0000\u001b\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"Fa\xC3\xA7"
       "ade \xD8\xB9",
       "\"Fa\xC3\xA7"
       "ade \xD8\xB9\""},
  };
  for (const Case &c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.written);
    // Reading the text back gives the same string.
    EXPECT_EQ(parse_json(out).value(), Value(c.text));
  }
}

TEST(Writers, ThreeMemberOrders) {
  // Declared order: the caller's.
  TextWriter w;
  w.begin_object().key("z").number(12).key("b").begin_array().boolean(true).null().end_array();
  w.key("a").string("x").key("o").begin_object().end_object().end_object();
  EXPECT_EQ(w.text(), R"({"z":12,"b":[true,null],"a":"x","o":{}})");

  const std::string grin = "\xF0\x9F\x98\x80";
  const std::string tilde = "\xEF\xBD\x9E";
  Object o;
  o["z"] = 12;
  o["b"] = Array{true, nullptr};
  o["name"] = "Fa\xC3\xA7"
              "ade";
  o["A"] = "x/y";
  o["a"] = "tab\there";
  // grin is a four-byte UTF-8 sequence and tilde a three-byte one with a lower lead byte, so by
  // bytes tilde sorts first; in UTF-16 the four-byte sequence becomes a surrogate pair, which
  // sorts below tilde, so the two keys swap between the expected texts below.
  o[grin] = 1;
  o[tilde] = 2;
  // Byte order: the value's own.
  EXPECT_EQ(write_compact(o), "{\"A\":\"x/y\",\"a\":\"tab\\there\",\"b\":[true,null],\"name\":\"Fa"
                              "\xC3\xA7"
                              "ade\",\"z\":12,\"" +
                                  tilde + "\":2,\"" + grin + "\":1}");
  // UTF-16 order: canonical.
  EXPECT_EQ(canonical_json(o), "{\"A\":\"x/y\",\"a\":\"tab\\there\",\"b\":[true,null],\"name\":\"Fa"
                               "\xC3\xA7"
                               "ade\",\"z\":12,\"" +
                                   grin + "\":1,\"" + tilde + "\":2}");
}

TEST(Writers, CanonicalNumbersAndEmptyContainers) {
  const auto v = parse_json(R"([0, 4294967295, -12, 1.50, {}, [], {"b":{"a":null,"B":false}}])");
  ASSERT_TRUE(v);
  // Numbers keep the digits they were read with (1.50 is not shortened), and reordering reaches
  // the nested object, where "B" sorts before "a".
  EXPECT_EQ(canonical_json(*v), R"([0,4294967295,-12,1.50,{},[],{"b":{"B":false,"a":null}}])");
  // Canonical text reads back as the same value.
  EXPECT_EQ(parse_json(canonical_json(*v)).value(), *v);
}

TEST(Writers, IndentedTextReadsBackAsTheSameValue) {
  const auto v = parse_json(R"({"z":[1,{"b":{},"a":[]}],"y":-1.5e3,"\u0001":"a\"b"})");
  ASSERT_TRUE(v);
  const std::string text = write_indented(*v);
  EXPECT_EQ(text, "{\n"
                  "  \"\\u0001\": \"a\\\"b\",\n"
                  "  \"y\": -1.5e3,\n"
                  "  \"z\": [\n"
                  "    1,\n"
                  "    {\n"
                  "      \"a\": [],\n"
                  "      \"b\": {}\n"
                  "    }\n"
                  "  ]\n"
                  "}");
  EXPECT_EQ(parse_json(text).value(), *v);
  // A top-level scalar is written alone, with no line breaks.
  EXPECT_EQ(write_indented(Value("x")), "\"x\"");
}

TEST(Sha256, WritesLowercaseHex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // For a text with a zero byte inside, only the 64-character length of the digest is checked.
  EXPECT_EQ(sha256_hex(std::string("a\0b", 3)).size(), 64u);
}

} // namespace
} // namespace tobrek::core::json

namespace tobrek::core::json {
namespace {

// One description of a record, written once as text and once as a value.
template <class Out> void describe(Out &out) {
  // A template so that one identical call sequence drives both TextWriter and ValueBuilder; the
  // key "z" is given twice, first and last.
  out.begin_object().key("z").number(1).key("a").begin_array().string("x").null().end_array();
  out.key("o").begin_object().key("k").boolean(false).end_object().key("z").number(2).end_object();
}

TEST(Writers, ValueBuilderMatchesTextWriter) {
  TextWriter text;
  describe(text);
  ValueBuilder value;
  describe(value);
  // The text keeps call order (and the repeated member); the value keeps the
  // last one and byte order.
  EXPECT_EQ(text.text(), R"({"z":1,"a":["x",null],"o":{"k":false},"z":2})");
  EXPECT_EQ(write_compact(value.take()), R"({"a":["x",null],"o":{"k":false},"z":2})");
}

} // namespace
} // namespace tobrek::core::json
