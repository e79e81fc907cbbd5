/*
 * Checks read_edit_op along the same argument path a ws_edit command uses. Each case's text is
 * placed as the `op` member of a command payload and read back into an EditOp. The result is then
 * compared with the expected variant value or, when refused, with the full error text that the
 * argument reader builds around the field reader's message.
 */
#include "lines/edit_op.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::lines {
namespace {

// Wraps the operation text as {"project":1,"op":<text>}, so Args::required reports a refused op
// under the field name `op` and the command `ws_edit`.
std::expected<EditOp, std::string> read(std::string_view op) {
  const records::Args args("ws_edit", std::string(R"({"project":1,"op":)") + std::string(op) + "}");
  return args.required<EditOp>("op", read_edit_op);
}

TEST(ReadEditOp, ReadsEveryVariant) {
  struct Case {
    const char *text;
    EditOp op;
  };
  // Shows the tolerant parts of the reader. A null `after` and a missing one both give
  // InsertAfter{}, unknown members such as `extra` are skipped, field names come back sorted
  // (colour before notes) with their white space kept, and a null field value becomes
  // std::nullopt.
  const Case cases[] = {
      {R"({"InsertAfter":{"after":null}})", InsertAfter{}},
      {R"({"InsertAfter":{}})", InsertAfter{}},
      {R"({"InsertAfter":{"after":-3}})", InsertAfter{-3}},
      {R"({"UpdateFields":{"id":4,"fields":{"notes":null,"colour":" white "}}})",
       UpdateFields{4, {{"colour", " white "}, {"notes", std::nullopt}}}},
      {R"({"SetSize":{"id":4,"text":"1200x1400"}})", SetSize{4, "1200x1400"}},
      {R"({"Duplicate":{"id":9}})", Duplicate{9}},
      {R"({"Delete":{"id":9,"extra":[1,{"x":2}]}})", Delete{9}},
      {R"({"InsertManual":{"after":2}})", InsertManual{2}},
      {R"({"AddLine":{"construction":5,"kind":"piece","fields":{}}})",
       AddLine{5, std::nullopt, "piece", {}}},
      {R"({"UpdateLine":{"construction":5,"id":6,"fields":{"length":"1200"}}})",
       UpdateLine{5, 6, {{"length", "1200"}}}},
      {R"({"DeleteLine":{"construction":5,"id":6}})", DeleteLine{5, 6}},
      {R"({"MoveLine":{"construction":5,"id":6,"to":0}})", MoveLine{5, 6, 0}},
  };
  for (const Case &c : cases) {
    auto got = read(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.op) << c.text;
  }
}

TEST(ReadEditOp, RefusesWithTheReadersMessages) {
  const std::string prefix = "invalid args `op` for command `ws_edit`: ";
  // Each message is the reader's own, after the prefix. A bare variant name is refused because
  // every variant carries a payload, and an unknown name lists all ten names in declared order. An
  // object with zero or two members is refused, ids must be whole numbers within i64 (2^63 is one
  // past its top), `to` must be unsigned, and a repeated field name is refused.
  const std::pair<const char *, const char *> cases[] = {
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"("Delete")", "invalid type: unit variant, expected struct variant EditOp::Delete"},
      {R"("Remove")",
       "unknown variant `Remove`, expected one of `InsertAfter`, `UpdateFields`, `SetSize`, "
       "`Duplicate`, `Delete`, `InsertManual`, `AddLine`, `UpdateLine`, `DeleteLine`, `MoveLine`"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"Delete":{"id":1},"Duplicate":{"id":1}})",
       "invalid value: map, expected map with a single key"},
      {R"({"Remove":{"id":1}})",
       "unknown variant `Remove`, expected one of `InsertAfter`, `UpdateFields`, `SetSize`, "
       "`Duplicate`, `Delete`, `InsertManual`, `AddLine`, `UpdateLine`, `DeleteLine`, `MoveLine`"},
      {R"({"Delete":{}})", "missing field `id`"},
      {R"({"Delete":{"id":1.0}})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"Delete":{"id":9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"Delete":{"id":"1"}})", R"(invalid type: string "1", expected i64)"},
      {R"({"MoveLine":{"construction":1,"id":2,"to":-1}})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"UpdateFields":{"id":1,"fields":{"notes":5}}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"UpdateFields":{"id":1,"fields":[]}})", "invalid type: sequence, expected a map"},
      {R"({"UpdateFields":{"id":1,"fields":{"a":"x","a":"y"}}})", "duplicate field `a`"},
      {R"({"Delete":null})", "invalid type: null, expected struct variant EditOp::Delete"},
  };
  for (const auto &[text, message] : cases) {
    auto got = read(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error(), prefix + message) << text;
  }
}

} // namespace
} // namespace tobrek::app::lines
