/*
 * Tests the workshop pack at two levels: build_pack_view on a hand-made plan row carrying the
 * fixture snapshot, and load_pack_view against a fresh workspace database. Most cases start from
 * pack_snapshot() and change one member by text replacement with with_replaced. Each then checks
 * the whole JSON output, a single field, or the error code through code_of. The PackSnapshot tests
 * call read_pack_snapshot directly to pin down which members are read strictly and which are
 * skipped. The LoadPackView fixture stores plan rows whose input digest either matches the
 * project's current digest or not, which decides between current and out of date.
 */
#include "documents/pack_view.hpp"

#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include "catalogue/published.hpp"
#include "cutting/input_digest.hpp"
#include "documents/pack_snapshot.hpp"
#include "documents/testdata/pack_fixture.hpp"
#include "opt/plan_json.hpp"
#include "store/format.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::documents {
namespace {

using namespace testdata;

// Compares by issue code when the error carries one, so a test need not rebuild the params; an
// error without an issue falls back to its full formatted text.
std::string code_of(const store::AppError &error) {
  return error.issue() ? error.issue()->code : store::fmt_app_error(error);
}

// Builds a stored plan row the way the loader would. Setting released_at makes the header say
// released, and optimizer_version 0.2.0 is what the printed header echoes. The plan defaults to
// the fixture's optimised plan, so only the snapshot varies between cases.
cutting::PlanRow plan_row(std::string snapshot, opt::Plan plan = pack_plan()) {
  cutting::PlanRow row;
  row.id = 7;
  row.released_at = "2025-03-01T10:00:00Z";
  row.optimizer_version = "0.2.0";
  row.snapshot = std::move(snapshot);
  row.snapshot_format = 1;
  row.parsed = std::move(plan);
  return row;
}

// The fixture's snapshot with the first `from` replaced by `to`.
std::string with_replaced(std::string text, std::string_view from, std::string_view to) {
  // A pattern that is not found is reported as a test failure and the text comes back unchanged,
  // so a fixture that drifts from a test's search string cannot silently run the case against the
  // unmodified snapshot.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The reference is null, so it prints as "reference":null. printed_at is taken from here and not
// from the clock, as the first test shows with a clock set at the epoch.
const LiveTexts live{"Atelier Nord", "Villa 3", std::nullopt, "2025-03-01 09:15"};
// Asks for all five documents in reverse order; the output still lists them in the order of
// pack_document_names.
const PackRequest all_documents{
    1, {"constructions", "accessories", "glass", "bars", "cut_list"}, "fr"};

TEST(PackView, WritesTheWholePackOfASmallPlan) {
  // The clock's 3600 shifts stored UTC times by one hour: the row's 2025-03-01T10:00:00Z comes out
  // as releasedAt "2025-03-01 11:00".
  const store::FixedClock clock(store::Clock::time_point{}, 3600);
  // The plan is out of date yet released, so it is printed with outOfDate true rather than
  // refused.
  auto pack = build_pack_view(plan_row(pack_snapshot()), PackPlanState::out_of_date, live,
                              all_documents, clock);
  ASSERT_TRUE(pack) << store::fmt_app_error(pack.error());
  // The whole JSON pins down member order and formatting. Traced on the first bar: a 10 mm start
  // trim, then pieces of 1200, 1200 and 800 mm, each followed by a 4 mm kerf, leave scrap starting
  // at 3222 mm with a length of 3278 mm, which is the group's scrapMm. The refused group appears
  // on the cover with its issue, and also in cutList and bars with zero cuts and no bars.
  EXPECT_EQ(
      write_pack_view_json(*pack),
      R"({"language":"fr","documents":["cut_list","bars","glass","accessories","constructions"],"header":{)"
      R"("customer":"Atelier Nord","project":"Villa 3","reference":null,"planId":7,"released":true,)"
      R"("releasedAt":"2025-03-01 11:00","printedAt":"2025-03-01 09:15","unvalidated":true,)"
      R"("exampleData":true,"systems":[)"
      R"({"name":"Example","revision":3},{"name":"Other","revision":1}],"engineVersion":"0.1.0","optimizerVersion":"0.2.0",)"
      R"("outOfDate":true,"settings":{"kerf":"4","startTrim":"10","endTrim":"0","minOffcut":"300"}},)"
      R"("cover":{"excluded":[{"code":"C3","id":14,"status":"incomplete"}],"refused":[{"profile":"1",)"
      R"("profileCode":"EX-100","colour":"","errors":[{"code":"E_NO_BAR_LENGTHS","path":"/groups/1",)"
      R"("params":{}}]}]},"cutList":[{"profile":"1","profileCode":"EX-100","profileName":"Frame; outer",)"
      R"("colour":"RAL 9016","refused":false,"cuts":3,"rows":[{"position":"=A1","role":"Traverse haute",)"
      R"("quantity":2,"length":"1200","startAngle":"90","endAngle":"90","convention":"long_point"},)"
      R"({"position":"B2","role":"sash","quantity":1,"length":"800","startAngle":"90","endAngle":"90",)"
      R"("convention":"square"}],"kpi":{"newBars":[{"lengthMm":"6500","count":1}],"newBarCount":1,)"
      R"("scrapMm":"3278","yieldPct":"49.2","lowerBoundBars":0,"lowerBoundMm":"0","gap":null,"offcutsUsed":0,)"
      R"("offcutsProduced":0,"angled":true}},{"profile":"1","profileCode":"EX-100","profileName":"Frame; outer",)"
      R"("colour":"","refused":true,"cuts":0,"rows":[],"kpi":{"newBars":[],"newBarCount":0,"scrapMm":"0",)"
      R"("yieldPct":"0.0","lowerBoundBars":0,"lowerBoundMm":"0","gap":null,"offcutsUsed":0,"offcutsProduced":0,)"
      R"("angled":false}}],"bars":[{"group":0,"profile":"1","colour":"RAL 9016","bars":[{"number":1,)"
      R"("source":{"kind":"new","code":null},"lengthUm":6500000,"lengthNm":"6500000000","lengthMm":"6500",)"
      R"("segments":[{"kind":"start_trim","startUm":0,"lenUm":10000,"startNm":"0","lenNm":"10000000",)"
      R"("lenMm":"10","piece":null,"offcut":null},{"kind":"piece","startUm":10000,"lenUm":1200000,)"
      R"("startNm":"10000000","lenNm":"1200000000","lenMm":"1200","piece":{"n":1,"construction":12,)"
      R"("position":"=A1","role":"Traverse haute","startAngle":"90","endAngle":"90","convention":"long_point"},)"
      R"("offcut":null},{"kind":"kerf","startUm":1210000,"lenUm":4000,"startNm":"1210000000","lenNm":"4000000",)"
      R"("lenMm":"4","piece":null,"offcut":null},{"kind":"piece","startUm":1214000,"lenUm":1200000,)"
      R"("startNm":"1214000000","lenNm":"1200000000","lenMm":"1200","piece":{"n":2,"construction":12,)"
      R"("position":"=A1","role":"Traverse haute","startAngle":"90","endAngle":"90","convention":"long_point"},)"
      R"("offcut":null},{"kind":"kerf","startUm":2414000,"lenUm":4000,"startNm":"2414000000","lenNm":"4000000",)"
      R"("lenMm":"4","piece":null,"offcut":null},{"kind":"piece","startUm":2418000,"lenUm":800000,)"
      R"("startNm":"2418000000","lenNm":"800000000","lenMm":"800","piece":{"n":3,"construction":13,)"
      R"("position":"B2","role":"sash","startAngle":"90","endAngle":"90","convention":"square"},"offcut":null},)"
      R"({"kind":"kerf","startUm":3218000,"lenUm":4000,"startNm":"3218000000","lenNm":"4000000","lenMm":"4",)"
      R"("piece":null,"offcut":null},{"kind":"scrap","startUm":3222000,"lenUm":3278000,"startNm":"3222000000",)"
      R"("lenNm":"3278000000","lenMm":"3278","piece":null,"offcut":null}]}],"profileCode":"EX-100",)"
      R"("profileName":"Frame; outer"},{"group":1,"profile":"1","colour":"","bars":[],"profileCode":"EX-100",)"
      R"("profileName":"Frame; outer"}],"glass":{"rows":[{"position":"B2","role":"pane","quantity":2,)"
      R"("width":"600.0","height":"900","glazing":null},{"position":"=A1","role":"Vitre","quantity":2,)"
      R"("width":"600","height":"900","glazing":"4/16/4"}],"totals":[{"width":"600.0","height":"900",)"
      R"("quantity":4}]},"accessories":[{"code":"G-1","name":"Gasket","unit":"length","total":"2.4",)"
      R"("rows":[{"position":"=A1","role":"gasket","quantity":2,"each":"1200","total":"2.4"}]},{"code":"H-1",)"
      R"("name":"Hinge","unit":"piece","total":"8","rows":[{"position":"B2","role":"hinge","quantity":1,)"
      R"("each":"2","total":"2"},{"position":"=A1","role":"hinge","quantity":2,"each":"3","total":"6"}]}],)"
      R"("constructions":[{"id":13,"code":"B2","typology":"Manual","quantity":1,"width":null,"height":null,)"
      R"("colour":null,"handing":null,"glazing":null,"notes":null,"drawing":null,"lines":[{"kind":"other",)"
      R"("label":"Foam","n":1}]},{"id":12,"code":"=A1","typology":"Fenêtre","quantity":2,"width":"1200",)"
      R"("height":"1000","colour":"RAL 9016","handing":"left","glazing":"4/16/4","notes":null,"drawing":{)"
      R"("b":[1,2],"heightLabel":1000,"widthLabel":"1200"},"lines":null}]})");
}

TEST(PackView, NamesProfilesWithTheirSupplierOnlyWhenThereAreSeveral) {
  // Only the first profile has a supplier. With two profiles in the snapshot, the cut list name
  // gains it in brackets, while the cover's refused group still shows the bare code.
  const store::FixedClock clock(store::Clock::time_point{}, 0);
  const std::string two = R"([{"id":"1","code":"EX-100","name":"Frame","supplier":"S1"},)"
                          R"({"id":"2","code":"EX-200","name":"Sash"}])";
  const PackRequest cut_list{1, {"cut_list"}, "en"};
  auto pack =
      build_pack_view(plan_row(pack_snapshot(two)), PackPlanState::current, live, cut_list, clock);
  ASSERT_TRUE(pack) << store::fmt_app_error(pack.error());
  EXPECT_EQ(pack->cut_list->at(0).profile_name, "Frame (S1)");
  EXPECT_EQ(pack->cover.refused.at(0).profile_code, "EX-100");
  // Accessory names never carry a supplier.
  pack = build_pack_view(plan_row(pack_snapshot(two)), PackPlanState::current, live,
                         PackRequest{1, {"accessories"}, "en"}, clock);
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->accessories->at(0).name, "Gasket");
}

TEST(PackView, RefusesWhatTheSnapshotCannotResolve) {
  const store::FixedClock clock(store::Clock::time_point{}, 0);
  struct Case {
    std::string snapshot;
    std::vector<std::string> documents;
    std::string code;
  };
  const auto with = [](std::string_view from, std::string_view to) {
    return with_replaced(pack_snapshot(), from, to);
  };
  // A profile list without profile 1, which the refused group names.
  const std::string no_profile = pack_snapshot(R"([{"id":"9","code":"X","name":"X"}])");
  // Each case breaks one member that the asked documents depend on, or one the pack reads whatever
  // is asked. The breaks are a comma decimal, an article id changed to one that does not resolve,
  // a non-numeric width, a missing or null setting, a fractional quantity, and a count one past
  // the largest signed 64-bit integer.
  const Case cases[] = {
      {with(R"("duplicateCodes":[])", R"("duplicateCodes":["A1","B2"])"),
       {"glass"},
       "E_POSITION_DUPLICATE"},
      {with(R"("length":"1200")", R"("length":"12,00")"), {"accessories"}, "E_PLAN_CORRUPT"},
      {with(R"("articleId":"10","count":3)", R"("articleId":"11","count":3)"),
       {"accessories"},
       "E_PLAN_CORRUPT"},
      {with(R"("width":"600.0")", R"("width":"wide")"), {"glass"}, "E_PLAN_CORRUPT"},
      {with(R"("min_offcut":"300mm",)", ""), {"glass"}, "E_PLAN_CORRUPT"},
      {with(R"("kerf":"4mm")", R"("kerf":null)"), {"glass"}, "E_PLAN_CORRUPT"},
      {with(R"("quantity":1,"typologyName")", R"("quantity":1.5,"typologyName")"),
       {"glass"},
       "E_PLAN_CORRUPT"},
      {with(R"("count":3)", R"("count":9223372036854775808)"), {"accessories"}, "E_PLAN_CORRUPT"},
      // The refused group's profile is on the cover, whatever is asked.
      {no_profile, {"glass"}, "E_PLAN_CORRUPT"},
  };
  for (const auto &c : cases) {
    auto pack = build_pack_view(plan_row(c.snapshot), PackPlanState::current, live,
                                PackRequest{1, c.documents, "fr"}, clock);
    ASSERT_FALSE(pack) << c.snapshot;
    EXPECT_EQ(code_of(pack.error()), c.code) << c.snapshot;
  }
  // The duplicate codes reach the error's params joined by a comma and a space, in the snapshot's
  // order.
  auto duplicate = build_pack_view(plan_row(cases[0].snapshot), PackPlanState::current, live,
                                   PackRequest{1, {"glass"}, "fr"}, clock);
  EXPECT_EQ(duplicate.error().issue()->params.at("codes"), "A1, B2");
}

TEST(PackView, TellsAMakersUnvalidatedSystemFromExampleData) {
  const store::FixedClock clock(store::Clock::time_point{}, 0);
  // An empty origin leaves the origin member out rather than writing an empty string.
  const auto system = [](std::string_view origin, std::string_view validation) {
    return fmt::format(R"({{"pin":null,"view":{{"name":"S","revision":1,{}"validation":"{}"}}}})",
                       origin.empty() ? std::string() : fmt::format(R"("origin":"{}",)", origin),
                       validation);
  };
  struct Case {
    std::vector<std::string> systems;
    bool unvalidated;
    bool example_data;
  };
  // unvalidated is true when any system is not validated. example_data is true only when such an
  // unvalidated system has an origin other than supplier. So a validated example system, or an
  // unvalidated supplier system on its own, leaves example_data false.
  const Case cases[] = {
      {{system("supplier", "validated")}, false, false},
      {{system("supplier", "unvalidated")}, true, false},
      {{system("example", "unvalidated")}, true, true},
      {{system("test_fixture", "unvalidated")}, true, true},
      // A snapshot that does not say where its system comes from.
      {{system("", "unvalidated")}, true, true},
      {{system("example", "validated")}, false, false},
      {{system("supplier", "unvalidated"), system("example", "unvalidated")}, true, true},
      {{system("supplier", "unvalidated"), system("example", "validated")}, true, false},
  };
  const std::string base = pack_snapshot();
  // Everything from the systems array to the end of the text is replaced, so the replacement must
  // end with the array's closing bracket and the top-level closing brace. The doubled braces are
  // fmt escapes for a single brace.
  const std::string from = base.substr(base.find(R"("systems":[)"));
  for (const auto &c : cases) {
    const std::string snapshot =
        with_replaced(base, from, fmt::format(R"("systems":[{}]}})", fmt::join(c.systems, ",")));
    auto pack = build_pack_view(plan_row(snapshot), PackPlanState::current, live,
                                PackRequest{1, {"glass"}, "fr"}, clock);
    ASSERT_TRUE(pack) << snapshot;
    EXPECT_EQ(pack->header.unvalidated, c.unvalidated)
        << fmt::format("{}", fmt::join(c.systems, ","));
    EXPECT_EQ(pack->header.example_data, c.example_data)
        << fmt::format("{}", fmt::join(c.systems, ","));
  }
}

TEST(PackView, NamesAManualLineWithoutLabelInThePacksLanguage) {
  const store::FixedClock clock(store::Clock::time_point{}, 0);
  // B2 is a manual construction: a piece and a glass pane without labels, a
  // labelled piece and a glass pane named after its article.
  const std::string snapshot = with_replaced(
      with_replaced(
          pack_snapshot(), R"("lines":[{"n":1,"kind":"other","label":"Foam"}])",
          R"("lines":[{"n":1,"kind":"piece","label":null,"article":null},)"
          R"({"n":2,"kind":"glass","label":null,"article":null},)"
          R"({"n":3,"kind":"piece","label":"Seuil","article":null},)"
          R"({"n":4,"kind":"glass","label":null,"article":{"code":"F4","name":"Float"}}])"),
      R"({"role":"pane","width":"600.0")", R"({"role":"Glass 2","width":"600.0")");
  // The bar cuts construction 13 twice and construction 12 once. Its scrap is 6500 mm less the 10
  // mm start trim, the 2700 mm of pieces and three 4 mm kerfs, which gives 3778 mm.
  auto cut_group = cutting::testdata::group(
      "1", "RAL 9016",
      {opt::BarPlan{opt::SourceNew{6500 * mm},
                    {cut(13, "Piece 1", 1200 * mm), cut(13, "Seuil", 800 * mm),
                     cut(12, "frame_top", 700 * mm)},
                    opt::LeftoverScrap{6500 * mm - 10 * mm - 2700 * mm - 12 * mm}}});
  const opt::Plan plan = cutting::testdata::plan({cut_group});
  struct Case {
    std::string language;
    std::string piece;
    std::string glass;
  };
  // An unlabelled line is named by a translated word and its line number n. The labelled piece
  // keeps "Seuil" in every language, and the glass row stored as "Glass 2" comes out in the pack's
  // language.
  const Case cases[] = {
      {"fr", "Pièce 1", "Vitrage 2"}, {"ar", "قطعة 1", "زجاج 2"}, {"en", "Piece 1", "Glass 2"}};
  for (const auto &c : cases) {
    auto pack = build_pack_view(plan_row(snapshot, plan), PackPlanState::current, live,
                                PackRequest{1, {"cut_list", "bars", "glass"}, c.language}, clock);
    ASSERT_TRUE(pack) << store::fmt_app_error(pack.error());
    std::vector<std::string> cut_roles;
    for (const auto &row : pack->cut_list->at(0).rows)
      cut_roles.push_back(row.role);
    // The third role, frame_top, belongs to construction 12 and is translated through the
    // snapshot's role names, not through the manual line rule.
    EXPECT_EQ(cut_roles, (std::vector<std::string>{c.piece, "Seuil",
                                                   c.language == "fr" ? "Traverse haute"
                                                   : c.language == "ar" ? "العارضة العليا"
                                                                        : "Top rail"}))
        << c.language;
    std::vector<std::string> bar_roles;
    for (const auto &segment : pack->bars->at(0).bars.at(0).segments)
      if (segment.piece)
        bar_roles.push_back(segment.piece->role);
    // Bar segments carry the same role text as the cut list rows.
    EXPECT_EQ(bar_roles.front(), c.piece) << c.language;
    EXPECT_EQ(pack->glass->rows.at(0).role, c.glass) << c.language;
  }
}

TEST(PackSnapshot, ReadsTheMembersItNeedsStrictlyAndSkipsTheRest) {
  const std::string base = pack_snapshot();
  const auto with = [](std::string_view from, std::string_view to) {
    return with_replaced(pack_snapshot(), from, to);
  };
  // Replaces the drawing's b value with a run of empty nested arrays. b already sits inside four
  // levels, so 123 added levels make the 127 that are still read.
  const auto nested = [&](int levels) {
    return with(R"("b":[1,2])", R"("b":)" + std::string(levels, '[') + std::string(levels, ']'));
  };
  // Trailing whitespace passes, but any trailing token fails. revision must fit an unsigned 32-bit
  // integer, and integers must be written without a fraction or exponent. Enum texts are case
  // sensitive, and a repeated id is refused. Unknown members are skipped, but a needed member
  // given as null is refused. width, height, lines and pin may be absent, while lengthAccessories,
  // duplicateCodes and the members of a present pin may not. excluded may be null because it is
  // passed on as it stands.
  const std::pair<std::string, bool> cases[] = {
      {base, true},
      {base + " \r\n\t", true},
      {base + " 1", false},
      {base + "x", false},
      {with(R"("revision":3)", R"("revision":4294967295)"), true},
      {with(R"("revision":3)", R"("revision":4294967296)"), false},
      {with(R"("revision":3)", R"("revision":-1)"), false},
      {with(R"("quantity":2,)", R"("quantity":2.0,)"), false},
      {with(R"("count":3)", R"("count":1e1)"), false},
      {with(R"("validation":"validated")", R"("validation":"Validated")"), false},
      {with(R"({"id":13,)", R"({"id":13,"id":13,)"), false},
      {with(R"("roleNames":{)", R"("roleNames":null,"x":{)"), false},
      {with(R"("roleNames":{)", R"("x":{)"), true},
      {with(R"("width":"1200","height":"1000",)", R"("width":null,)"), true},
      {with(R"("lines":[{"n":1,"kind":"other","label":"Foam"}],)", ""), true},
      {with(R"("lengthAccessories":[],)", ""), false},
      {with(R"("results":{"glass":[{"role":"pane","width":"600.0")",
            R"("results":null,"r":{"glass":[{"role":"pane","width":"600.0")"),
       false},
      {with(R"("name":"Gasket","supplier":"S1")", R"("name":"Gasket","supplier":null)"), false},
      {with(R"("pin":null,)", ""), true},
      {with(R"("pin":{"engine_version":"0.1.0"})", R"("pin":{})"), false},
      {with(R"("duplicateCodes":[],)", ""), false},
      {with(R"("excluded":[{"code":"C3","id":14,"status":"incomplete"}],)", R"("excluded":null,)"),
       true},
      // 127 levels in all are read; the 128th is refused, also inside a
      // value passed on unread.
      {nested(123), true},
      {nested(124), false},
  };
  for (const auto &[text, readable] : cases)
    EXPECT_EQ(read_pack_snapshot(text).has_value(), readable) << text;
}

TEST(PackSnapshot, KeepsTheLastNamesOfARoleGivenTwice) {
  std::string text = pack_snapshot();
  const std::string_view from = R"("pane":{"fr":"Vitre")";
  // A role-name map given twice keeps the later one. This is unlike a repeated construction id,
  // which makes the whole snapshot unreadable.
  text.replace(text.find(from), from.size(),
               R"("pane":{"fr":"X","ar":"X","en":"X"},"pane":{"fr":"Vitre")");
  auto snapshot = read_pack_snapshot(text);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->constructions.at(0).role_names.at("pane").fr, "Vitre");
}

