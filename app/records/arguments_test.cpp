/*
 * Tests the argument readers of records/arguments.hpp by splicing each JSON text in as member "a"
 * of a command's arguments and reading it through Args::required, the same path a command takes.
 * Accepted texts are compared with records built by hand through their defaulted operator==.
 * Refused texts are compared word for word with the bare message left once the fixed prefix naming
 * argument and command is cut off. Cases cover defaults, ignored and refused keys, duplicates,
 * wrong types, the tagged records and the array forms of Expected and TestCaseInput.
 */
#include "records/arguments.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace tobrek::app::records {
namespace {

using core::catalog::GlassPosition;

// Reads `text` as the argument "a" of a command "c"; the bare message of a
// refusal, or the record.
template <class T, class F> std::expected<T, std::string> read(F reader, std::string_view text) {
  // The text is spliced in, not quoted, so it must itself be a JSON value: "5" gives {"a":5}, and
  // a malformed text breaks the whole argument object.
  const Args args("c", std::string(R"({"a":)") + std::string(text) + "}");
  auto got = args.required<T>("a", reader);
  if (!got) {
    // The prefix is checked before it is cut, so a refusal in another form fails here instead of
    // yielding a meaningless tail.
    const std::string prefix = "invalid args `a` for command `c`: ";
    EXPECT_EQ(got.error().substr(0, prefix.size()), prefix);
    return std::unexpected(got.error().substr(prefix.size()));
  }
  return got;
}

// One refused text and the whole message its reader must give once the prefix is gone; plain
// pointers let the cases be arrays of literals.
struct Refusal {
  const char *text;
  const char *message;
};

// ASSERT_FALSE returns from this helper at the first accepted text, so error() is never read on a
// success and the remaining cases of that reader are not run.
template <class T, class F> void expect_refusals(F reader, std::span<const Refusal> cases) {
  for (const Refusal &c : cases) {
    const auto got = read<T>(reader, c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
}

TEST(ArgumentRecords, RoundingSetting) {
  // The first element carries an unknown key "note", which is ignored; the second gives its
  // members in another order and the mode as the one-member map {"ceil":null}, which reads as the
  // same variant as the bare name.
  const auto ok = read<std::vector<RoundingSetting>>(
      read_rounding_settings,
      R"([{"outputKind":"cut_length","mode":"floor","increment":"1mm","note":"x"},)"
      R"({"increment":"2","mode":{"ceil":null},"outputKind":"accessory_count"}])");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok,
            (std::vector<RoundingSetting>{{OutputKind::cut_length, RoundingMode::floor, "1mm"},
                                          {OutputKind::accessory_count, RoundingMode::ceil, "2"}}));
  // The mode has no default, names are case sensitive ("Cut_length"), and a duplicate is refused
  // even for the unknown key "x" that would otherwise be ignored. Unlike Expected, the array form
  // of a setting is refused, and the outer value must itself be an array.
  const Refusal cases[] = {
      {R"([{"outputKind":"cut_length","increment":"1mm"}])", "missing field `mode`"},
      {R"([{"outputKind":"cut_length","mode":"round","increment":"1mm"}])",
       "unknown variant `round`, expected one of `half_even`, `half_away_from_zero`, `floor`, "
       "`ceil`"},
      {R"([{"outputKind":"Cut_length","mode":"floor","increment":"1mm"}])",
       "unknown variant `Cut_length`, expected one of `cut_length`, `glass_dimension`, "
       "`gasket_length`, `piece_count`, `accessory_count`"},
      {R"([{"outputKind":"cut_length","mode":"floor","increment":1}])",
       "invalid type: integer `1`, expected a string"},
      {R"([{"outputKind":"cut_length","mode":"floor","increment":"1","mode":"ceil"}])",
       "duplicate field `mode`"},
      {R"([{"outputKind":"cut_length","mode":"floor","increment":"1","x":1,"x":2}])",
       "duplicate field `x`"},
      {R"([["cut_length","floor","1mm"]])",
       "invalid type: sequence, expected struct RoundingSetting"},
      {R"({"outputKind":"cut_length"})", "invalid type: map, expected a sequence"},
  };
  expect_refusals<std::vector<RoundingSetting>>(read_rounding_settings, cases);
}

TEST(ArgumentRecords, QuickAdd) {
  // Only kind, code, name and lang are given: supplier reads as empty, unit and price as none, bar
  // lengths as empty.
  const auto bare = read<QuickAdd>(read_quick_add,
                                   R"({"kind":"profile","code":"P1","name":"Cadre","lang":"ar"})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(
      *bare,
      (QuickAdd{"profile", "P1", "Cadre", "", std::nullopt, std::nullopt, {}, store::Lang::ar}));
  // "unit":null reads as none, and the price stays the text "12,50" as typed; lang is again given
  // in the map form.
  const auto full = read<QuickAdd>(
      read_quick_add, R"({"lang":{"en":null},"barLengths":["6000","6500"],"price":"12,50",)"
                      R"("unit":null,"supplier":"Alu","name":"n","code":"c","kind":"k"})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(
      *full,
      (QuickAdd{"k", "c", "n", "Alu", std::nullopt, "12,50", {"6000", "6500"}, store::Lang::en}));
  // Unknown keys are refused with all eight names in declared order, barLengths spelt in
  // camelCase. A null is refused for a member that is not optional even where its absence is
  // allowed, and lang must be given although the struct defaults it.
  const Refusal cases[] = {
      {R"({"kind":"profile","code":"P1","name":"Cadre","lang":"fr","colour":"x"})",
       "unknown field `colour`, expected one of `kind`, `code`, `name`, `supplier`, `unit`, "
       "`price`, `barLengths`, `lang`"},
      {R"({"kind":"profile","code":"P1","name":"Cadre","lang":"fr","barLengths":null})",
       "invalid type: null, expected a sequence"},
      {R"({"kind":"profile","code":"P1","name":"Cadre","lang":"fr","supplier":null})",
       "invalid type: null, expected a string"},
      {R"({"kind":"profile","code":"P1","name":"Cadre"})", "missing field `lang`"},
      {R"({"kind":"profile","code":"P1","name":"Cadre","lang":"FR"})",
       "unknown variant `FR`, expected one of `fr`, `ar`, `en`"},
  };
  expect_refusals<QuickAdd>(read_quick_add, cases);
}

TEST(ArgumentRecords, MappingAndColumnRoles) {
  // Only columns and decimal are required; comparing with a default-built record whose decimal is
  // set checks every other default at once, and the field checks below spell them out.
  const auto bare = read<Mapping>(read_mapping, R"({"columns":[],"decimal":"dot"})");
  ASSERT_TRUE(bare) << bare.error();
  Mapping defaults;
  defaults.decimal = Mapping::Decimal::dot;
  EXPECT_EQ(*bare, defaults);
  EXPECT_EQ(bare->supplier, "");
  EXPECT_EQ(bare->sheet, 0u);
  EXPECT_EQ(bare->first_row, 1u);
  EXPECT_FALSE(bare->round_half_up);
  EXPECT_EQ(bare->new_codes, Mapping::NewCodes::skip);
  EXPECT_EQ(bare->new_kind, "profile");
  EXPECT_EQ(bare->default_unit, "piece");

  using Role = ColumnRole::Role;
  // A price column without a finish is written three ways, absent, null and last with 4 before the
  // tag, and a "width" on a code column is ignored because the plain roles ignore other keys.
  const auto columns = read<Mapping>(
      read_mapping, R"({"decimal":"comma","columns":[{"role":"price"},{"role":"price",)"
                    R"("finishId":null},{"finishId":4,"role":"price"},{"role":"code","width":3},)"
                    R"({"role":"ignore"}],"newCodes":"create","sheet":2,"firstRow":3})");
  ASSERT_TRUE(columns) << columns.error();
  EXPECT_EQ(columns->columns, (std::vector<ColumnRole>{{Role::price, std::nullopt},
                                                       {Role::price, std::nullopt},
                                                       {Role::price, 4},
                                                       {Role::code, std::nullopt},
                                                       {Role::ignore, std::nullopt}}));
  EXPECT_EQ(columns->new_codes, Mapping::NewCodes::create);
  EXPECT_EQ(columns->sheet, 2u);
  EXPECT_EQ(columns->first_row, 3u);

  // The sheet is unsigned, so -1 is refused; a price column names only finishId as allowed; a bare
  // string is not a tagged column; finishId 1.5 is refused as i64. Enums of two names word their
  // refusal with "or".
  const Refusal cases[] = {
      {R"({"columns":[],"decimal":"dot","sheet":-1})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"columns":[{"role":"price","finish":2}],"decimal":"dot"})",
       "unknown field `finish`, expected `finishId`"},
      {R"({"columns":[{"width":2}],"decimal":"dot"})", "missing field `role`"},
      {R"({"columns":[{"role":"colour"}],"decimal":"dot"})",
       "unknown variant `colour`, expected one of `ignore`, `code`, `name`, `unit`, `price`"},
      {R"({"columns":["code"],"decimal":"dot"})",
       R"(invalid type: string "code", expected internally tagged enum Role)"},
      {R"({"columns":[{"role":"price","finishId":1.5}],"decimal":"dot"})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"columns":[],"decimal":"point"})", "unknown variant `point`, expected `comma` or `dot`"},
      {R"({"columns":[]})", "missing field `decimal`"},
      {R"({"columns":[],"decimal":"dot","newCodes":"keep"})",
       "unknown variant `keep`, expected `create` or `skip`"},
      {R"({"columns":[],"decimal":"dot","separator":";"})",
       "unknown field `separator`, expected one of `supplier`, `sheet`, `firstRow`, `columns`, "
       "`decimal`, `roundHalfUp`, `newCodes`, `newKind`, `defaultUnit`"},
  };
  expect_refusals<Mapping>(read_mapping, cases);
}

TEST(ArgumentRecords, ImportSource) {
  // The file kind ignores "text" even when it is the number 5, so text stays empty.
  const auto file = read<ImportSource>(read_import_source, R"({"kind":"file","text":5})");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->kind, ImportSource::Kind::file);
  const auto paste = read<ImportSource>(read_import_source, R"({"text":"a\tb","kind":"paste"})");
  ASSERT_TRUE(paste) << paste.error();
  EXPECT_EQ(*paste, (ImportSource{ImportSource::Kind::paste, "a\tb"}));
  // The paste kind refuses every key but text and needs it; kind itself has no default.
  const Refusal cases[] = {
      {R"({"kind":"paste","text":"x","sheet":1})", "unknown field `sheet`, expected `text`"},
      {R"({"kind":"paste"})", "missing field `text`"},
      {R"({"text":"x"})", "missing field `kind`"},
      {R"({"kind":"url"})", "unknown variant `url`, expected `file` or `paste`"},
      {R"("file")", R"(invalid type: string "file", expected internally tagged enum ImportSource)"},
  };
  expect_refusals<ImportSource>(read_import_source, cases);
}

TEST(ArgumentRecords, TestCaseInputAndExpected) {
  // "ends":null reads as none, and the absent position and note read as none.
  const auto ok = read<TestCaseInput>(
      read_test_case_input,
      R"({"typology":"t1","name":"Case","inputs":{"width":"1200","height":"1000"},)"
      R"("expected":[{"role":"top","kind":"cut_length","value":"1150","ends":["45","45"]},)"
      R"({"role":"glass","kind":"glass_dimension","position":"width","value":"1100",)"
      R"("ends":null}],"sourceDocument":"Doc","sourcePage":"12"})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->inputs.at("width"), "1200");
  ASSERT_EQ(ok->expected.size(), 2u);
  EXPECT_EQ(ok->expected[0].ends, (std::array<std::string, 2>{"45", "45"}));
  EXPECT_EQ(ok->expected[1].position, GlassPosition::width);
  EXPECT_FALSE(ok->expected[1].ends);
  EXPECT_FALSE(ok->note);

  // Wraps one Expected into an otherwise valid TestCaseInput, so each refusal in the first group
  // comes from that element.
  const auto one = [](std::string expected) {
    return R"({"typology":"t","name":"n","inputs":{},"sourceDocument":"d","sourcePage":"p",)"
           R"("expected":[)" +
           expected + "]}";
  };
  // ends must be exactly two strings: one or none report the tuple size, three report too many
  // elements. The last cases need inputs to be an object of strings and sourcePage to be present.
  const std::string cases[][2] = {
      {one(R"({"role":"r","kind":"cut_length","value":"1","position":"depth"})"),
       "unknown variant `depth`, expected `width` or `height`"},
      {one(R"({"role":"r","kind":"cut_length","value":"1","ends":["45"]})"),
       "invalid length 1, expected a tuple of size 2"},
      {one(R"({"role":"r","kind":"cut_length","value":"1","ends":[]})"),
       "invalid length 0, expected a tuple of size 2"},
      {one(R"({"role":"r","kind":"cut_length","value":"1","ends":["1","2","3"]})"),
       "invalid length 3, expected fewer elements in array"},
      {one(R"({"role":"r","kind":"cut_length","value":"1","ends":"45"})"),
       R"(invalid type: string "45", expected a tuple of size 2)"},
      {one(R"({"role":"r","kind":"cut_length","value":"1","ends":[45,"1"]})"),
       "invalid type: integer `45`, expected a string"},
      {one(R"({"role":"r","kind":"cut_length","value":"1","note":"x"})"),
       "unknown field `note`, expected one of `role`, `kind`, `position`, `value`, `ends`"},
      {one(R"({"role":"r","value":"1"})"), "missing field `kind`"},
      {R"({"typology":"t","name":"n","inputs":{"w":1},"expected":[],"sourceDocument":"d",)"
       R"("sourcePage":"p"})",
       "invalid type: integer `1`, expected a string"},
      {R"({"typology":"t","name":"n","inputs":{},"expected":[],"sourceDocument":"d"})",
       "missing field `sourcePage`"},
      {R"({"typology":"t","name":"n","inputs":[],"expected":[],"sourceDocument":"d",)"
       R"("sourcePage":"p"})",
       "invalid type: sequence, expected a map"},
  };
  for (const auto &c : cases) {
    const auto got = read<TestCaseInput>(read_test_case_input, c[0]);
    ASSERT_FALSE(got) << c[0];
    EXPECT_EQ(got.error(), c[1]) << c[0];
  }
}

// Both records also read as the arrays of their values in declared order.
TEST(ArgumentRecords, TestCaseInputAndExpectedAsArrays) {
  // The same record twice: as an object, and below as arrays where note must be given as null and
  // the glass Expected leaves out its trailing ends, with its kind in map form.
  const auto object = read<TestCaseInput>(
      read_test_case_input,
      R"({"typology":"t","name":"n","inputs":{"W":"1m"},"expected":[)"
      R"({"role":"top","kind":"cut_length","value":"1mm","ends":["45","90"]},)"
      R"({"role":"glass","kind":"glass_dimension","position":"width","value":"2mm"}],)"
      R"("sourceDocument":"d","sourcePage":"p","note":null})");
  const auto array = read<TestCaseInput>(
      read_test_case_input, R"(["t","n",{"W":"1m"},[["top","cut_length",null,"1mm",["45","90"]],)"
                            R"(["glass",{"glass_dimension":null},"width","2mm"]],"d","p",null])");
  ASSERT_TRUE(object) << object.error();
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*array, *object);

  // The array form of TestCaseInput needs all seven values although note may be absent from the
  // object form; an Expected array needs four or five values, and its kind is checked by name as
  // in the object form.
  const std::string cases[][2] = {
      {R"(["t","n",{},[],"d","p"])",
       "invalid length 6, expected struct TestCaseInput with 7 elements"},
      {R"(["t","n",{},[],"d","p",null,1])", "invalid length 8, expected fewer elements in array"},
      {R"(["t","n",{},[["r","cut_length",null]],"d","p",null])",
       "invalid length 3, expected struct Expected with 5 elements"},
      {R"(["t","n",{},[["r","cut_length",null,"1mm",null,2]],"d","p",null])",
       "invalid length 6, expected fewer elements in array"},
      {R"(["t","n",{},[["r","depth",null,"1mm"]],"d","p",null])",
       "unknown variant `depth`, expected one of `cut_length`, `glass_dimension`, "
       "`gasket_length`, `piece_count`, `accessory_count`"},
  };
  for (const auto &c : cases) {
    const auto got = read<TestCaseInput>(read_test_case_input, c[0]);
    ASSERT_FALSE(got) << c[0];
    EXPECT_EQ(got.error(), c[1]) << c[0];
  }
}

TEST(ArgumentRecords, DraftOperations) {
  using namespace draft_op;
  struct Case {
    const char *text;
    DraftOp op;
  };
  // A null value is a Set of null; the Insert value is compared with the parsed JSON; remove
  // ignores "note"; cite_fictional takes the snake_case key document_index.
  const Case ok[] = {
      {R"({"op":"set","pointer":"/name","value":"New name"})", Set{"/name", "New name"}},
      {R"({"pointer":"/name","op":"set","value":null})", Set{"/name", nullptr}},
      {R"({"op":"insert","pointer":"/profiles","index":2,"value":{"b":[1.5]}})",
       Insert{"/profiles", 2, *core::json::parse_json(R"({"b":[1.5]})")}},
      {R"({"op":"remove","pointer":"/profiles/0","index":0,"note":"x"})", Remove{"/profiles/0", 0}},
      {R"({"op":"move","pointer":"/typologies","from":2,"to":0})", Move{"/typologies", 2, 0}},
      {R"({"op":"cite_fictional","document_index":1})", CiteFictional{1}},
  };
  for (const Case &c : ok) {
    const auto got = read<DraftOp>(read_draft_op, c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.op) << c.text;
  }
  // An index of 1.0 is refused as not an integer, duplicates are refused inside the value too
  // ("k"), and neither a number nor an array is a tagged op.
  const Refusal cases[] = {
      {R"({"op":"insert","pointer":"/profiles","value":{}})", "missing field `index`"},
      {R"({"op":"move","pointer":"/typologies","from":2,"to":-1})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"op":"remove","pointer":"/p","index":1.0})",
       "invalid type: floating point `1.0`, expected usize"},
      {R"({"op":"cite_fictional","documentIndex":1})", "missing field `document_index`"},
      {R"({"op":"rename"})",
       "unknown variant `rename`, expected one of `set`, `insert`, `remove`, `move`, "
       "`cite_fictional`"},
      {R"({"pointer":"/a","value":1})", "missing field `op`"},
      {R"({"op":"set","op":"set","pointer":"/a","value":1})", "duplicate field `op`"},
      {R"({"op":"set","pointer":"/a","value":1,"value":2})", "duplicate field `value`"},
      {R"({"op":"set","pointer":"/a","value":{"k":1,"k":2}})", "duplicate field `k`"},
      {"5", "invalid type: integer `5`, expected internally tagged enum DraftOp"},
      {R"(["set","/a",1])", "invalid type: sequence, expected internally tagged enum DraftOp"},
  };
  expect_refusals<DraftOp>(read_draft_op, cases);
  // The whole text a page sees.
  EXPECT_EQ(Args("catalogue_draft_op", R"({"system":"s","op":{}})")
                .required<DraftOp>("op", read_draft_op)
                .error(),
            "invalid args `op` for command `catalogue_draft_op`: missing field `op`");
}

} // namespace
} // namespace tobrek::app::records
