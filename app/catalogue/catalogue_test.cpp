/*
 * Tests cover loading and caching published systems, the system list and the id rule, the database
 * guard that freezes published revisions, a cancelled validation, the catalogue view's JSON, and
 * the finding helpers. The fixture writes rows straight into catalogue_revisions, so tests can set
 * up drafts, unreadable documents or a supplier origin without going through publishing. Systems
 * shares the example and the PublishedSystems map, and a test can erase an entry from that map to
 * force a reload.
 */
#include "catalogue/catalogue_view.hpp"
#include "catalogue/findings.hpp"
#include "catalogue/issues.hpp"
#include "catalogue/published.hpp"
#include "catalogue/revisions.hpp"

#include <gtest/gtest.h>

#include "base/diagnostic.hpp"
#include "catalog/writer.hpp"
#include "lines/testdata/workspace.hpp"
#include "records/entry_value.hpp"

namespace tobrek::app::catalogue {
namespace {

namespace cv = core;

// Each test gets a fresh workspace and its own cache, so entries cached by one test never reach
// another.
class Catalogue : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  LoadedSystem example = *load_example_system();
  PublishedSystems published;
  // Declared after example and published and built from them. Members are initialised in
  // declaration order, so moving this line above them would hand Systems members not yet
  // initialised.
  Systems systems{example, published};

  // Stores the example document under another id as a revision.
  void store(const std::string &id, int revision, const std::string &status,
             std::string name = "Stored") {
    // Copies the example document, so the stored text is a valid system that differs only in id,
    // name and revision.
    core::catalog::System s = example->system;
    s.id = id;
    s.name = std::move(name);
    s.revision = static_cast<std::uint32_t>(revision);
    store_text(id, revision, status, core::catalog::system_to_text(s));
  }
  // An ASSERT inside this void helper ends only the helper; the calling test goes on.
  void store_text(const std::string &id, int revision, const std::string &status,
                  const std::string &json) {
    auto stmt = ws.conn.prepare(
        "INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'h', 'x', 'x')");
    ASSERT_TRUE(stmt.has_value());
    stmt->bind(1, id).bind(2, std::int64_t{revision}).bind(3, status).bind(4, json);
    ASSERT_TRUE(stmt->run().has_value());
  }
  // Builds the issue error that the lookups return, with the parameter map compared exactly.
  static store::AppError issue(std::string code, std::map<std::string, std::string> params) {
    return store::AppError{store::IssueError{std::move(code), std::move(params)}};
  }
};

TEST_F(Catalogue, LookupsLoadOnceAndNameWhatIsMissing) {
  store("drafty", 1, "draft");
  store("pub", 1, "published", "First");
  store_text("broken", 1, "published", "{}");
  auto never = core::make_cancel_flag();

  // The example is in the cache from the start; a published system enters only once it is loaded.
  EXPECT_EQ(systems.cached("example_system"), example);
  EXPECT_EQ(systems.cached("pub"), nullptr);
  // Loading reports a draft-only system as unavailable with a reason, while the availability check
  // reports both a draft-only id and an unknown id as not published.
  EXPECT_EQ(
      load_published_system(ws.conn, systems, "drafty", never).error(),
      issue("E_SYSTEM_UNAVAILABLE", {{"reason", "no_published_revision"}, {"system", "drafty"}}));
  EXPECT_EQ(check_system_available(ws.conn, systems, "drafty", never).error(),
            issue("E_SYSTEM_NOT_PUBLISHED", {{"system", "drafty"}}));
  EXPECT_EQ(check_system_available(ws.conn, systems, "nowhere", never).error(),
            issue("E_SYSTEM_NOT_PUBLISHED", {{"system", "nowhere"}}));
  // A document the reader refuses names the reader's codes; one that reads
  // but does not validate, its blocking findings'. Neither is kept.
  EXPECT_EQ(load_published_system(ws.conn, systems, "broken", never).error(),
            issue("E_SYSTEM_UNAVAILABLE", {{"reason", "E_STRUCTURE"}, {"system", "broken"}}));
  // A refused document is not cached, so each request tries it again.
  EXPECT_EQ(systems.cached("broken"), nullptr);
  core::catalog::System fiction = example->system;
  fiction.id = "fiction";
  // Only the origin is changed; the supplier origin is refused with E_PROVENANCE.
  fiction.origin = core::catalog::Origin::supplier;
  store_text("fiction", 1, "published", core::catalog::system_to_text(fiction));
  EXPECT_EQ(load_published_system(ws.conn, systems, "fiction", never).error(),
            issue("E_SYSTEM_UNAVAILABLE", {{"reason", "E_PROVENANCE"}, {"system", "fiction"}}));
  EXPECT_EQ(systems.cached("fiction"), nullptr);

  auto cancelled = core::make_cancel_flag();
  cancelled->store(true);
  EXPECT_EQ(load_published_system(ws.conn, systems, "pub", cancelled).error(),
            issue("E_CANCELLED", {}));
  // A cancelled load caches nothing either, so the next load of pub starts afresh.
  EXPECT_EQ(systems.cached("pub"), nullptr);

  auto first = check_system_available(ws.conn, systems, "pub", never).value();
  EXPECT_EQ(first->system.name, "First");
  // A newer revision is not seen until the entry is let go; the old handle
  // stays usable.
  store("pub", 2, "published", "Second");
  // The cached entry still answers after revision 2 is stored. Erasing it forces a read of the new
  // revision, and the earlier handle keeps its own document.
  EXPECT_EQ(load_published_system(ws.conn, systems, "pub", never).value(), first);
  published.erase("pub");
  EXPECT_EQ(load_published_system(ws.conn, systems, "pub", never).value()->system.name, "Second");
  EXPECT_EQ(first->system.name, "First");
}

TEST_F(Catalogue, SystemListAndIdRule) {
  store("pub", 1, "published");
  store("pub", 2, "published");
  store("pub", 3, "draft", "Draft name");
  store("copy", 1, "draft");
  store("Zed", 1, "published");
  // In this data the example comes first, then the stored ids in byte order, so "Zed" comes before
  // "copy" and "pub".
  auto rows = list_catalogue_systems(ws.conn, example->system).value();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (SystemRow{"example_system", example->system.name,
                                example->system.supplier_name, true, 2, false, true}));
  EXPECT_EQ(rows[1].id, "Zed");
  EXPECT_EQ(rows[2],
            (SystemRow{"copy", "Stored", example->system.supplier_name, false, 1, true, false}));
  // pub's row takes the draft's name and its latest revision, 3, while still counting as
  // published.
  EXPECT_EQ(rows[3].name, "Draft name");
  EXPECT_EQ(rows[3].latest_revision, 3);
  EXPECT_TRUE(rows[3].has_draft && rows[3].published);

