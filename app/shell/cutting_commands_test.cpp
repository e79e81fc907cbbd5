// The plan commands through the real switch and the workspace thread, on
// plans stored beside the running program (the other cutting commands are
// transcripts).
#include "shell/commands.hpp"

#include "cutting/input_digest.hpp"
#include "cutting/testdata/plans.hpp"
#include "shell/startup.hpp"
#include "shell/testdata/running_shell.hpp"
#include "store/db.hpp"
#include "store/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::shell {
namespace {

using testing::RunningShell;

// Starts the real program before each test. Every command goes through its "main" channel to the
// switch and the workspace thread.
class CuttingCommands : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(program.up()); }

  // Compares the whole answer text, so any change in key order, number spelling or spacing of the
  // JSON fails here.
  void expect(const std::string &command, const std::string &body, int status,
              const std::string &answer) {
    const auto a = program.call("main", command, body);
    EXPECT_EQ(a.status, status) << command << " " << body;
    EXPECT_EQ(a.body, answer) << command << " " << body;
  }

  // paths is a reference into program and is declared after it, so program is constructed first
  // and the reference never points at an unbuilt member.
  testing::RunningProgram program;
  const Paths &paths = program.paths;
};

// Plans stored beside the running program, as an optimisation run leaves
// them, for the commands that draw, release and take back a plan.
class StoredPlanCommands : public CuttingCommands {
protected:
  // The base SetUp must run first: it starts the program whose workspace file the rest of this
  // SetUp opens and fills.
  void SetUp() override {
    CuttingCommands::SetUp();
    // The workspace thread has made the file once it answers.
    expect("ws_stock_list", "{}", 200, "[]");
    // A second connection beside the program's own. value() throws if the file cannot be opened,
    // which fails the test at once.
    conn = store::open_workspace_connection(paths.workspace_file).value();
    // Customer 1 owns project 1, which the plans below belong to, and project 2. Timestamps are
    // placeholder text.
    ASSERT_TRUE(conn.exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, "
                          "'Client', 'x', 'x'); INSERT INTO projects (id, name, customer_id, "
                          "created_at, updated_at) VALUES (1, 'Villa', 1, 'x', 'x'), (2, "
                          "'Empty', 1, 'x', 'x')"));
  }
  // The input digest the workspace thread computes for the project now.
  std::string digest(std::int64_t project = 1, bool use_offcuts = true) {
    // Builds the digest from the example system with no published systems, default rounding and an
    // empty row cache. Drafts stored with it carry the digest the workspace thread computes for
    // the same project.
    auto example = catalogue::load_example_system().value();
    catalogue::PublishedSystems published;
    core::calc::WorkshopPolicies rounding;
    cutting::RowDigestCache row_digests;
    return cutting::current_plan_input_digest(conn, {example, published}, rounding, row_digests,
                                              project, use_offcuts)
        .value();
  }
  // The test's own handle on the workspace file, used to insert rows and store plans directly.
  store::Connection conn;
};

