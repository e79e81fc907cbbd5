// The commands of a project's lines as the page calls them: through the
// loopback server of the real program on a temporary data folder, down to
// the workspace thread and the workspace file.
#include "shell/commands.hpp"

#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/temp_dir.hpp"
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tobrek::app::shell {
namespace {

using testing::Answer;
using testing::RunningShell;

// Each test starts the real program with the full command table on a fresh temporary data folder.
// SetUp fails the test if the program does not come up.
class LinesCommands : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(program.up()); }

  // Every call goes out as if from the window labelled main.
  Answer call(const std::string &command, const std::string &body) {
    return program.call("main", command, body);
  }
  // Expects status 200 and returns the parsed answer; a body that does not parse gives an empty
  // Value instead of failing here.
  core::json::Value ok(const std::string &command, const std::string &body) {
    const Answer a = call(command, body);
    EXPECT_EQ(a.status, 200) << command << " " << body << ": " << a.body;
    return core::json::parse_json(a.body).value_or(core::json::Value{});
  }
  // -1 covers a missing member, a non-number or a number that is not an i64, so a broken answer
  // shows as a wrong id instead of a crash.
  static std::int64_t number(const core::json::Value *v) {
    return v && v->as_number() ? v->as_number()->as_i64().value_or(-1) : -1;
  }
  // 0 when the member is missing or is not an array.
  static std::size_t count(const core::json::Value &v, std::string_view key) {
    const auto *member = v.find(key);
    return member && member->as_array() ? member->as_array()->size() : 0;
  }

  // Member order matters: dir is built before paths, and paths before program, whose setup lambda
  // reads paths through this.
  store::TempDir dir;
  Paths paths = resolve_paths((dir.path() / "data").string(), {}, {}).value();
  RunningShell program{build_command_table(),
                       [this](platform::Shell &app) { return setup_app(app, paths, "chromium"); }};
};

// One customer and one project are created, then one manual construction is inserted; its id is
// the row that AddLine and the line listing work on.
TEST_F(LinesCommands, EditUndoRedoAndListLinesThroughTheProgram) {
  const auto customer = number(ok("ws_create_customer", R"({"fields":{"name":"C"}})").find("id"));
  const auto project = number(
      ok("ws_create_project", fmt::format(R"({{"customer":{},"fields":{{"name":"P"}}}})", customer))
          .find("id"));
  const auto edit = [&](const std::string &op) {
    return call("ws_edit", fmt::format(R"({{"project":{},"op":{}}})", project, op));
  };

  // An insert answers the changed rows, the row to focus and the label of the step that undo would
  // revert.
  const Answer inserted = edit(R"({"InsertManual":{}})");
  ASSERT_EQ(inserted.status, 200) << inserted.body;
  const auto reply = core::json::parse_json(inserted.body).value();
  ASSERT_EQ(count(reply, "changed"), 1u);
  const auto row = number(reply.find("changed")->as_array()->front().find("id"));
  EXPECT_EQ(number(reply.find("focus")->find("id")), row);
  EXPECT_EQ(*reply.find("undoLabel")->as_string(), "insert");

  ASSERT_EQ(
      edit(fmt::format(
               R"({{"AddLine":{{"construction":{},"kind":"other","fields":{{"label":"Foam"}}}}}})",
               row))
          .status,
      200);
  const auto lines = ok("ws_manual_lines", fmt::format(R"({{"construction":{}}})", row));
  ASSERT_EQ(lines.as_array()->size(), 1u);
  EXPECT_EQ(*lines.as_array()->front().find("label")->as_string(), "Foam");

  // After undo, the redo label names the reverted AddLine and the line list is empty again; redo
  // then brings the one line back.
  const auto undone = ok("ws_undo", fmt::format(R"({{"project":{}}})", project));
  EXPECT_EQ(*undone.find("redoLabel"), core::json::Value("add_line"));
  EXPECT_TRUE(
      ok("ws_manual_lines", fmt::format(R"({{"construction":{}}})", row)).as_array()->empty());
  ok("ws_redo", fmt::format(R"({{"project":{}}})", project));
  EXPECT_EQ(ok("ws_manual_lines", fmt::format(R"({{"construction":{}}})", row)).as_array()->size(),
            1u);

  struct Case {
    std::string command;
    std::string body;
    std::string answer;
  };
  // Each refusal answers 422. Argument errors come as a JSON string naming the argument and the
  // command, workspace errors as a code with params. The ws_redo case fails because the redo above
  // left nothing to redo.
  const Case refused[] = {
      {"ws_edit", fmt::format(R"({{"project":{},"op":{{"Remove":{{"id":1}}}}}})", project),
       R"("invalid args `op` for command `ws_edit`: unknown variant `Remove`, expected one of )"
       R"(`InsertAfter`, `UpdateFields`, `SetSize`, `Duplicate`, `Delete`, `InsertManual`, )"
       R"(`AddLine`, `UpdateLine`, `DeleteLine`, `MoveLine`")"},
      {"ws_edit", fmt::format(R"({{"project":{},"op":{{"Delete":{{}}}}}})", project),
       R"("invalid args `op` for command `ws_edit`: missing field `id`")"},
      {"ws_edit", R"({"project":999,"op":{"InsertAfter":{}}})",
       R"({"code":"E_NOT_FOUND","params":{"id":"999"}})"},
      {"ws_edit",
       fmt::format(
           R"({{"project":{},"op":{{"UpdateFields":{{"id":{},"fields":{{"quantity":"0"}}}}}}}})",
           project, row),
       R"({"code":"E_QUANTITY_RANGE","params":{"field":"quantity"}})"},
      {"ws_undo", R"({"project":"1"})",
       R"("invalid args `project` for command `ws_undo`: invalid type: string \"1\", expected i64")"},
      {"ws_redo", fmt::format(R"({{"project":{}}})", project), R"({"code":"E_NOTHING_TO_REDO","params":{}})"},
      {"ws_manual_lines", R"({"construction":999})",
       R"({"code":"E_NOT_FOUND","params":{"id":"999"}})"},
  };
  for (const Case &c : refused) {
    const Answer a = call(c.command, c.body);
    EXPECT_EQ(a.status, 422) << c.body;
    EXPECT_EQ(a.body, c.answer) << c.body;
  }
}

} // namespace
} // namespace tobrek::app::shell