  // Both too long and holding a bad character. The character error wins, and the name it reports
  // is cut to 48 characters.
  const std::string long_bad = std::string(59, 'a') + "-";
  struct Case {
    std::string id;
    std::optional<store::AppError> error;
  };
  // The first character must be a letter or underscore, and 48 characters is the most allowed.
  // Hyphens, non-ASCII letters and the empty id are refused as bad characters.
  const Case cases[] = {
      {"_a", std::nullopt},
      {"a1", std::nullopt},
      {std::string(48, 'a'), std::nullopt},
      {std::string(49, 'a'), issue("E_IDENT_TOO_LONG", {{"max", "48"}})},
      {"1a", issue("E_INVALID_CHARACTER", {{"name", "1a"}})},
      {"a-b", issue("E_INVALID_CHARACTER", {{"name", "a-b"}})},
      {"é", issue("E_INVALID_CHARACTER", {{"name", "é"}})},
      {"", issue("E_INVALID_CHARACTER", {{"name", ""}})},
      {long_bad, issue("E_INVALID_CHARACTER", {{"name", std::string(48, 'a')}})},
  };
  for (const auto &c : cases)
    EXPECT_EQ(check_system_id(c.id), c.error) << c.id;
}

// A published revision never changes but for its validated mark and the
// time of that change, and is never deleted; a draft changes freely.
TEST_F(Catalogue, APublishedRevisionChangesOnlyInItsValidatedMark) {
  // One published and one draft row for the same system, with every guarded column filled, so
  // setting each one to NULL is a real change.
  ws.exec("INSERT INTO catalogue_revisions (id, system_id, revision, status, json, content_hash, "
          "semantic_hash, previous_revision, published_at, change_note, validated_digest, "
          "created_at, updated_at) VALUES (1, 'mine', 2, 'published', '{}', 'h', 's', 1, 'p', "
          "'n', 'v', 'c', 'u'), (2, 'mine', 3, 'draft', '{}', 'h', NULL, NULL, NULL, NULL, NULL, "
          "'c', 'u')");
  // Each change is refused on the published row with a message naming the rule, and allowed on the
  // draft.
  const char *guarded[] = {
      "id = 9",
      "system_id = 'other'",
      "revision = 9",
      "status = 'draft'",
      "json = '[]'",
      "content_hash = 'h2'",
      "semantic_hash = 's2'",
      "semantic_hash = NULL",
      "previous_revision = 7",
      "previous_revision = NULL",
      "published_at = 'p2'",
      "published_at = NULL",
      "change_note = 'n2'",
      "change_note = NULL",
      "created_at = 'c2'",
  };
  for (const char *set : guarded) {
    auto refused = ws.conn.exec(std::string("UPDATE catalogue_revisions SET ") + set +
                                " WHERE status = 'published'");
    ASSERT_FALSE(refused.has_value()) << set;
    EXPECT_NE(store::fmt_app_error(refused.error()).find("published revision is immutable"),
              std::string::npos)
        << set;
    EXPECT_TRUE(
        ws.conn
            .exec(std::string("UPDATE catalogue_revisions SET ") + set + " WHERE status = 'draft'")
            .has_value())
        << set;
  }
  // Assigning columns to their own values passes, so the guard compares values rather than the
  // names in the SET list.
  for (const char *set : {"validated_digest = NULL", "validated_digest = 'v2'", "updated_at = 'u2'",
                          "json = json, change_note = change_note"})
    EXPECT_TRUE(ws.conn
                    .exec(std::string("UPDATE catalogue_revisions SET ") + set +
                          " WHERE status = 'published'")
                    .has_value())
        << set;
  // Only the draft is deleted. The final count shows the published row unchanged apart from the
  // digest, which the second allowed update left at 'v2'.
  EXPECT_FALSE(ws.conn.exec("DELETE FROM catalogue_revisions WHERE status = 'published'"));
  EXPECT_TRUE(ws.conn.exec("DELETE FROM catalogue_revisions WHERE status = 'draft'"));
  EXPECT_EQ(ws.query("SELECT COUNT(*) FROM catalogue_revisions WHERE id = 1 AND json = '{}' AND "
                     "change_note = 'n' AND validated_digest = 'v2'"),
            1);
}

