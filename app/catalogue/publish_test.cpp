/*
 * Tests publish_system against a workspace database. The fixture copies the built-in example into
 * a draft system "mine", swaps its fictional source for a cited document so the draft can be
 * published, and collects in forgotten each project the publication asks to drop. Successful
 * publications are checked through the stored revision row, the articles table, the reply and what
 * the cache and draft histories let go. Refusals before or inside the transaction are checked
 * through expect_untouched. The publish helper wires the fixture's members into a PublishContext,
 * so every call shares one connection, clock, cache and history map.
 */
#include "catalogue/publish.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "catalog/reader.hpp"
#include "catalog/writer.hpp"
#include "catalogue/drafts.hpp"
#include "catalogue/published.hpp"
#include "catalogue/report.hpp"
#include "catalogue/revisions.hpp"
#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"
#include "testdata/workspace.hpp"
#include "json/reader.hpp"

namespace tobrek::app::catalogue {
namespace {

namespace op = records::draft_op;

using tobrek::app::testdata::issue;

class Publishing : public ::testing::Test {
protected:
  void SetUp() override {
    copy_example("mine");
    ASSERT_TRUE(apply_draft_op(drafts, "mine", op::Set{"/name", "Mine"}).has_value());
    // What memory holds of the system, to see that a failure keeps it.
    published["mine"] = example;
  }

  // A copy of the example that can be published: a supplier's catalogue
  // cites a document where the example cites fiction.
  void copy_example(const std::string &id) {
    ASSERT_TRUE(duplicate_system(drafts, "example_system", id).has_value());
    // The document source is inserted at index 1, behind the existing one, and the op with index 1
    // is applied to it. Removing index 0 then moves the document to index 0, in place of the first
    // source.
    auto source = core::json::parse_json(R"({"kind":"document","title":"Catalogue","revision":"A",)"
                                         R"("date":null,"pages":"1","url":null})");
    for (const records::DraftOp &o : std::vector<records::DraftOp>{
             op::Insert{"/sources", 1, *source}, op::CiteFictional{1}, op::Remove{"/sources", 0}})
      ASSERT_TRUE(apply_draft_op(drafts, id, o).has_value());
  }

  // The defaults publish "mine" with an empty note and a fresh, unset flag. The lambda only
  // records project ids, so forgotten shows which projects a publication let go, in the order
  // asked.
  std::expected<PublishReply, AppError> publish(std::string_view note = "",
                                                core::CancelFlag cancel = core::make_cancel_flag(),
                                                std::string_view system = "mine") {
    PublishContext ctx{ws.conn, clock, published, histories,
                       [this](std::int64_t project) { forgotten.push_back(project); }};
    return publish_system(ctx, system, note, cancel);
  }

  // Nothing of a publication of "mine" happened.
  void expect_untouched(std::int64_t items = 0) {
    // Each check matches one effect of a publication: a published row, the articles it writes, the
    // cache entry SetUp put in, the draft's history, forgotten projects, and a transaction still
    // open after a rollback. items is the count of articles a case put there itself.
    EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions WHERE system_id = 'mine' AND "
                       "status = 'published'"),
              0);
    EXPECT_EQ(ws.query("SELECT COUNT(*) FROM items"), items);
    EXPECT_TRUE(published.contains("mine"));
    EXPECT_TRUE(histories.contains("mine"));
    EXPECT_TRUE(forgotten.empty());
    EXPECT_FALSE(ws.conn.in_transaction());
  }

  lines::testdata::Workspace ws;
  store::FixedClock clock{app::testdata::fixed_instant, 0};
  LoadedSystem example = load_example_system().value();
  DraftHistories histories;
  // Members are initialised in declaration order, so drafts can borrow ws.conn, clock, the example
  // and histories declared above it; moving it up would hand it unconstructed references.
  DraftContext drafts{ws.conn, clock, example->system, histories};
  PublishedSystems published;
  std::vector<std::int64_t> forgotten;
};

