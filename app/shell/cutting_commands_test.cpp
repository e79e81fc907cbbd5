// The cutting settings and stock commands through the real switch and the
// workspace thread: arguments read before the workspace is asked, answers as
// the page reads them.
#include "shell/commands.hpp"

#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::shell {
namespace {

using testing::RunningShell;

class CuttingCommands : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(program.up()); }

  void expect(const std::string &command, const std::string &body, int status,
              const std::string &answer) {
    const auto a = program.call("main", command, body);
    EXPECT_EQ(a.status, status) << command << " " << body;
    EXPECT_EQ(a.body, answer) << command << " " << body;
  }

  store::TempDir dir;
  Paths paths = resolve_paths((dir.path() / "data").string(), {}, {}).value();
  RunningShell program{build_command_table(),
                       [this](platform::Shell &app) { return setup_app(app, paths, "chromium"); }};
};

TEST_F(CuttingCommands, SettingsAreReadAndReplacedAsAWhole) {
  const std::string empty =
      R"({"kerf":null,"startTrim":null,"endTrim":null,"minOffcut":null,"ready":false,)"
      R"("missing":["kerf","start_trim","end_trim","min_offcut"]})";
  expect("ws_get_cutting_settings", "{}", 200, empty);
  // A settings object without minOffcut never reaches the workspace.
  expect(
      "ws_set_cutting_settings", R"({"settings":{"kerf":"3","startTrim":"0","endTrim":"0"}})", 422,
      R"("invalid args `settings` for command `ws_set_cutting_settings`: missing field `minOffcut`")");
  expect("ws_get_cutting_settings", "", 200, empty);
  const std::string stored =
      R"({"kerf":"3mm","startTrim":"0mm","endTrim":"0mm","minOffcut":"300mm","ready":true,)"
      R"("missing":[]})";
  expect("ws_set_cutting_settings",
         R"({"settings":{"kerf":"3","startTrim":"0","endTrim":"0","minOffcut":"300","x":1}})", 200,
         stored);
  expect("ws_set_cutting_settings", R"({"settings":["3","-1","0","300"]})", 422,
         R"({"code":"E_ENTRY_NEGATIVE","params":{"field":"start_trim"}})");
  expect("ws_get_cutting_settings", "{}", 200, stored);
}

// The program's own example articles are there from the start: the three
// profiles (ids 1 to 3) and the accessories after them.
TEST_F(CuttingCommands, StockAddListDiscardAndProfiles) {
  expect("ws_stock_list", R"({"status":null})", 200, "[]");
  expect("ws_stock_profiles", "{}", 200,
         R"([{"id":1,"code":"EX-100","name":"Example frame","barLengthsMm":["6000","6500"]},)"
         R"({"id":2,"code":"EX-200","name":"Example sash","barLengthsMm":["6000","6500"]},)"
         R"({"id":3,"code":"EX-300","name":"Example meeting profile","barLengthsMm":["6000"]}])");
  expect("ws_stock_add", R"({"itemId":99,"colour":"","length":"1250"})", 422,
         R"({"code":"E_NOT_FOUND","params":{"id":"99","what":"item"}})");
  expect("ws_stock_add", R"({"itemId":5,"colour":"","length":"1250"})", 422,
         R"({"code":"E_ITEM_FIELD","params":{"field":"item"}})");
  expect(
      "ws_stock_add", R"({"itemId":"1","colour":"","length":"1250"})", 422,
      R"("invalid args `itemId` for command `ws_stock_add`: invalid type: string \"1\", expected i64")");
  const std::string offcut =
      R"({"id":1,"code":"M1","systemId":"","itemId":1,"articleCode":"EX-100",)"
      R"("articleName":"Example frame","colour":"RAL 9016","lengthNm":"1250000000",)"
      R"("lengthMm":"1250","status":"available","sourcePlanId":null,"usedByPlanId":null})";
  expect("ws_stock_add", R"({"itemId":1,"colour":" RAL 9016 ","length":"1250"})", 200, offcut);
  expect("ws_stock_list", "{}", 200, "[" + offcut + "]");
  expect("ws_stock_list", R"({"status":"used"})", 200, "[]");
  expect("ws_stock_discard", R"({"id":1})", 200, "null");
  expect("ws_stock_discard", R"({"id":1})", 422,
         R"({"code":"E_OFFCUT_NOT_AVAILABLE","params":{"code":"M1"}})");
  expect("ws_stock_discard", R"({"id":9999})", 422,
         R"({"code":"E_NOT_FOUND","params":{"id":"9999"}})");
  expect("ws_stock_list", R"({"status":"Available"})", 422,
         R"({"code":"E_UNKNOWN_FIELD","params":{"field":"status"}})");
}

} // namespace
} // namespace tobrek::app::shell
