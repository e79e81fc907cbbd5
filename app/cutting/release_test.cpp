/*
 * Tests release_plan and cancel_release against a workspace database. The fixture holds two
 * profile items and the stored offcut M12, and stores drafts whose digest matches the current
 * inputs unless told otherwise. tables, offcuts and plans dump rows as text for exact comparison.
 * The cases cover a full release and cancel round trip, each refusal in check order with nothing
 * written, the fallback system id, the lock on cancelling and a newer draft being replaced on
 * cancel.
 */
#include "cutting/release.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "cutting/testdata/plans.hpp"
#include "lines/testdata/workspace.hpp"
#include "store/time.hpp"

namespace tobrek::app::cutting {
namespace {

using namespace testdata;
using opt::BarPlan;
using opt::LeftoverNone;
using opt::LeftoverOffcut;
using opt::LeftoverScrap;
using opt::SourceNew;
using opt::SourceOffcut;
using store::ErrorCode;

// Plan 7 of project 1 cuts from the stored offcut M12 and leaves three
// offcuts in two groups.
opt::Plan plan_seven() {
  // Group "1" cuts from M12 and from a new bar, and each of these bars leaves an offcut. Group "2"
  // leaves one offcut, and its second bar leaves none. The tests expect these offcuts under codes
  // 7-1 and 7-2 for group "1", and 7-3 for group "2".
  return plan({
      group("1", "",
            {BarPlan{SourceOffcut{"M12", 2000 * mm},
                     {cut(12, "frame", 1500 * mm)},
                     LeftoverOffcut{"a", 486 * mm}},
             BarPlan{SourceNew{6500 * mm},
                     {cut(12, "frame", 3000 * mm), cut(13, "sash", 2000 * mm)},
                     LeftoverOffcut{"b", 1482 * mm}}}),
      group("2", "RAL 9016",
            {BarPlan{
                 SourceNew{6000 * mm}, {cut(13, "sash", 5000 * mm)}, LeftoverOffcut{"c", 986 * mm}},
             BarPlan{SourceNew{6000 * mm}, {cut(13, "sash", 5986 * mm)}, LeftoverNone{}}}),
  });
}

class Release : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  catalogue::Systems systems{example, published};
  core::calc::WorkshopPolicies rounding;
  RowDigestCache row_digests;
  // A fixed clock makes every timestamp written by release and cancel equal to now_rfc3339(clock).
  store::FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 2}, 0};

  // Items 1 and 2 are the group profiles of plan_seven. M12 is 2000 mm, stored as 2000000000 in
  // length_nm.
  void SetUp() override {
    ws.item(1, "profile", "EX-100");
    ws.item(2, "profile", "EX-200");
    ws.exec("INSERT INTO offcuts (id, code, system_id, profile_id, item_id, colour, length_nm, "
            "status, created_at, updated_at) VALUES (12, 'M12', '', 'EX-100', 1, '', "
            "2000000000, 'available', 'x', 'x')");
  }

  // The digest of today's inputs, so a draft stored with it counts as current.
  std::string digest(bool use_offcuts = true) {
    return current_plan_input_digest(ws.conn, systems, rounding, row_digests, 1, use_offcuts)
        .value();
  }

  // The input digest defaults to the current one; passing another makes the draft out of date.
  void draft(std::int64_t id, const opt::Plan &p, const std::string &snap = snapshot(),
             std::optional<std::string> input_digest = std::nullopt) {
    store_plan(ws.conn, id, 1, "draft", input_digest.value_or(digest()), snap,
               opt::plan_to_json(p));
  }

  std::expected<void, store::AppError> release() {
    return release_plan(ws.conn, systems, rounding, row_digests, 1, clock);
  }
  std::expected<void, store::AppError> cancel() { return cancel_release(ws.conn, 1, clock); }

  // Every column of both tables, to show that a refusal wrote nothing.
  std::string tables() {
    return dump("SELECT id, project_id, status, use_offcuts, created_at, released_at, "
                "input_digest FROM plans ORDER BY id",
                7) +
           dump("SELECT id, code, system_id, profile_id, item_id, colour, length_nm, status, "
                "source_plan_id, used_by_plan_id, created_at, updated_at FROM offcuts ORDER BY id",
                12);
  }

  // Each column is followed by "|", and NULL columns print as "NULL".
  std::string dump(const char *sql, int columns) {
    std::string out;
    auto stmt = ws.conn.prepare(sql);
    EXPECT_TRUE(stmt.has_value());
    while (stmt->step().value_or(false)) {
      for (int c = 0; c < columns; ++c)
        out += stmt->column_opt_text(c).value_or("NULL") + "|";
      out += "\n";
    }
    return out;
  }

  // Columns are joined by single spaces, so empty system or colour texts show as double spaces.
  std::string offcuts() {
    std::string out;
    auto stmt = ws.conn.prepare("SELECT code, system_id, profile_id, item_id, colour, length_nm, "
                                "status, source_plan_id, used_by_plan_id, updated_at FROM offcuts "
                                "ORDER BY id");
    EXPECT_TRUE(stmt.has_value());
    while (stmt->step().value_or(false)) {
      for (int c = 0; c < 10; ++c)
        out += (c ? " " : "") + stmt->column_opt_text(c).value_or("NULL");
      out += "\n";
    }
    return out;
  }

  std::string plans() {
    std::string out;
    auto stmt =
        ws.conn.prepare("SELECT id, status, IFNULL(released_at, 'NULL') FROM plans ORDER BY id");
    EXPECT_TRUE(stmt.has_value());
    while (stmt->step().value_or(false))
      out += stmt->column_text(0) + " " + stmt->column_text(1) + " " + stmt->column_text(2) + "\n";
    return out;
  }
};

