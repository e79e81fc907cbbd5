/*
 * Pins the exact JSON text that command failures and export rows produce. Coded issues become
 * code/params objects, and other errors become their display text as an escaped JSON string. Text
 * that is not UTF-8 makes app_error_to_json fail, yet command_error_value still answers, and
 * json_string_text repairs it. Reader errors keep line and column only when they are set, and
 * export rows become camelCase objects in input order.
 */
#include "shell/answers.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::shell {
namespace {

using store::AppError;
using store::IssueError;

TEST(ErrorValue, CodedIssuesAreObjectsEverythingElseItsText) {
  struct Case {
    AppError error;
    std::string value;
  };
  // The params come out with field before limit although limit was given first, so the written
  // order does not follow the input.
  const Case cases[] = {
      {AppError{IssueError{"E_NOTHING_TO_UNDO", {}}},
       R"({"code":"E_NOTHING_TO_UNDO","params":{}})"},
      {AppError{IssueError{"E_TEXT_TOO_LONG", {{"limit", "120"}, {"field", "name"}}}},
       R"({"code":"E_TEXT_TOO_LONG","params":{"field":"name","limit":"120"}})"},
      {AppError::db(1, "no such table: kv"), R"("database error: no such table: kv")"},
      {AppError::io(2, "No such file or directory"), R"("io error: No such file or directory")"},
      {AppError::other("workspace stopped"), R"("workspace stopped")"},
      {AppError::other("devis:settings is written by the app only"),
       R"("devis:settings is written by the app only")"},
      {AppError::other("line\n\"quoted\""), R"("line\n\"quoted\"")"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(command_error_value(c.error), c.value);
}

TEST(ErrorValue, ATextThatIsNotUtf8StillAnswers) {
  // A lone 0xff byte is never valid UTF-8, so this database message fails the check.
  const AppError bad = AppError::db(1, "disk \xff");
  EXPECT_FALSE(app_error_to_json(bad).has_value());
  EXPECT_EQ(command_error_value(bad), R"("the error holds a text that is not UTF-8")");
  // json_string_text replaces the bad byte with U+FFFD, encoded EF BF BD, instead of refusing the
  // text.
  EXPECT_EQ(json_string_text("a\xff"), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonErrors, KeepTheirPositionWhenTheyHaveOne) {
  core::json::JsonError placed{core::json::JsonFault::syntax, "expected value", 3, 7};
  EXPECT_EQ(store::fmt_app_error(json_error_into_app_error(placed)),
            "expected value at line 3 column 7");
  // A line and column of zero count as no position, so the message stands alone.
  core::json::JsonError bare{core::json::JsonFault::shape, "missing field `name`", 0, 0};
  EXPECT_EQ(store::fmt_app_error(json_error_into_app_error(bare)), "missing field `name`");
}

TEST(ExportRows, AnArrayOfTenKeyObjectsInTheGivenOrder) {
  EXPECT_EQ(export_rows_json({}).value(), "[]");
  documents::ExportRow first{.id = 7,
                             .project_id = 3,
                             .project_name = "Villa \"B\"",
                             .customer_name = "Benali",
                             .plan_id = 12,
                             .documents = {"cutting", "glazing"},
                             .language = "ar",
                             .path = "/exports/a.pdf",
                             .created_at = "2026-03-14 09:15",
                             .missing = true};
  // A default row writes zeros, empty strings and false, and a single empty document name still
  // makes a one-element array.
  documents::ExportRow second;
  second.id = 5;
  second.documents = {""};
  second.language = "fr";
  EXPECT_EQ(export_rows_json({first, second}).value(),
            R"([{"id":7,"projectId":3,"projectName":"Villa \"B\"","customerName":"Benali",)"
            R"("planId":12,"documents":["cutting","glazing"],"language":"ar",)"
            R"("path":"/exports/a.pdf","createdAt":"2026-03-14 09:15","missing":true},)"
            R"({"id":5,"projectId":0,"projectName":"","customerName":"","planId":0,)"
            R"("documents":[""],"language":"fr","path":"","createdAt":"","missing":false}])");
  // One bad byte in any row's text fails the whole array; the row is not dropped.
  second.path = "/exports/\xff.pdf";
  EXPECT_FALSE(export_rows_json({first, second}).has_value());
}

} // namespace
} // namespace tobrek::app::shell
