/*
 * Tests the draft handlers against a workspace database, a fixed clock and the example system. It
 * covers copying, deleting, opening the next revision, the locking of published identifiers, undo
 * and redo across renames and conflicts, and failed writes. One DraftHistories map lives through
 * each test, so history carries from call to call as it would between requests.
 */
#include "catalogue/drafts.hpp"

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "catalogue/draft_document.hpp"
#include "catalogue/revisions.hpp"
#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"
#include "testdata/workspace.hpp"
#include "json/reader.hpp"

namespace tobrek::app::catalogue {
namespace {

namespace json = core::json;
namespace op = records::draft_op;

using tobrek::app::testdata::issue;

class Drafts : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  store::FixedClock clock{app::testdata::fixed_instant, 0};
  core::catalog::System example = core::catalog::example_system().value();
  DraftHistories histories;
  DraftContext ctx{ws.conn, clock, example, histories};

  // Returns the raw stored text so that tests compare exact bytes; "(no draft)" stands in when
  // there is no draft row.
  std::string stored(const std::string &system) {
    auto row = load_draft_revision(ws.conn, system).value();
    return row ? row->json : std::string("(no draft)");
  }
  // The system's draft becomes its published revision.
  void publish(const std::string &system) {
    // Publishing is done straight in SQL, with no handler, by flipping the draft's status.
    ws.exec("UPDATE catalogue_revisions SET status = 'published' WHERE system_id = '" + system +
            "' AND status = 'draft'");
  }
  std::expected<DraftView, AppError> apply(const std::string &system, records::DraftOp o) {
    return apply_draft_op(ctx, system, o);
  }
};

TEST_F(Drafts, ACopyIsADraftOfItsOwnThatLeavesTheSourceAsItWas) {
  // The example's id is accepted as a source even though it has no rows.
  auto copy = duplicate_system(ctx, "example_system", "mine");
  ASSERT_TRUE(copy.has_value()) << store::fmt_app_error(copy.error());
  EXPECT_EQ(copy->revision, 1);
  EXPECT_FALSE(copy->locked);
  EXPECT_EQ(copy->history, HistoryFlags{});
  EXPECT_EQ(*copy->json.find("id"), json::Value("mine"));
  EXPECT_EQ(*copy->json.find("origin"), json::Value("supplier"));
  EXPECT_EQ(*copy->json.find("revision"), json::Value(1));
  EXPECT_EQ(*copy->json.find("name"), json::Value(example.name));
  // The stored text equals the answered value written out, so the answer mirrors the row exactly.
  EXPECT_EQ(stored("mine"), write_draft_json(copy->json));

  EXPECT_EQ(duplicate_system(ctx, "example_system", "mine").error(),
            issue("E_SYSTEM_EXISTS", {{"system", "mine"}}));
  // The example's id counts as taken when used as a new id.
  EXPECT_EQ(duplicate_system(ctx, "mine", "example_system").error(),
            issue("E_SYSTEM_EXISTS", {{"system", "example_system"}}));
  // The taken check comes before the source lookup, so the missing source goes unreported.
  EXPECT_EQ(duplicate_system(ctx, "nowhere", "mine").error(),
            issue("E_SYSTEM_EXISTS", {{"system", "mine"}}));
  EXPECT_EQ(duplicate_system(ctx, "nowhere", "other").error(),
            issue("E_NOT_FOUND", {{"id", "nowhere"}}));
  // The id check runs first and reports the rejected id under "name".
  EXPECT_EQ(duplicate_system(ctx, "mine", "1x").error(),
            issue("E_INVALID_CHARACTER", {{"name", "1x"}}));

  // The latest published revision is copied, not the draft above it.
  ASSERT_TRUE(apply("mine", op::Set{"/name", "First"}).has_value());
  // Revision 1, named "First", becomes published; the next draft then gets renamed "Draft".
  publish("mine");
  ASSERT_TRUE(open_draft(ctx, "mine").has_value());
  ASSERT_TRUE(apply("mine", op::Set{"/name", "Draft"}).has_value());
  ws.exec("INSERT INTO catalogue_tests (system_id, typology_id, name, inputs, expected, "
          "source_document, source_page, created_at, updated_at) "
          "VALUES ('mine', 'fixed_window', 't', '{}', '[]', 'd', '1', 'x', 'x')");
  // The copy takes the published "First", and the test case inserted for "mine" is not carried
  // over.
  auto again = duplicate_system(ctx, "mine", "again").value();
  EXPECT_EQ(*again.json.find("name"), json::Value("First"));
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_tests WHERE system_id = 'again'"), 0);
}

TEST_F(Drafts, OnlyANeverPublishedSystemIsDeletedWithItsTestsAndHistory) {
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "gone").has_value());
  ASSERT_TRUE(apply("gone", op::Set{"/name", "x"}).has_value());
  ws.exec("INSERT INTO catalogue_tests (system_id, typology_id, name, inputs, expected, "
          "source_document, source_page, created_at, updated_at) "
          "VALUES ('gone', 'fixed_window', 't', '{}', '[]', 'd', '1', 'x', 'x')");
  ASSERT_TRUE(delete_system(ctx, "gone").has_value());
  // Both tables end up empty, since "gone" was the only system with rows.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions"), 0);
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_tests"), 0);
  EXPECT_FALSE(histories.contains("gone"));

  // The example has no rows, so it is not found rather than refused as published.
  EXPECT_EQ(delete_system(ctx, "example_system").error(),
            issue("E_NOT_FOUND", {{"id", "example_system"}}));
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "kept").has_value());
  publish("kept");
  EXPECT_EQ(delete_system(ctx, "kept").error(), issue("E_SYSTEM_PUBLISHED", {{"system", "kept"}}));
  // The published "kept" row remains untouched.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions"), 1);
}