TEST_F(Release, MarksTheUsedOffcutAndStocksTheProducedOnesUnderThePlansCodes) {
  draft(7, plan_seven());
  ASSERT_TRUE(release()) << store::fmt_app_error(release().error());
  const std::string now = store::now_rfc3339(clock);
  // M12 is now used by plan 7. The three produced offcuts take the fallback system id and the
  // profile code and item of their group, and 7-3 keeps the colour RAL 9016.
  EXPECT_EQ(offcuts(), "M12  EX-100 1  2000000000 used NULL 7 " + now +
                           "\n"
                           "7-1 example_system EX-100 1  486000000 available 7 NULL " +
                           now +
                           "\n"
                           "7-2 example_system EX-100 1  1482000000 available 7 NULL " +
                           now +
                           "\n"
                           "7-3 example_system EX-200 2 RAL 9016 986000000 available 7 NULL " +
                           now + "\n");
  EXPECT_EQ(plans(), "7 released " + now + "\n");

  // Taken back: the produced offcuts leave, M12 returns, plan 7 is the draft
  // again; released once more, it makes the same codes.
  ASSERT_TRUE(cancel());
  EXPECT_EQ(offcuts(), "M12  EX-100 1  2000000000 available NULL NULL " + now + "\n");
  EXPECT_EQ(plans(), "7 draft NULL\n");
  ASSERT_TRUE(release());
  // After the cancel, the second release recreates the same codes.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM offcuts WHERE source_plan_id = 7 AND code IN "
                     "('7-1', '7-2', '7-3') AND status = 'available'"),
            3);
}

