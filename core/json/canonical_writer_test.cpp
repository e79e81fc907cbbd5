/*
 * Tests check that CanonicalWriter, fed one call at a time, writes the same text as canonical_json
 * for a parsed value. write_sorted replays a value through the writer with object members ordered
 * as canonical_json orders them. play drives either a ValueBuilder or a CanonicalWriter from a
 * short script, so the same calls both build a value and write it. The last test checks that text
 * handed to a drain in pieces joins up to the whole.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::core::json {
namespace {

// Writes `value` through the writer's calls, members in canonical order.
void write_sorted(CanonicalWriter &w, const Value &value) {
  if (const Array *items = value.as_array()) {
    w.begin_array();
    for (const Value &item : *items) {
      write_sorted(w, item);
    }
    w.end_array();
  } else if (const Object *members = value.as_object()) {
    std::vector<const Object::value_type *> order;
    for (const auto &member : *members) {
      order.push_back(&member);
    }
    // The sort orders pointers, so the object is left as it is. UTF-16 order differs from byte
    // order for characters above U+FFFF, as the surrogate-pair key in the test text shows.
    std::stable_sort(order.begin(), order.end(), [](const auto *a, const auto *b) {
      return compare_utf16(a->first, b->first);
    });
    w.begin_object();
    for (const auto *member : order) {
      w.key(member->first);
      write_sorted(w, member->second);
    }
    w.end_object();
  } else if (const std::string *s = value.as_string()) {
    w.string(*s);
  } else if (const Number *n = value.as_number()) {
    w.number(*n);
  } else if (const bool *b = value.as_bool()) {
    w.boolean(*b);
  } else {
    w.null();
  }
}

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
      // Runs of plain bytes longer than eight around every kind of escape.
      R"(["0123456789\"abcdefghi\\jklmnopqr\u001fstuvwxyz\u00e9\u00e9\u00e9\u00e9\n"])",
      R"([[[{"z":[{"y":1,"x":2},{"x":[],"y":{}}]}]],{"k":{"j":{"i":{"h":null}}}}])",
  };
  for (const char *text : texts) {
    const Value value = parse_json(text).value();
    CanonicalWriter w;
    write_sorted(w, value);
    EXPECT_EQ(w.text(), canonical_json(value)) << text;
  }
}

// Plays a script of writer calls: "{" "}" "[" "]", "k<name>" for a member
// name, "s<text>" for a string, "n<digits>" for a number, "t" for true.
template <class Out> void play(Out &out, const std::vector<std::string> &script) {
  for (const std::string &step : script) {
    // The step without its tag letter; for one-letter steps such as "{" it is empty.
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
    // Any other tag, such as "t", writes true.
    default:
      out.boolean(true);
    }
  }
}

TEST(CanonicalWriter, LeavesOutTheOmittedMembersOfTheOutermostObjectOnly) {
  using Script = std::vector<std::string>;
  const Script scripts[] = {
      {"{", "ka", "{", "kq", "t", "kx", "n1", "}", "kstatus", "s", "}"},
      {"{", "kid", "ss", "kstatus", "sdraft", "kvalidation", "[", "]", "}"},
      {"{", "kstatus", "{", "ka", "[", "{", "}", "]", "}", "}"},
      {"{", "kstatus", "[", "[", "n1", "]", "{", "kb", "t", "}", "]", "kz", "n2", "}"},
      {"{", "kb", "n0", "kvalidation", "sv", "kz", "{", "kstatus", "t", "}", "}"},
      {"[", "{", "kstatus", "t", "}", "{", "}", "]"},
      {"{", "ka", "t", "kz", "[", "{", "ka", "{", "}", "kb", "n1", "}", "n5", "]", "}"},
  };
  // Each script places status or validation at a different depth. The writer drops only those
  // members of the outermost object, so only the built value's top-level members are erased before
  // comparing.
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

TEST(CanonicalWriter, HandsItsTextToTheDrainInPieces) {
  const Value value =
      parse_json(R"({"a":[1,"xyz",{"b":null,"c":true}],"d":"\u0001","e":[[],{}]})").value();
  // The drain is called more than once only when the piece size is below the text's length. flush
  // hands over what remains and leaves text() empty.
  for (std::size_t piece : {1, 5, 64}) {
    std::string drained;
    int pieces = 0;
    CanonicalWriter w;
    w.drain_into(
        [&](std::string_view bytes) {
          drained += bytes;
          ++pieces;
        },
        piece);
    write_sorted(w, value);
    w.flush();
    EXPECT_EQ(drained, canonical_json(value)) << piece;
    EXPECT_TRUE(w.text().empty());
    EXPECT_EQ(pieces > 1, piece < drained.size()) << piece;
  }
}

} // namespace
} // namespace tobrek::core::json
