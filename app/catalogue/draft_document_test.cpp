/*
 * Tests of the draft operations. A table of set, insert, remove and move cases runs on a small
 * document with escaped keys, and each refused case checks that the document is left unchanged.
 * Further tests check that the value limit is tested before the place, that citing replaces only
 * bare markers outside the sources, and that a whole edit of the example system is stored sorted
 * and indented and read back strictly.
 */
#include "catalogue/draft_document.hpp"

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "catalog/reader.hpp"
#include "testdata/errors.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::app::catalogue {
namespace {

namespace json = core::json;
namespace op = records::draft_op;

// value() throws on text that does not parse, failing the test.
json::Value parse(std::string_view text) { return json::parse_json(text).value(); }

using tobrek::app::testdata::issue;
// The refusal apply_to_document gives for a bad place, with the pointer as its path parameter.
store::AppError path_error(std::string path) { return issue("E_DRAFT_PATH", {{"path", path}}); }

// One operation on a small document: what it leaves, or its refusal.
struct Case {
  const char *what;
  DraftOp op;
  // Left empty for a case that expects an error.
  std::string result; // compact JSON, when it applies
  std::optional<store::AppError> error = std::nullopt;
};

TEST(DraftDocument, PointerOperationsChangeOnlyPlacesThatExist) {
  // The keys "a/b", "m~n" and "~1" can only be named through the escapes ~1 and ~0.
  const std::string start = R"({"a":[1,2,3],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})";
  const std::string p300(300, 'p');
  // Set at a missing index, "-" or a leading zero fails because set adds only object members; the
  // 257-byte pointer reports a slash and 255 x because the path keeps 256 characters.
  const Case cases[] = {
      {"set replaces a member", op::Set{"/s", "y"},
       R"({"a":[1,2,3],"o":{"a/b":1,"m~n":2,"~1":3},"s":"y"})"},
      {"set replaces an element", op::Set{"/a/1", nullptr},
       R"({"a":[1,null,3],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"set adds a member to an object", op::Set{"/o/new", true},
       R"({"a":[1,2,3],"o":{"a/b":1,"m~n":2,"new":true,"~1":3},"s":"x"})"},
      {"~1 names a slash", op::Set{"/o/a~1b", 9},
       R"({"a":[1,2,3],"o":{"a/b":9,"m~n":2,"~1":3},"s":"x"})"},
      {"~0 names a tilde", op::Set{"/o/m~0n", 9},
       R"({"a":[1,2,3],"o":{"a/b":1,"m~n":9,"~1":3},"s":"x"})"},
      {"~01 names ~1", op::Set{"/o/~01", 9},
       R"({"a":[1,2,3],"o":{"a/b":1,"m~n":2,"~1":9},"s":"x"})"},
      {"set never adds an element", op::Set{"/a/3", 4}, "", path_error("/a/3")},
      {"- is no index", op::Set{"/a/-", 4}, "", path_error("/a/-")},
      {"no leading zero", op::Set{"/a/01", 4}, "", path_error("/a/01")},
      {"a text cannot be entered", op::Set{"/s/x", 4}, "", path_error("/s/x")},
      {"empty pointer", op::Set{"", 4}, "", path_error("")},
      {"no leading slash", op::Set{"s", 4}, "", path_error("s")},
      {"257 bytes", op::Set{"/" + std::string(256, 'x'), 4}, "",
       path_error("/" + std::string(255, 'x'))},
      {"the path keeps 256 characters", op::Set{p300, 4}, "", path_error(p300.substr(0, 256))},
      {"insert at the length appends", op::Insert{"/a", 3, 4},
       R"({"a":[1,2,3,4],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"insert at 0", op::Insert{"/a", 0, 0},
       R"({"a":[0,1,2,3],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"insert beyond the length", op::Insert{"/a", 4, 4}, "", path_error("/a")},
      {"insert into an object", op::Insert{"/o", 0, 4}, "", path_error("/o")},
      {"remove", op::Remove{"/a", 1}, R"({"a":[1,3],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"remove at the length", op::Remove{"/a", 3}, "", path_error("/a")},
      {"remove a member", op::Remove{"/o", 0}, "", path_error("/o")},
      {"move forward", op::Move{"/a", 0, 2},
       R"({"a":[2,3,1],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"move back", op::Move{"/a", 2, 0}, R"({"a":[3,1,2],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"move in place", op::Move{"/a", 1, 1},
       R"({"a":[1,2,3],"o":{"a/b":1,"m~n":2,"~1":3},"s":"x"})"},
      {"move to the length", op::Move{"/a", 0, 3}, "", path_error("/a")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh parse so cases cannot affect each other.
    json::Value doc = parse(start);
    auto applied = apply_to_document(doc, c.op);
    if (c.error) {
      ASSERT_FALSE(applied.has_value());
      EXPECT_EQ(applied.error(), *c.error);
      // A refused operation must leave the document exactly as parsed.
      EXPECT_EQ(doc, parse(start));
    } else {
      ASSERT_TRUE(applied.has_value()) << store::fmt_app_error(applied.error());
      // Keys come out in byte order, which is why "new" lands between "m~n" and "~1".
      EXPECT_EQ(json::write_compact(doc), c.result);
    }
  }
}

TEST(DraftDocument, TheValueLimitComesBeforeThePlace) {
  // {"k":"…"} of exactly the limit, then one byte more.
  const std::string fits(max_draft_value_bytes - 8, 'v');
  json::Value at_limit(json::Object{{"k", json::Value(fits)}});
  ASSERT_EQ(json::write_compact(at_limit).size(), max_draft_value_bytes);
  json::Value doc = parse(R"({"a":[]})");
  // A value at the limit is accepted.
  EXPECT_TRUE(apply_to_document(doc, op::Insert{"/a", 0, at_limit}).has_value());
  json::Value over(json::Object{{"k", json::Value(fits + "v")}});
  const auto too_long = issue("E_TEXT_TOO_LONG", {{"field", "/nowhere"}, {"limit", "262144"}});
  // The size is checked first, so the over-limit value at a missing place gives the size error,
  // not the path error.
  EXPECT_EQ(apply_to_document(doc, op::Set{"/nowhere", over}).error(), too_long);
  // Remove carries no value, so the same missing place gives E_DRAFT_PATH.
  EXPECT_EQ(apply_to_document(doc, op::Remove{"/nowhere", 0}).error(), path_error("/nowhere"));
}

TEST(DraftDocument, CitingReplacesOnlyBareFictionalMarkersOutsideTheSources) {
  // Source 0 is itself a marker, source 1 a document and source 2 another kind; c[1] has an extra
  // member and so is no bare marker.
  const std::string start =
      R"({"sources":[{"kind":"fictional"},{"kind":"document","title":"T"},{"kind":"other"}],)"
      R"("c":[{"source":{"kind":"fictional"}},{"source":{"kind":"fictional","note":"x"}}],)"
      R"("m":{"kind":"fictional"}})";
  json::Value doc = parse(start);
  ASSERT_TRUE(apply_to_document(doc, op::CiteFictional{1}).has_value());
  // Only c[0].source and m change; the marker in sources and the one with a note stay.
  EXPECT_EQ(
      json::write_compact(doc),
      R"({"c":[{"source":{"kind":"document","title":"T"}},)"
      R"({"source":{"kind":"fictional","note":"x"}}],"m":{"kind":"document","title":"T"},)"
      R"("sources":[{"kind":"fictional"},{"kind":"document","title":"T"},{"kind":"other"}]})");
  // Nothing left to replace still applies.
  EXPECT_TRUE(apply_to_document(doc, op::CiteFictional{1}).has_value());
  // Index 0 is fictional, 2 another kind and 3 past the end; each is refused with that source's
  // pointer.
  for (std::uint64_t index : {0u, 2u, 3u}) {
    json::Value again = parse(start);
    EXPECT_EQ(apply_to_document(again, op::CiteFictional{index}).error(),
              path_error("/sources/" + std::to_string(index)));
  }
}

TEST(DraftDocument, AnEditedTextIsStoredIndentedAndSortedAndReadStrictly) {
  const std::string example(core::catalog::example_system_json());
  auto edited = edit_draft_text(example, op::Set{"/name", "Renamed"});
  ASSERT_TRUE(edited.has_value()) << store::fmt_app_error(edited.error());
  EXPECT_EQ(edited->system.name, "Renamed");
  // The stored form starts with the first key in byte order, indented by two spaces.
  EXPECT_TRUE(edited->text.starts_with("{\n  \"accessories\": [\n")) << edited->text.substr(0, 40);
  // Writing the stored text again gives the same text, so it is already in stored form.
  EXPECT_EQ(edited->text, write_draft_json(parse_stored_json(edited->text).value()));

  // A member the reader does not know, a fraction and a wrong kind break the
  // document; the reader's code is named at the place of the change.
  EXPECT_EQ(edit_draft_text(example, op::Set{"/colour", "red"}).error(),
            issue("E_DRAFT_INVALID", {{"codes", "E_STRUCTURE"}, {"path", "/colour"}}));
  // A fraction where the revision belongs is refused; only the code is compared.
  EXPECT_EQ(edit_draft_text(example, op::Set{"/revision", parse("2.0")}).error().issue()->code,
            "E_DRAFT_INVALID");
  // Source 0 of the example is not a document, so the edit fails with E_DRAFT_PATH before any
  // reading.
  EXPECT_EQ(edit_draft_text(example, op::CiteFictional{0}).error(), path_error("/sources/0"));
  // Unreadable stored text gives an Other error rather than a coded one.
  EXPECT_EQ(edit_draft_text("{", op::Set{"/name", "x"}).error().kind(), store::AppErrorKind::Other);
}

} // namespace
} // namespace tobrek::app::catalogue