// The plan a project's pack is built from, through the workspace's own
// reading of the stored rows.
class LoadPackView : public ::testing::Test {
protected:
  // One customer and one project with reference R-7; every test reads project 1 unless it asks
  // otherwise.
  void SetUp() override {
    ws.exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'Atelier Nord', "
            "'x', 'x'); INSERT INTO projects (id, name, customer_id, reference, created_at, "
            "updated_at) VALUES (1, 'Villa 3', 1, 'R-7', 'x', 'x')");
    conn = ws.open();
  }
  // The digest the project's inputs give now. A plan stored with it is current, and one stored
  // with any other digest is out of date.
  std::string current_digest() {
    cutting::CutViewContext ctx = context();
    return cutting::current_plan_input_digest(conn, ctx.systems, rounding, row_digests, 1, true)
        .value();
  }
  cutting::CutViewContext context() {
    return cutting::CutViewContext{conn, {example, published}, rounding, row_digests};
  }
  // Stores the plan for project 1 with the fixture plan, so tests vary only the status, digest and
  // snapshot.
  void store(std::int64_t id, const std::string &status, const std::string &digest,
             const std::string &snapshot = pack_snapshot()) {
    cutting::testdata::store_plan(conn, id, 1, status, digest, snapshot,
                                  opt::plan_to_json(pack_plan()));
  }
  std::expected<PackView, store::AppError> load(PackRequest request = {1, {"glass"}, "fr"}) {
    auto ctx = context();
    return load_pack_view(ctx, ws.clock, request);
  }

  app::testdata::FreshWorkspace ws;
  store::Connection conn;
  catalogue::LoadedSystem example = catalogue::load_example_system().value();
  catalogue::PublishedSystems published;
  core::calc::WorkshopPolicies rounding;
  cutting::RowDigestCache row_digests;
};