TEST_F(Publishing, ADraftBecomesTheNextRevisionAndMemoryLetsTheOldOneGo) {
  // Clearing the articles makes the count below measure only what the publication writes. The two
  // constructions of project 1 give constructions 2, projects 1 and forgotten {1}.
  ws.exec("DELETE FROM items");
  ws.exec("INSERT INTO constructions (project_id, sort_key, position_code, quantity, system_id, "
          "typology_id, inputs) VALUES (1, 0, 'A', 2, 'mine', 'fixed_window', '{}'), "
          "(1, 1, 'B', 1, 'mine', 'door_1', '{}')");
  // The note is stored trimmed: "  first \n" becomes "first", and " \t" below becomes empty.
  auto first = publish("  first \n");
  ASSERT_TRUE(first.has_value()) << store::fmt_app_error(first.error());
  EXPECT_EQ(first->revision, 1);
  EXPECT_TRUE(first->semantic_changed);
  EXPECT_EQ(first->constructions, 2);
  EXPECT_EQ(first->projects, 1);
  EXPECT_EQ(first->warnings, publish_warnings(*example));
  auto row = load_published_revision(ws.conn, "mine").value().value();
  EXPECT_EQ(row.change_note, "first");
  EXPECT_EQ(row.previous_revision, std::nullopt);
  EXPECT_EQ(row.published_at, std::string(app::testdata::fixed_stamp));
  // The hash must be present, because an absent one counts as an empty string and fails the length
  // check.
  EXPECT_EQ(row.semantic_hash.value_or("").size(), 64u);
  EXPECT_FALSE(published.contains("mine"));
  EXPECT_FALSE(histories.contains("mine"));
  EXPECT_EQ(forgotten, std::vector<std::int64_t>{1});
  // The publication writes one catalogue article for each profile and each accessory of the
  // example, under its supplier.
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM items WHERE supplier = 'Example Profiles' AND "
                     "origin = 'catalogue'"),
            static_cast<std::int64_t>(example->system.profiles.size() +
                                      example->system.accessories.size()));
  // A successful publication leaves no draft behind, so a second attempt without opening one is
  // E_NO_DRAFT.
  EXPECT_EQ(publish().error(), issue("E_NO_DRAFT", {{"system", "mine"}}));

  // A change of names only: the meaning stays.
  ASSERT_TRUE(open_draft(drafts, "mine").has_value());
  // Only the name changes, so revision 2 reports semantic_changed false and points back at
  // revision 1.
  ASSERT_TRUE(apply_draft_op(drafts, "mine", op::Set{"/name", "Mine again"}).has_value());
  auto second = publish(" \t");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->revision, 2);
  EXPECT_FALSE(second->semantic_changed);
  row = load_published_revision(ws.conn, "mine").value().value();
  EXPECT_EQ(row.change_note, "");
  EXPECT_EQ(row.previous_revision, 1);
  // Published rows never change again.
  EXPECT_FALSE(ws.conn.exec("UPDATE catalogue_revisions SET json = '{}' WHERE revision = 1"));
  // conn.exec gives false when the database refuses a statement. Neither the update of json above
  // nor this delete of a published row goes through, while the next update of validated_digest and
  // updated_at does.
  EXPECT_FALSE(ws.conn.exec("DELETE FROM catalogue_revisions WHERE revision = 2"));
  EXPECT_TRUE(
      ws.conn.exec("UPDATE catalogue_revisions SET validated_digest = 'd', updated_at = 'u'"));
}