// However many findings a cancelled validation left, the caller sees one.
TEST_F(Catalogue, ACancelledValidationIsOneFinding) {
  // The flag is set before the call, so validation stops at once.
  auto cancelled = core::make_cancel_flag();
  cancelled->store(true);
  auto got = parse_and_validate_system(core::catalog::system_to_text(example->system), cancelled);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), std::vector{cv::make_diagnostic(cv::DiagnosticCode::E_CANCELLED)});
}

TEST_F(Catalogue, ViewShowsBoundsInMillimetres) {
  // A metre amount is turned into millimetre text, while a plain number or a word passes through
  // unchanged.
  EXPECT_EQ(records::parse_entry_value("1.25m"), "1250");
  EXPECT_EQ(records::parse_entry_value("4"), "4");
  EXPECT_EQ(records::parse_entry_value("wide"), "wide");

  auto view = build_catalogue_view(example);
  EXPECT_EQ(view.system.id, "example_system");
  EXPECT_EQ(view.system.revision, 2u);
  ASSERT_FALSE(view.typologies.empty());
  // The first input's minimum is shown in millimetres.
  EXPECT_EQ(view.typologies[0].inputs[0].min, "300");
  core::json::TextWriter w;
  write_catalogue_view(w, view);
  // Keys come in a fixed order, and the example shows as a draft that is not yet validated.
  EXPECT_TRUE(w.text().starts_with(
      R"({"system":{"id":"example_system","name":")" + view.system.name +
      R"(","revision":2,"status":"draft","origin":"example","validation":"unvalidated"},)"
      R"("typologies":[{"id":"fixed_window",)"))
      << w.text();
  EXPECT_NE(w.text().find(R"("drawing":{"width_input":"W","height_input":"H","leaves":)"),
            std::string::npos);
}

TEST(Findings, CodesBlockingAndIssues) {
  auto d = [](cv::DiagnosticCode code) { return cv::make_diagnostic(code); };
  using C = cv::DiagnosticCode;
  // Repeats next to each other are folded, but the same code further on is kept: GAP, GAP, SYNTAX,
  // GAP gives three codes.
  EXPECT_EQ(
      join_diagnostic_codes({d(C::E_RULE_GAP), d(C::E_RULE_GAP), d(C::E_SYNTAX), d(C::E_RULE_GAP)}),
      "E_RULE_GAP, E_SYNTAX, E_RULE_GAP");
  EXPECT_EQ(join_diagnostic_codes({}), "");
  // Warnings and acknowledged errors do not block.
  EXPECT_EQ(blocking_diagnostics({d(C::W_BOUND_REACHABLE),
                                  cv::with_detail(d(C::E_RULE_GAP), "acknowledged", "x"),
                                  d(C::E_RULE_GAP)}),
            std::vector<cv::Diagnostic>{d(C::E_RULE_GAP)});

  core::catalog::Typology t;
  t.inputs = {{"W", core::catalog::InputDim::length, "300mm", "3000mm"},
              {"n", core::catalog::InputDim::count, "1", "4"}};
  auto range = [&](std::string name) {
    auto x = cv::with_detail(d(C::E_OUT_OF_RANGE), "name", name);
    x = cv::with_detail(std::move(x), "min", "300000000");
    x = cv::with_detail(std::move(x), "max", "1/3");
    return cv::with_detail(std::move(x), "value", "n/a");
  };
  // For a length input the nanometre bounds are shown in millimetres: 300,000,000 becomes 300, and
  // 1/3 becomes a decimal cut off with an ellipsis.
  EXPECT_EQ(issue_from_diagnostic(range("W"), &t).params,
            (std::map<std::string, std::string>{
                {"max", "0.000000333333…"}, {"min", "300"}, {"name", "W"}, {"value", "n/a"}}));
  // A count input, or no typology at all, leaves the bounds as they came.
  EXPECT_EQ(issue_from_diagnostic(range("n"), &t).params.at("min"), "300000000");
  EXPECT_EQ(issue_from_diagnostic(range("W"), nullptr).params.at("min"), "300000000");
}

} // namespace
} // namespace tobrek::app::catalogue