TEST_F(StoredPlanCommands, BarsOfTheDraftElseOfTheReleasedPlan) {
  using namespace cutting::testdata;
  // Group "1" cuts 3000 and 2000 mm from a new 6500 mm bar, leaving 1482 mm of scrap. Group "2"
  // cuts 5000 mm with a 45° end from a 6000 mm bar, leaving an offcut of 984343145 nm.
  const auto two_groups = plan({
      group("1", "",
            {opt::BarPlan{opt::SourceNew{6500 * mm},
                          {cut(12, "frame_top", 3000 * mm), cut(13, "frame_side", 2000 * mm)},
                          opt::LeftoverScrap{1482 * mm}}}),
      group("2", "RAL 9016",
            {opt::BarPlan{opt::SourceNew{6000 * mm},
                          {cut(13, "sash", 5000 * mm, "90", "45", opt::CutConvention::long_point)},
                          opt::LeftoverOffcut{"x", 984'343'145}}}),
  });
  // Stored as released, so with no draft present the released plan is the one drawn.
  store_plan(conn, 7, 1, "released", "d", snapshot(), opt::plan_to_json(two_groups));

  // The tail of a segment that is neither a piece nor an offcut.
  const std::string plain = R"(,"piece":null,"offcut":null})";
  // Worked numbers for the first group: a 10 mm start trim, piece 3000 at 10, a 4 mm kerf at 3010,
  // piece 2000 at 3014, a kerf at 5014, and scrap 1482 at 5018. 5018 + 1482 = 6500, so the
  // segments fill the bar exactly.
  const std::string first_group =
      R"({"group":0,"profile":"1","colour":"","bars":[{"number":1,"source":{"kind":"new",)"
      R"("code":null},"lengthUm":6500000,"lengthNm":"6500000000","lengthMm":"6500","segments":[)"
      R"({"kind":"start_trim","startUm":0,"lenUm":10000,"startNm":"0","lenNm":"10000000",)"
      R"("lenMm":"10")" +
      plain +
      R"(,{"kind":"piece","startUm":10000,"lenUm":3000000,"startNm":"10000000",)"
      R"("lenNm":"3000000000","lenMm":"3000","piece":{"n":1,"construction":12,"position":"A1",)"
      R"("role":"frame_top","startAngle":"90","endAngle":"90","convention":"square"},)"
      R"("offcut":null},{"kind":"kerf","startUm":3010000,"lenUm":4000,"startNm":"3010000000",)"
      R"("lenNm":"4000000","lenMm":"4")" +
      plain +
      R"(,{"kind":"piece","startUm":3014000,"lenUm":2000000,"startNm":"3014000000",)"
      R"("lenNm":"2000000000","lenMm":"2000","piece":{"n":2,"construction":13,"position":"B2",)"
      R"("role":"frame_side","startAngle":"90","endAngle":"90","convention":"square"},)"
      R"("offcut":null},{"kind":"kerf","startUm":5014000,"lenUm":4000,"startNm":"5014000000",)"
      R"("lenNm":"4000000","lenMm":"4")" +
      plain +
      R"(,{"kind":"scrap","startUm":5018000,"lenUm":1482000,"startNm":"5018000000",)"
      R"("lenNm":"1482000000","lenMm":"1482")" +
      plain + "]}]}";
  // Builds the second group's text. The kerf after the 45° end is 5.656855 mm rather than 4. The
  // offcut starts at 5015.656855 mm, and its lenUm of 984344 brings startUm to the bar's end at
  // 6000000.
  const auto second_group = [&](bool provisional) {
    return std::string(
               R"({"group":1,"profile":"2","colour":"RAL 9016","bars":[{"number":1,"source":)"
               R"({"kind":"new","code":null},"lengthUm":6000000,"lengthNm":"6000000000",)"
               R"("lengthMm":"6000","segments":[{"kind":"start_trim","startUm":0,)"
               R"("lenUm":10000,"startNm":"0","lenNm":"10000000","lenMm":"10")") +
           plain +
           R"(,{"kind":"piece","startUm":10000,"lenUm":5000000,"startNm":"10000000",)"
           R"("lenNm":"5000000000","lenMm":"5000","piece":{"n":1,"construction":13,)"
           R"("position":"B2","role":"sash","startAngle":"90","endAngle":"45",)"
           R"("convention":"long_point"},"offcut":null},{"kind":"kerf","startUm":5010000,)"
           R"("lenUm":5656,"startNm":"5010000000","lenNm":"5656855","lenMm":"5.656855")" +
           plain +
           R"(,{"kind":"offcut","startUm":5015656,"lenUm":984344,"startNm":"5015656855",)"
           R"("lenNm":"984343145","lenMm":"984.343145","piece":null,"offcut":{"code":"7-1",)"
           R"("provisional":)" +
           (provisional ? "true" : "false") + "}}]}]}";
  };
  // A null group draws every group. The offcut code "7-1" follows plan id 7, and it is not
  // provisional because the plan is released.
  expect("ws_cut_bars", R"({"project":1,"group":null})", 200,
         R"({"planId":7,"released":true,"groups":[)" + first_group + "," + second_group(false) +
             "]}");
  // Only groups 0 and 1 exist, so group 3 is refused with status 422 and the index as the id.
  expect("ws_cut_bars", R"({"project":1,"group":3})", 422,
         R"({"code":"E_NOT_FOUND","params":{"id":"3"}})");

  // With a draft beside it, the draft is drawn, its offcuts provisional.
  store_plan(conn, 8, 1, "draft", "d", snapshot(), opt::plan_to_json(two_groups));
  // Once draft 8 exists beside the released plan, the draft is drawn. Asking for group 1 returns
  // only the second group, with its offcut coded 8-1 and marked provisional.
  expect(
      "ws_cut_bars", R"({"project":1,"group":1})",
      200, R"({"planId":8,"released":false,"groups":[)" + [&] {
        // Same text as the released drawing except for the plan id in the code.
        auto text = second_group(true);
        text.replace(text.find("7-1"), 3, "8-1");
        return text;
      }() + "]}");
}