TEST_F(Publishing, EveryRefusalBeforeTheTransactionWritesNothing) {
  // One space plus 2001 letters trims to 2001 characters, one more than the warnings test shows is
  // accepted.
  EXPECT_EQ(publish(" " + std::string(2001, 'n')).error(),
            issue("E_TEXT_TOO_LONG", {{"field", "note"}}));
  auto cancelled = core::make_cancel_flag();
  // A flag that is already set before the call is refused with E_CANCELLED.
  cancelled->store(true);
  EXPECT_EQ(publish("", cancelled).error(), issue("E_CANCELLED"));
  ASSERT_TRUE(
      apply_draft_op(drafts, "mine", op::Set{"/typologies/0/rules/0/formula", "W +"}).has_value());
  // A formula that does not parse blocks publishing, and the error names its code and count. The
  // undo restores the publishable draft, so expect_untouched can see that none of the three
  // refusals wrote anything.
  EXPECT_EQ(publish().error(), issue("E_PUBLISH_BLOCKED", {{"codes", "E_SYNTAX"}, {"count", "1"}}));
  ASSERT_TRUE(undo_redo_draft(drafts, "mine", true).has_value());
  expect_untouched();

  // A previous revision that does not read.
  copy_example("broken");
  // Revision 7 of "broken" holds an empty object as its document, so the previous revision does
  // not read and the publication is refused as E_INTERNAL.
  ws.exec("INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, "
          "created_at, updated_at) VALUES ('broken', 7, 'published', '{}', 'h', 'x', 'x')");
  EXPECT_EQ(publish("", core::make_cancel_flag(), "broken").error().issue()->code, "E_INTERNAL");

  // A typology the draft drops while a project uses it.
  ws.exec("DELETE FROM items");
  copy_example("used");
  // The first publication of "used" succeeds. Its draft then drops typology 0 while project 1 uses
  // fixed_window, so the second publication is E_IN_USE for one project, the draft stays and
  // nothing is forgotten.
  ASSERT_TRUE(publish("", core::make_cancel_flag(), "used").has_value());
  ASSERT_TRUE(open_draft(drafts, "used").has_value());
  ASSERT_TRUE(apply_draft_op(drafts, "used", op::Remove{"/typologies", 0}).has_value());
  ws.exec("INSERT INTO constructions (project_id, sort_key, position_code, quantity, system_id, "
          "typology_id, inputs) VALUES (1, 0, 'A', 1, 'used', 'fixed_window', '{}')");
  // Clearing forgotten means only what the refused publication asks for is judged.
  forgotten.clear();
  EXPECT_EQ(publish("", core::make_cancel_flag(), "used").error(),
            issue("E_IN_USE", {{"projects", "1"}}));
  EXPECT_TRUE(load_draft_revision(ws.conn, "used").value().has_value());
  EXPECT_TRUE(forgotten.empty());
}