// Released plan 7 is taken over draft 8, whatever the draft's digest; released_at in the header is
// a local time from the workspace clock.
TEST_F(LoadPackView, TakesTheReleasedPlanAndSaysWhenTheProjectHasChanged) {
  store(7, "released", current_digest());
  store(8, "draft", "stale");
  auto pack = load();
  ASSERT_TRUE(pack) << store::fmt_app_error(pack.error());
  EXPECT_EQ(pack->header.plan_id, 7);
  EXPECT_TRUE(pack->header.released);
  EXPECT_EQ(pack->header.released_at, "2025-03-01 10:00");
  EXPECT_EQ(pack->header.printed_at, "2025-03-01 08:15");
  EXPECT_EQ(pack->header.reference, "R-7");
  EXPECT_FALSE(pack->header.out_of_date);

  // Changing the released plan's stored digest still prints it, now flagged out of date instead of
  // refused.
  ASSERT_TRUE(conn.exec("UPDATE plans SET input_digest = 'old' WHERE id = 7"));
  pack = load();
  ASSERT_TRUE(pack) << store::fmt_app_error(pack.error());
  EXPECT_TRUE(pack->header.out_of_date);
}

TEST_F(LoadPackView, PrintsACurrentDraftAndRefusesAnOutgrownOne) {
  store(8, "draft", current_digest());
  auto pack = load();
  ASSERT_TRUE(pack) << store::fmt_app_error(pack.error());
  EXPECT_FALSE(pack->header.released);
  EXPECT_EQ(pack->header.released_at, std::nullopt);
  // A draft is printed only while it is current; once its digest differs, it is refused rather
  // than flagged.
  ASSERT_TRUE(conn.exec("UPDATE plans SET input_digest = 'old' WHERE id = 8"));
  EXPECT_EQ(code_of(load().error()), "E_PLAN_OUT_OF_DATE");
}