TEST_F(Drafts, TheNextDraftDiffersFromThePublishedRevisionOnlyInItsNumber) {
  EXPECT_EQ(open_draft(ctx, "example_system").error(),
            issue("E_NOT_FOUND", {{"id", "example_system"}}));
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "mine").has_value());
  publish("mine");
  // Once its draft is published, a system has no draft until open_draft makes one.
  EXPECT_EQ(get_draft(ctx, "mine").error(), issue("E_NO_DRAFT", {{"system", "mine"}}));
  auto next = open_draft(ctx, "mine");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->revision, 2);
  EXPECT_TRUE(next->locked);
  auto published = json::parse_json(load_published_revision(ws.conn, "mine").value()->json).value();
  published.as_object()->insert_or_assign("revision", json::Value(2));
  // The new draft is the published document with only its revision raised to 2.
  EXPECT_EQ(next->json, published);
  EXPECT_EQ(open_draft(ctx, "mine").value(), *next);
  // Two rows remain: the published one and the single draft that both opens share.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions"), 2);
}

TEST_F(Drafts, PublishedIdentifiersAreLockedUnlessTheWholeUnusedItemGoes) {
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "mine").has_value());
  publish("mine");
  ASSERT_TRUE(open_draft(ctx, "mine").has_value());
  const std::string before = stored("mine");
  struct Case {
    const char *what;
    records::DraftOp op;
    store::AppError error;
  };
  // Every refused case must leave the stored text byte for byte as before, showing that nothing
  // was saved.
  const Case refused[] = {
      {"a profile renamed", op::Set{"/profiles/0/id", "frame2"},
       issue("E_ID_LOCKED", {{"path", "/profiles/0/id"}})},
      {"a role removed", op::Remove{"/typologies/1/roles", 2},
       issue("E_ID_LOCKED", {{"path", "/typologies/1/roles/2/id"}})},
      {"an input renamed", op::Set{"/typologies/0/inputs/1/name", "HH"},
       issue("E_ID_LOCKED", {{"path", "/typologies/0/inputs/1/name"}})},
      {"the system renamed", op::Set{"/id", "other"}, issue("E_ID_LOCKED", {{"path", "/id"}})},
      {"the revision changed", op::Set{"/revision", 7},
       issue("E_ID_LOCKED", {{"path", "/revision"}})},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(apply("mine", c.op).error(), c.error);
    EXPECT_EQ(stored("mine"), before);
  }
  // Setting the revision to the value it already holds passes the revision check.
  EXPECT_TRUE(apply("mine", op::Set{"/revision", 2}).has_value());

  // A typology used by project 1's construction cannot go; one no project
  // uses can, with its roles and inputs.
  ws.exec("INSERT INTO constructions (project_id, sort_key, position_code, quantity, system_id, "
          "typology_id, inputs) VALUES (1, 0, 'A', 1, 'mine', 'fixed_window', '{}')");
  // E_IN_USE lists the ids of the projects using the item, here project 1.
  EXPECT_EQ(apply("mine", op::Remove{"/typologies", 0}).error(),
            issue("E_IN_USE", {{"projects", "1"}}));
  // An unused typology goes along with its roles and inputs, because inner keys of a removed
  // typology are skipped.
  EXPECT_TRUE(apply("mine", op::Remove{"/typologies", 5}).has_value());
  // The frame profile is targeted by the used typology.
  EXPECT_EQ(apply("mine", op::Remove{"/profiles", 0}).error(),
            issue("E_IN_USE", {{"projects", "1"}}));

  // A profile added since is free to change.
  ASSERT_TRUE(apply("mine", op::Insert{"/profiles", 3,
                                       json::parse_json(R"({"id":"extra","code":"X-1","name":"X",)"
                                                        R"("bar_lengths":["6000mm"]})")
                                           .value()})
                  .has_value());
  EXPECT_TRUE(apply("mine", op::Set{"/profiles/3/id", "extra2"}).has_value());
  EXPECT_TRUE(apply("mine", op::Remove{"/profiles", 3}).has_value());
}