TEST_F(Release, RefusesInTheOrderOfItsChecksAndWritesNothing) {
  auto incomplete = plan_seven();
  incomplete.complete = false;
  const auto corrupt = store::plan_corrupt_error(7);
  const auto codes = [](ErrorCode code, std::string text) {
    return store::error_with_param(store::coded_error(code), "codes", text);
  };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::optional<store::AppError> error; // none: the database's own error
  };
  const std::string stale_digest(64, '0');
  // The cases follow the order of release_plan's checks. Each one passes every earlier check and
  // fails exactly one.
  const Case cases[] = {
      {"no draft", [] {}, store::coded_error(ErrorCode::E_NO_PLAN)},
      {"duplicates come before currentness",
       [&] { draft(7, plan_seven(), snapshot(R"(["A1","B2"])"), stale_digest); },
       codes(ErrorCode::E_POSITION_DUPLICATE, "A1, B2")},
      {"duplicate codes not a list of texts",
       [&] { draft(7, plan_seven(), snapshot(R"(["A1",2])")); }, corrupt},
      {"snapshot not JSON",
       [&] {
         // Truncated JSON, which cannot be parsed.
         store_plan(ws.conn, 7, 1, "draft", digest(), R"({"format":1,)",
                    opt::plan_to_json(plan_seven()));
       },
       corrupt},
      {"out of date", [&] { draft(7, plan_seven(), snapshot(), stale_digest); },
       store::coded_error(ErrorCode::E_PLAN_OUT_OF_DATE)},
      {"incomplete", [&] { draft(7, incomplete); },
       store::coded_error(ErrorCode::E_PLAN_INCOMPLETE)},
      {"already released",
       [&] {
         // Released plan 5 blocks the release of draft 7.
         store_plan(ws.conn, 5, 1, "released", digest(), snapshot(), opt::plan_to_json(plan({})));
         draft(7, plan_seven());
       },
       store::coded_error(ErrorCode::E_ALREADY_RELEASED)},
      {"systems not a list", [&] { draft(7, plan_seven(), snapshot("[]", "{}")); }, corrupt},
      {"first system without an id",
       [&] { draft(7, plan_seven(), snapshot("[]", R"([{"view":{}}])")); }, corrupt},
      {"stored offcut discarded",
       [&] {
         // A discarded M12 no longer counts as available, so it is reported as gone.
         ws.exec("UPDATE offcuts SET status = 'discarded' WHERE code = 'M12'");
         draft(7, plan_seven());
       },
       codes(ErrorCode::E_OFFCUT_GONE, "M12")},
      {"group profile not a number",
       [&] {
         auto p = plan_seven();
         p.groups[1].key.profile = "x2";
         draft(7, p);
       },
       corrupt},
      {"group profile not in the snapshot",
       [&] {
         auto p = plan_seven();
         p.groups[1].key.profile = "3";
         draft(7, p);
       },
       corrupt},
      // A produced code already in the stock fails the insert after M12 was
      // marked: the transaction takes that back too.
      {"produced code already stocked",
       [&] {
         // The existing 7-3 makes the last insert fail after M12 and two offcuts were written; the
         // case checks that the transaction undid all of it.
         ws.exec("INSERT INTO offcuts (code, system_id, profile_id, colour, length_nm, status, "
                 "created_at, updated_at) VALUES ('7-3', '', 'EX-200', '', 5, 'available', 'x', "
                 "'x')");
         draft(7, plan_seven());
       },
       std::nullopt},
  };
  // Each case starts from M12 alone and available, with no plans.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ws.exec("DELETE FROM offcuts WHERE id <> 12");
    ws.exec("UPDATE offcuts SET status = 'available'");
    ws.exec("DELETE FROM plans");
    c.arrange();
    const std::string before = tables();
    auto released = release();
    ASSERT_FALSE(released);
    if (c.error)
      EXPECT_EQ(released.error(), *c.error) << store::fmt_app_error(released.error());
    else
      EXPECT_EQ(released.error().issue(), nullptr);
    // The tables are unchanged, and no transaction remains open after the refusal.
    EXPECT_EQ(tables(), before);
    EXPECT_FALSE(ws.conn.in_transaction());
  }
  EXPECT_EQ(release_plan(ws.conn, systems, rounding, row_digests, 99, clock).error(),
            store::not_found_error(99));
}

// An empty systems list falls back to "example_system" for every produced offcut.
TEST_F(Release, AnEmptySystemsListStocksOffcutsUnderTheExampleSystem) {
  draft(7, plan_seven(), snapshot("[]", "[]"));
  ASSERT_TRUE(release());
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM offcuts WHERE source_plan_id = 7 AND system_id = "
                     "'example_system'"),
            3);
}

TEST_F(Release, CancelIsRefusedWhileAProducedOffcutIsGone) {
  EXPECT_EQ(cancel().error(), store::coded_error(ErrorCode::E_NO_PLAN));
  draft(7, plan_seven());
  ASSERT_TRUE(release());
  const auto locked = [](std::string codes) {
    return store::error_with_param(store::coded_error(ErrorCode::E_RELEASE_LOCKED), "codes", codes);
  };
  // One produced offcut in use is enough to lock the cancel, and the tables stay unchanged.
  ws.exec("UPDATE offcuts SET status = 'used', used_by_plan_id = NULL WHERE code = '7-2'");
  std::string before = tables();
  EXPECT_EQ(cancel().error(), locked("7-2"));
  EXPECT_EQ(tables(), before);
  // Discarded after 7-2 was made available again: listed in id order.
  ws.exec("UPDATE offcuts SET status = 'discarded' WHERE code IN ('7-3', '7-2')");
  before = tables();
  EXPECT_EQ(cancel().error(), locked("7-2, 7-3"));
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(cancel_release(ws.conn, 99, clock).error(), store::not_found_error(99));
}

TEST_F(Release, CancelReplacesANewerDraftWithTheReleasedPlan) {
  draft(7, plan_seven());
  ASSERT_TRUE(release());
  // A draft made after the release; cancelling must delete it and restore plan 7.
  draft(9, plan({}));
  ASSERT_TRUE(cancel());
  EXPECT_EQ(plans(), "7 draft NULL\n");
  // Only M12 is left, available and unused. Releasing again gives the same three codes.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM offcuts"), 1);
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM offcuts WHERE code = 'M12' AND status = 'available' "
                     "AND used_by_plan_id IS NULL"),
            1);
  ASSERT_TRUE(release());
  EXPECT_EQ(dump("SELECT code FROM offcuts WHERE source_plan_id = 7 ORDER BY id", 1),
            "7-1|\n7-2|\n7-3|\n");
}

} // namespace
} // namespace tobrek::app::cutting