TEST_F(LoadPackView, RefusesAnotherVersionOrFormatEvenReleased) {
  store(7, "released", current_digest());
  // A released plan made by another optimiser version is refused even though it is released.
  ASSERT_TRUE(conn.exec("UPDATE plans SET optimizer_version = '0.1.0' WHERE id = 7"));
  EXPECT_EQ(code_of(load().error()), "E_PLAN_OUT_OF_DATE");

  std::string format2 = pack_snapshot();
  // 10 is the length of "format":1, so only the digit changes.
  format2.replace(format2.find(R"("format":1)"), 10, R"("format":2)");
  ASSERT_TRUE(conn.exec("DELETE FROM plans"));
  store(7, "released", current_digest(), format2);
  EXPECT_EQ(code_of(load().error()), "E_PLAN_OUT_OF_DATE");
}

TEST_F(LoadPackView, ADamagedReleasedPlanIsTheAnswerNotTheDraft) {
  store(7, "released", current_digest());
  store(8, "draft", current_digest());
  // A bad checksum makes plan 7 unreadable. The answer is its corrupt error even though draft 8 is
  // current.
  ASSERT_TRUE(conn.exec("UPDATE plans SET plan_sha256 = 'bad' WHERE id = 7"));
  auto pack = load();
  ASSERT_FALSE(pack);
  EXPECT_EQ(pack.error(), store::plan_corrupt_error(7));
}