TEST_F(Drafts, UndoAndRedoPutBackExactTextsAndFollowARename) {
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "mine").has_value());
  // texts[i] is the stored text after i changes, with texts[0] being the fresh copy.
  std::vector<std::string> texts{stored("mine")};
  for (const records::DraftOp &o : std::vector<records::DraftOp>{
           op::Set{"/name", "A"}, op::Move{"/profiles", 0, 2},
           op::Insert{"/sources", 1,
                      json::parse_json(R"({"kind":"document","title":"C",)"
                                       R"("revision":"1","date":null,)"
                                       R"("pages":"3","url":null})")
                          .value()}}) {
    ASSERT_TRUE(apply("mine", o).has_value());
    texts.push_back(stored("mine"));
  }
  auto cited = apply("mine", op::CiteFictional{1});
  ASSERT_TRUE(cited.has_value()) << store::fmt_app_error(cited.error());
  EXPECT_EQ(cited->history.undo_label, "catalogue_cite_fictional");
  // Only the list of sources keeps its fictional entry.
  const std::string cited_text = stored("mine");
  const std::string marker = R"("kind": "fictional")";
  // find equal to rfind means the marker occurs at most once in the whole text.
  EXPECT_EQ(cited_text.find(marker), cited_text.rfind(marker));
  texts.push_back(stored("mine"));
  // Four undos walk back through texts[3] to texts[0]; a fifth then finds nothing to undo.
  for (int i = 4; i > 0; --i) {
    auto undone = undo_redo_draft(ctx, "mine", true);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(stored("mine"), texts[static_cast<std::size_t>(i) - 1]);
  }
  EXPECT_EQ(undo_redo_draft(ctx, "mine", true).error(), issue("E_NOTHING_TO_UNDO"));
  // Four redos replay every change, reaching the last text again.
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(undo_redo_draft(ctx, "mine", false).has_value());
  EXPECT_EQ(stored("mine"), texts.back());
  EXPECT_EQ(undo_redo_draft(ctx, "mine", false).error(), issue("E_NOTHING_TO_REDO"));

  // A rename moves the rows and the history; undo brings both back.
  auto renamed = apply("mine", op::Set{"/id", "ours"});
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->system, "ours");
  EXPECT_FALSE(histories.contains("mine"));
  auto back = undo_redo_draft(ctx, "ours", true);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->system, "mine");
  // Undoing the rename leaves exactly one row under "mine" again.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions WHERE system_id = 'mine'"), 1);
  // Another system took the id meanwhile: nothing changes.
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "ours").has_value());
  // The redo would rename to "ours", which is now taken, so it fails before the shift and the redo
  // entry survives.
  EXPECT_EQ(undo_redo_draft(ctx, "mine", false).error(),
            issue("E_SYSTEM_EXISTS", {{"system", "ours"}}));
  EXPECT_TRUE(draft_history_flags(histories, "mine").can_redo);
  EXPECT_EQ(apply("mine", op::Set{"/id", "example_system"}).error(),
            issue("E_SYSTEM_EXISTS", {{"system", "example_system"}}));

  // The draft rewritten elsewhere: the history goes.
  ws.exec("UPDATE catalogue_revisions SET json = json || ' ' WHERE system_id = 'mine'");
  EXPECT_EQ(undo_redo_draft(ctx, "mine", false).error(), issue("E_UNDO_CONFLICT"));
  EXPECT_EQ(draft_history_flags(histories, "mine"), HistoryFlags{});
  // An unknown system fails at the draft lookup before its history is consulted.
  EXPECT_EQ(undo_redo_draft(ctx, "none", true).error(), issue("E_NO_DRAFT", {{"system", "none"}}));
}

TEST_F(Drafts, AFailedWriteLeavesTextTimeAndHistoryAsTheyWere) {
  ASSERT_TRUE(duplicate_system(ctx, "example_system", "mine").has_value());
  ASSERT_TRUE(apply("mine", op::Set{"/name", "A"}).has_value());
  const std::string text = stored("mine");
  // The trigger makes every update of json fail, standing in for a write error.
  ws.exec("CREATE TRIGGER refuse BEFORE UPDATE OF json ON catalogue_revisions "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The clock moves on, so a saved row would carry a new updated_at; exactly one row still holds
  // the fixed stamp.
  clock.advance(std::chrono::hours(1));
  auto failed = apply("mine", op::Set{"/name", "B"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(store::fmt_app_error(failed.error()), "database error: disk full");
  EXPECT_EQ(stored("mine"), text);
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions WHERE updated_at = '" +
                     std::string(app::testdata::fixed_stamp) + "'"),
            1);
  // The history still has its single entry, since a push happens only after a commit.
  EXPECT_EQ(histories.at("mine").undo.size(), 1u);
  // The undo matches the stored text, so it reaches the save, fails on the trigger, and never
  // shifts the entry.
  EXPECT_FALSE(undo_redo_draft(ctx, "mine", true).has_value());
  EXPECT_EQ(histories.at("mine").undo.size(), 1u);
  // No transaction is left open after either failure.
  EXPECT_FALSE(ws.conn.in_transaction());
}

} // namespace
} // namespace tobrek::app::catalogue
