#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::core::json {
namespace {

TEST(CanonicalWriter, WritesAValueAsCanonicalJson) {
  const char *const texts[] = {
      "null",
      "true",
      "\"x\"",
      "12",
      "{}",
      "[]",
      // Byte order and UTF-16 order differ: U+1F600 sorts before U+FB01.
      R"({"b":1,"a":{"d":[],"c":{}},"\uFB01":0,"\uD83D\uDE00":1,"\uFFFF":2,"":3})",
      R"([0,-1,-9223372036854775808,18446744073709551615,18446744073709551616,-0,1.5,1e400,)"
      R"(-2.50E-3,-9223372036854775809])",
      R"({"a\"":1,"a\\":2,"a\u0001":3,"a":4,"a\u007f":"\u0000\b\t\n\f\r\u001f/\u00e9"})",
      R"([[[{"z":[{"y":1,"x":2},{"x":[],"y":{}}]}]],{"k":{"j":{"i":{"h":null}}}}])",
  };
  for (const char *text : texts) {
    const Value value = parse_json(text).value();
    CanonicalWriter w;
    w.value(value);
    EXPECT_EQ(w.text(), canonical_json(value)) << text;
  }
}

// Plays a script of writer calls: "{" "}" "[" "]", "k<name>" for a member
// name, "s<text>" for a string, "n<digits>" for a number, "t" for true.
template <class Out> void play(Out &out, const std::vector<std::string> &script) {
  for (const std::string &step : script) {
    const std::string rest = step.substr(1);
    switch (step[0]) {
    case '{':
      out.begin_object();
      break;
    case '}':
      out.end_object();
      break;
    case '[':
      out.begin_array();
      break;
    case ']':
      out.end_array();
      break;
    case 'k':
      out.key(rest);
      break;
    case 's':
      out.string(rest);
      break;
    case 'n':
      out.number(std::stoull(rest));
      break;
    default:
      out.boolean(true);
    }
  }
}

TEST(CanonicalWriter, WritesWhatTheBuiltValueWouldBeWithoutTheOmittedRootMembers) {
  using Script = std::vector<std::string>;
  const Script scripts[] = {
      {"{", "kb", "n1", "ka", "n2", "kb", "n3", "}"},
      {"{", "ka", "{", "kx", "n1", "kx", "{", "kq", "t", "}", "}", "kstatus", "s", "}"},
      {"{", "kstatus", "sdraft", "kid", "ss", "kvalidation", "[", "]", "}"},
      {"{", "kid", "ss", "kstatus", "sdraft", "kstatus", "sfinal", "}"},
      {"{", "kstatus", "sdraft", "}"},
      {"{", "kvalidation", "sv", "kz", "{", "kstatus", "t", "kb", "n0", "}", "}"},
      {"[", "{", "kstatus", "t", "}", "{", "}", "]"},
      {"{", "kz", "[", "{", "kb", "n1", "ka", "{", "}", "}", "n5", "]", "ka", "t", "}"},
  };
  for (const Script &script : scripts) {
    ValueBuilder b;
    play(b, script);
    Value built = b.take();
    if (Object *top = built.as_object()) {
      top->erase("status");
      top->erase("validation");
    }
    CanonicalWriter w({"status", "validation"});
    play(w, script);
    EXPECT_EQ(w.text(), canonical_json(built)) << ::testing::PrintToString(script);
  }
}

} // namespace
} // namespace tobrek::core::json