TEST_F(LoadPackView, RefusesTheRequestBeforeReadingAnyPlan) {
  store(7, "released", current_digest());
  struct Case {
    PackRequest request;
    std::string error;
  };
  const auto field = [](std::string_view name) {
    return store::fmt_app_error(store::error_with_param(
        store::coded_error(store::ErrorCode::E_UNKNOWN_FIELD), "field", name));
  };
  // Foreign keys are switched off so that project 2 can be stored with a customer 99 that does not
  // exist; the customer read then fails with that customer's id.
  ASSERT_TRUE(conn.exec("PRAGMA foreign_keys = OFF; INSERT INTO projects (id, name, customer_id, "
                        "created_at, updated_at) VALUES (2, 'Orphan', 99, 'x', 'x')"));
  // The request is checked before anything is read. An empty documents list, a repeated one or a
  // name in the wrong case all name the documents field, and the second case shows documents are
  // checked before the bad language. A missing project reports its own id, and an orphan project
  // reports its customer's id.
  const Case cases[] = {
      {{1, {}, "fr"}, field("documents")},
      {{1, {"cut_list", "cut_list"}, "xx"}, field("documents")},
      {{1, {"Cut_list"}, "fr"}, field("documents")},
      {{1, {"glass"}, "FR"}, field("language")},
      {{5, {"glass"}, "fr"}, store::fmt_app_error(store::not_found_error(5))},
      {{2, {"glass"}, "fr"}, store::fmt_app_error(store::not_found_error(99))},
  };
  for (const auto &c : cases) {
    auto pack = load(c.request);
    ASSERT_FALSE(pack);
    EXPECT_EQ(store::fmt_app_error(pack.error()), c.error);
  }
  // With the plans removed and nothing else changed, the same request fails only for lack of a
  // plan, so the earlier failures came from the request or the project.
  ASSERT_TRUE(conn.exec("DELETE FROM plans"));
  EXPECT_EQ(code_of(load().error()), "E_NO_PLAN");
}

} // namespace
} // namespace tobrek::app::documents
