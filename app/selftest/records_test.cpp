/*
 * Tests how step outcomes become records and set the run flag, the exact result-file text with its
 * escaping and its refusal of non-UTF-8 text, the write and exit-code rules, and the small failure
 * helpers.
 */
#include "selftest/records.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

TEST(SelftestRecords, OutcomesBecomeRecordsAndTheRunFailsWithAnyFailure) {
  RunRecords run;
  record_selftest_step(run, "a", std::string("done"));
  EXPECT_TRUE(run.ok);
  record_selftest_step(run, "b",
                       std::unexpected(store::error_with_param(
                           store::coded_error(store::ErrorCode::E_PRINT_FAILED), "reason", "r")));
  record_selftest_step(run, "c", std::unexpected(AppError::db(1, "no such table: x")));
  record_selftest_step(run, "d", std::unexpected(AppError::io(2, "No such file")));
  record_selftest_step(run, "e", std::string("later"));
  // The run stays failed even though step e passed after the failures.
  EXPECT_FALSE(run.ok);
  const std::vector<StepRecord> expected = {{"a", true, "done"},
                                            {"b", false, "E_PRINT_FAILED"},
                                            {"c", false, "database error: no such table: x"},
                                            {"d", false, "io error: No such file"},
                                            {"e", true, "later"}};
  EXPECT_EQ(run.steps, expected);
}

TEST(SelftestRecords, TheResultFileIsIndentedWithMembersInNameOrder) {
  EXPECT_EQ(result_file_text({}), "[]");
  // Non-ASCII UTF-8 is kept as is, while quote, backslash and line feed are escaped.
  EXPECT_EQ(result_file_text({{"kv_roundtrip", true, "مرحبا \"q\" \\ \n"}, {"x", false, "e"}}),
            "[\n"
            "  {\n"
            "    \"detail\": \"مرحبا \\\"q\\\" \\\\ \\n\",\n"
            "    \"ok\": true,\n"
            "    \"step\": \"kv_roundtrip\"\n"
            "  },\n"
            "  {\n"
            "    \"detail\": \"e\",\n"
            "    \"ok\": false,\n"
            "    \"step\": \"x\"\n"
            "  }\n"
            "]");
  // A text that is not UTF-8 cannot be written as JSON.
  EXPECT_FALSE(result_file_text({{"backup", true, "/tmp/\xff"}}).has_value());
}

TEST(SelftestRecords, TheExitCodeIsZeroOnlyWhenAllPassedAndTheFileWasWritten) {
  store::TempDir dir;
  EXPECT_TRUE(write_result_file(dir.path(), {{"a", true, "d"}}));
  std::ifstream in(dir / "selftest.json");
  // The file ends with ']', so no line feed is written after it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).back(), ']');
  // The folder does not exist, so the file cannot be opened.
  EXPECT_FALSE(write_result_file(dir / "missing", {{"a", true, "d"}}));
  // A truncated byte sequence is not UTF-8, so there is no text and the write reports false.
  EXPECT_FALSE(write_result_file(dir.path(), {{"a", true, "\xc3"}}));

  EXPECT_EQ(selftest_exit_code(true, true), 0);
  EXPECT_EQ(selftest_exit_code(false, true), 1);
  EXPECT_EQ(selftest_exit_code(true, false), 1);
}

TEST(SelftestRecords, FailureRoutines) {
  EXPECT_EQ(optional_debug(std::nullopt), "None");
  EXPECT_EQ(optional_debug(std::string("a\"b")), R"(Some("a\"b"))");
  // The parse fault on the second line keeps its position in the displayed error.
  const auto fault = json_error_to_app_error(core::json::parse_json("{\n  \"a\": }"));
  ASSERT_FALSE(fault.has_value());
  EXPECT_NE(store::fmt_app_error(fault.error()).find(" at line 2 column "), std::string::npos)
      << store::fmt_app_error(fault.error());
}

} // namespace
} // namespace tobrek::app::selftest