// The report and the publication list the same warnings: the validator's
// (an acknowledged condition among them, though its code is an error's),
// then one missing name per typology and role without names, typology first.
TEST_F(Publishing, WarningsAreTheValidatorsThenTheMissingNames) {
  // set parses its JSON text and writes it at a pointer of the draft, reporting the pointer when
  // the op fails. validate reports on the draft of "mine" with a fresh flag.
  const auto set = [&](std::string pointer, std::string json) {
    ASSERT_TRUE(
        apply_draft_op(drafts, "mine", op::Set{pointer, core::json::parse_json(json).value()})
            .has_value())
        << pointer;
  };
  const auto validate = [&] {
    return validate_catalogue(ws.conn, example->system, "mine", core::make_cancel_flag()).value();
  };
  // A condition always true for every size the fixed window allows.
  set("/typologies/0/rules/9/condition", R"("W > 1mm")");
  auto before = validate();
  ASSERT_EQ(before.errors.size(), 1u);
  const ValidationFinding constant = before.errors[0];
  ASSERT_EQ(constant.issue.code, "E_CONDITION_CONSTANT");
  // Before the acknowledgement, the constant condition is the only error. Its span and
  // binding_hash are copied into the acknowledgement below, with doubled braces as literal ones in
  // fmt, so the acknowledgement matches this exact finding.
  ASSERT_TRUE(constant.span.has_value());
  set("/typologies/0/rules/9/acknowledgements",
      fmt::format(R"([{{"reason":"Corner keys always go in","condition_text":"W > 1mm",)"
                  R"("span":{{"start":{},"end":{}}},"binding_hash":"{}"}}])",
                  constant.span->start, constant.span->end,
                  constant.issue.params.at("binding_hash")));
  // Bounds the frame's top rail reaches inside the window's sizes.
  set("/typologies/0/rules/0/bounds",
      R"({"min":"400mm","max":"2000mm","source":{"kind":"document","title":"Catalogue",)"
      R"("revision":"A","date":null,"pages":"1","url":null}})");
  set("/typologies/1/names", "null");
  set("/typologies/1/roles/4/names", "null");
  set("/typologies/1/roles/2/names", "null");

  // With the condition acknowledged the report is ok. The acknowledged finding keeps its E_ code
  // but is listed among the warnings, after the bound warning and before the missing names. Those
  // come typology first, then roles by index, 2 before 4, though they were cleared in the other
  // order.
  auto report = validate();
  EXPECT_TRUE(report.ok);
  EXPECT_TRUE(report.errors.empty());
  std::vector<std::pair<std::string, std::string>> warnings;
  for (const auto &w : report.warnings)
    warnings.emplace_back(w.issue.code, w.path);
  EXPECT_EQ(warnings, (std::vector<std::pair<std::string, std::string>>{
                          {"W_BOUND_REACHABLE", "typologies[0].roles[0]"},
                          {"E_CONDITION_CONSTANT", "typologies[0].rules[9].condition"},
                          {"W_NAME_MISSING", "typologies[1].names"},
                          {"W_NAME_MISSING", "typologies[1].roles[2].names"},
                          {"W_NAME_MISSING", "typologies[1].roles[4].names"},
                      }));
  // The acknowledged warning carries its reason as a param. Its path locates it in the
  // fixed_window typology, rules row 9, column condition.
  EXPECT_EQ(report.warnings[1].issue.params.at("acknowledged"), "Corner keys always go in");
  EXPECT_EQ(report.warnings[1].location,
            (Location{"typologies", "fixed_window", "rules", 9, "condition"}));

  // A note of 2000 characters (two bytes each) with white space around it.
  std::string letters;
  // 2000 é are 4000 bytes in UTF-8. With tabs, spaces and a newline around them the note is
  // accepted and stored trimmed to the letters, so the length limit counts characters, not bytes.
  for (int i = 0; i < 2000; ++i)
    letters += "\u00e9";
  auto published = publish("\t " + letters + " \n");
  ASSERT_TRUE(published.has_value()) << store::fmt_app_error(published.error());
  std::vector<records::IssueView> expected;
  for (const auto &w : report.warnings)
    expected.push_back(w.issue);
  // publish_warnings yields the same issues, in the same order, as the report's warnings.
  EXPECT_EQ(published->warnings, expected);
  EXPECT_EQ(load_published_revision(ws.conn, "mine").value().value().change_note, letters);
}