// Plan 7 cuts from the stored offcut M12 and leaves three offcuts in two
// groups; released, taken back while a newer draft 9 exists, and released
// again with the same codes.
TEST_F(StoredPlanCommands, ReleaseAndCancelReleaseAnswerTheCutView) {
  using namespace cutting::testdata;
  // A stored 2000 mm offcut of item 1, available, for plan 7 to consume.
  ASSERT_TRUE(conn.exec("INSERT INTO offcuts (id, code, system_id, profile_id, item_id, colour, "
                        "length_nm, status, created_at, updated_at) VALUES (12, 'M12', '', "
                        "'EX-100', 1, '', 2000000000, 'available', 'x', 'x')"));
  // Each leftover fills its bar exactly with the 10 mm trim and 4 mm kerfs. For M12: 10 + 1500 + 4
  // + 486 = 2000. For the new bar: 10 + 3000 + 4 + 2000 + 4 + 1482 = 6500. For the 6000 mm bar: 10
  // + 5000 + 4 + 986 = 6000.
  const auto seven = plan({
      group("1", "",
            {opt::BarPlan{opt::SourceOffcut{"M12", 2000 * mm},
                          {cut(12, "frame", 1500 * mm)},
                          opt::LeftoverOffcut{"a", 486 * mm}},
             opt::BarPlan{opt::SourceNew{6500 * mm},
                          {cut(12, "frame", 3000 * mm), cut(13, "sash", 2000 * mm)},
                          opt::LeftoverOffcut{"b", 1482 * mm}}}),
      group("2", "RAL 9016",
            {opt::BarPlan{opt::SourceNew{6000 * mm},
                          {cut(13, "sash", 5000 * mm)},
                          opt::LeftoverOffcut{"c", 986 * mm}}}),
  });
  // Stored as a draft with the current digest, the state the release needs here.
  store_plan(conn, 7, 1, "draft", digest(), snapshot(), opt::plan_to_json(seven));

  // The release answers with the project's cut view, which the checks below read in parts.
  const auto released = program.call("main", "ws_cut_release", R"({"project":1})");
  ASSERT_EQ(released.status, 200) << released.body;
  EXPECT_TRUE(released.body.starts_with(
      R"({"state":"current","draft":null,"released":{"id":7,"useOffcuts":true,)"
      R"("createdAt":"2025-03-01T10:00:00+01:00","releasedAt":")"))
      << released.body;
  // Offcut codes run on across groups: the first group produces 7-1 and 7-2, and the second group
  // produces 7-3.
  EXPECT_NE(released.body.find(R"("consumed":["M12"],"produced":["7-1","7-2"])"),
            std::string::npos);
  EXPECT_NE(released.body.find(R"("consumed":[],"produced":["7-3"])"), std::string::npos);
  // The expected stock row of an offcut produced by plan 7. Item "2" is the sash article EX-200;
  // any other item is the frame EX-100.
  const auto produced = [](int id, std::string code, std::string item, std::string colour,
                           std::string nm, std::string mm) {
    const bool sash = item == "2";
    return fmt::format(
        R"({{"id":{},"code":"{}","systemId":"example_system","itemId":{},"articleCode":"{}",)"
        R"("articleName":"{}","colour":"{}","lengthNm":"{}","lengthMm":"{}",)"
        R"("status":"available","sourcePlanId":7,"usedByPlanId":null}})",
        id, code, item, sash ? "EX-200" : "EX-100", sash ? "Example sash" : "Example frame", colour,
        nm, mm);
  };
  // The two {} are filled by replace rather than fmt, because the JSON's own single braces would
  // clash with fmt's placeholders.
  const std::string m12 =
      R"({"id":12,"code":"M12","systemId":"","itemId":1,"articleCode":"EX-100",)"
      R"("articleName":"Example frame","colour":"","lengthNm":"2000000000","lengthMm":"2000",)"
      R"("status":"{}","sourcePlanId":null,"usedByPlanId":{}})";
  // first is the id of the first produced row; the other two follow it. M12's status and user are
  // filled in first.
  const auto stock = [&](int first, std::string m12_status, std::string m12_user) {
    std::string m = m12;
    m.replace(m.find("{}"), 2, m12_status);
    m.replace(m.find("{}"), 2, m12_user);
    return "[" + m + "," + produced(first, "7-1", "1", "", "486000000", "486") + "," +
           produced(first + 1, "7-2", "1", "", "1482000000", "1482") + "," +
           produced(first + 2, "7-3", "2", "RAL 9016", "986000000", "986") + "]";
  };
  // After the release, M12 is used by plan 7, and the three produced offcuts are rows 13 to 15.
  expect("ws_stock_list", "{}", 200, stock(13, "used", "7"));
  // Plan 7 is no longer a draft, so there is nothing left to release.
  expect("ws_cut_release", R"({"project":1})", 422, R"({"code":"E_NO_PLAN","params":{}})");

  // A newer draft is replaced by the plan taken back; its offcuts leave the
  // stock and M12 is available again.
  store_plan(conn, 9, 1, "draft", digest(), snapshot(), opt::plan_to_json(plan({})));
  // Taking plan 7 back makes it the draft again in place of draft 9, with releasedAt cleared.
  const auto cancelled = program.call("main", "ws_cut_cancel_release", R"({"project":1})");
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_TRUE(
      cancelled.body.starts_with(R"({"state":"current","draft":{"id":7,"useOffcuts":true,)"
                                 R"("createdAt":"2025-03-01T10:00:00+01:00","releasedAt":null,)"))
      << cancelled.body;
  EXPECT_NE(cancelled.body.find(R"("released":null,)"), std::string::npos);
  // M12 is back to available with no user, and it is the only row left in stock.
  std::string alone = m12;
  alone.replace(alone.find("{}"), 2, "available");
  alone.replace(alone.find("{}"), 2, "null");
  expect("ws_stock_list", "{}", 200, "[" + alone + "]");

  ASSERT_EQ(program.call("main", "ws_cut_release", R"({"project":1})").status, 200);
  // The second release gives the same codes 7-1 to 7-3 again, but on new rows 16 to 18.
  expect("ws_stock_list", "{}", 200, stock(16, "used", "7"));
}

} // namespace
} // namespace tobrek::app::shell