// What the draft drops of a published revision's inputs and roles is
// guarded while editing, not when publishing.
TEST_F(Publishing, ADraftDroppingARoleOfAUsedTypologyPublishes) {
  ASSERT_TRUE(publish().has_value());
  ASSERT_TRUE(open_draft(drafts, "mine").has_value());
  // Project 1 uses fixed_window, yet the draft written below drops that typology's corner_keys
  // role and the rule naming it.
  ws.exec("INSERT INTO constructions (project_id, sort_key, position_code, quantity, system_id, "
          "typology_id, inputs) VALUES (1, 0, 'A', 1, 'mine', 'fixed_window', '{}')");
  // Written past the editor, which would refuse it: the corner keys' role and rule go.
  auto system =
      core::catalog::system_from_json(load_draft_revision(ws.conn, "mine").value().value().json)
          .value();
  auto &fixed = system.typologies[0];
  ASSERT_EQ(fixed.roles[4].id, "corner_keys");
  ASSERT_EQ(fixed.rules[9].role, "corner_keys");
  fixed.rules.erase(fixed.rules.begin() + 9);
  fixed.roles.erase(fixed.roles.begin() + 4);
  // The changed system is written straight into the draft row, bypassing the draft ops.
  auto stmt = ws.conn.prepare("UPDATE catalogue_revisions SET json = ?1 WHERE status = 'draft'");
  ASSERT_TRUE(stmt.has_value());
  stmt->bind(1, core::catalog::system_to_text(system));
  ASSERT_TRUE(stmt->run().has_value());

  auto second = publish();
  ASSERT_TRUE(second.has_value()) << store::fmt_app_error(second.error());
  // Publishing checks the typologies in use, not their roles, so this succeeds as revision 2 with
  // the one construction.
  EXPECT_EQ(second->revision, 2);
  EXPECT_EQ(second->constructions, 1);
}

// One fault at each step of the transaction: the store and memory stay as
// they were.
TEST_F(Publishing, AFaultInsideTheTransactionLeavesEverythingAsItWas) {
  // Each fault has a setter and a clearer, a check of the returned error, and the count of
  // articles left after it.
  struct Fault {
    const char *what;
    std::function<void()> set, clear;
    std::function<void(const AppError &)> check;
    std::int64_t items_after = 0; // articles there after the failure
  };
  const auto db_error = [](const AppError &e) { EXPECT_EQ(e.kind(), store::AppErrorKind::Db); };
  const Fault faults[] = {
      {"an article of another kind",
       [&] {
         // An article is already stored under the example's supplier and code EX-100, but as an
         // accessory. The publication is refused and this row stays, hence items_after 1.
         ws.exec("INSERT INTO items (kind, supplier, code, name, price_unit, origin, created_at, "
                 "updated_at) VALUES ('accessory', 'Example Profiles', 'EX-100', 'n', 'piece', "
                 "'quick', 'x', 'x')");
       },
       [&] { ws.exec("DELETE FROM items"); },
       [](const AppError &e) { EXPECT_EQ(e.issue()->code, "E_ITEM_KIND_CONFLICT"); }, 1},
      {"marking the row published",
       [&] {
         // The trigger aborts any update of status, so the step that marks the revision published
         // fails.
         ws.exec("CREATE TRIGGER refuse BEFORE UPDATE OF status ON catalogue_revisions "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
       },
       [&] { ws.exec("DROP TRIGGER refuse"); }, db_error},
      {"reading which projects use the system",
       [&] { ws.exec("ALTER TABLE constructions RENAME TO constructions_gone"); },
       [&] { ws.exec("ALTER TABLE constructions_gone RENAME TO constructions"); }, db_error},
      {"the commit",
       [&] {
         // A commit hook that returns non-zero turns SQLite's commit into a rollback, so the
         // commit itself fails.
         sqlite3_commit_hook(
             ws.conn.handle(), [](void *) { return 1; }, nullptr);
       },
       [&] { sqlite3_commit_hook(ws.conn.handle(), nullptr, nullptr); }, db_error},
  };
  // Each pass starts with no articles and runs one fault. It checks that the store and memory are
  // as before, then clears the fault before asserting on the error.
  for (const auto &f : faults) {
    SCOPED_TRACE(f.what);
    ws.exec("DELETE FROM items");
    f.set();
    auto failed = publish();
    expect_untouched(f.items_after);
    f.clear();
    ASSERT_FALSE(failed.has_value());
    f.check(failed.error());
  }
  // With every fault cleared the same draft still publishes, so none of the failures used it up.
  EXPECT_TRUE(publish().has_value());
}

} // namespace
} // namespace tobrek::app::catalogue
