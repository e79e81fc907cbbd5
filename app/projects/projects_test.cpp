/*
 * Tests the project register on a fresh workspace whose fixed clock starts at 2025-03-01 midnight:
 * the header-field checks, the project list with its summaries, header updates and deletion. The
 * fixture makes one customer, and its `project` helper moves the clock on one second before each
 * creation, so every project has a later update time than the one before it. The newest-first
 * order of the list depends on that. Some tests insert devis rows with raw SQL so that a project
 * has dependents to count or to delete.
 */
#include "projects/projects.hpp"

#include <gtest/gtest.h>

#include "testdata/errors.hpp"
#include "testdata/workspace.hpp"
#include "workspace/project_header.hpp"

namespace tobrek::app::projects {
namespace {

using namespace std::chrono_literals;
// The header change joins the lines' history, so it lives above them.
using workspace::update_project;

// Each test gets its own workspace, clock, connection and customer. `clock` and `conn` are
// initialised from `ws`, so `ws` must stay declared before them, and the constructor body only
// runs once all three exist.
struct ProjectRegister : ::testing::Test {
  ProjectRegister() { customer = create_customer(conn, clock, {"Client", {}, {}, {}}).value().id; }

  // Moving the clock on first gives projects created one after another strictly increasing
  // timestamps. A failed creation is a non-fatal test failure and returns a default row with id 0,
  // so the test still runs to its end.
  ProjectRow project(std::string name) {
    clock.advance(1s);
    auto row = create_project(conn, clock, customer, {std::move(name), {}, {}, {}});
    EXPECT_TRUE(row) << store::fmt_app_error(row.error());
    return row.value_or(ProjectRow{});
  }

  // A failed query gives -1, so an error cannot pass as a count of zero.
  std::int64_t count(const std::string &sql) { return conn.query_int(sql).value_or(-1); }

  testdata::FreshWorkspace ws{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
  store::FixedClock &clock = ws.clock;
  store::Connection conn = ws.open_as_workspace_thread();
  std::int64_t customer = 0;
};

using tobrek::app::testdata::issue_text;

// A null `error` means the case must be accepted. The rows show that the date is checked before
// the name: "  " with a bad date reports the date. They also show that length is checked before
// form: "2024-02-03T10:00" has 16 characters, more than the limit of 10, so it is too long rather
// than invalid, while "+024-04-01" is exactly 10 characters and invalid.
TEST_F(ProjectRegister, HeaderFieldsAreCheckedDateFirst) {
  struct Case {
    ProjectFields fields;
    const char *error; // null: accepted
  };
  const Case cases[] = {
      {{"Villa", " R1 ", " 2024-02-29 ", ""}, nullptr},
      {{"Villa", {}, "2024-02-03", {}}, nullptr},
      {{"Villa", {}, "2023-02-29", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "2024-2-30", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "2024-02-3", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "24-02-03", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "03/02/2024", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "2024-13-01", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "2024-04-31", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "+024-04-01", {}}, "E_ENTRY_INVALID field=date"},
      {{"Villa", {}, "2024-02-03T10:00", {}}, "E_TEXT_TOO_LONG field=date"},
      {{"  ", {}, "2024-2-30", {}}, "E_ENTRY_INVALID field=date"},
      {{"  ", {}, {}, {}}, "E_ENTRY_INVALID field=name"},
      {{std::string(121, 'n'), {}, {}, {}}, "E_TEXT_TOO_LONG field=name"},
      {{"Villa", std::string(121, 'r'), {}, {}}, "E_TEXT_TOO_LONG field=reference"},
      {{"Villa", {}, {}, std::string(2001, 'n')}, "E_TEXT_TOO_LONG field=notes"},
  };
  for (const Case &c : cases) {
    // The id 1, customer 2 and the "c"/"u" timestamps pass straight into the resulting row.
    const auto row = validate_project_fields(c.fields, 1, 2, "c", "u");
    if (c.error == nullptr) {
      EXPECT_TRUE(row) << issue_text(row.error());
    } else {
      ASSERT_FALSE(row) << c.error;
      EXPECT_EQ(issue_text(row.error()), c.error);
    }
  }
  // Trimming turns " R1 " into "R1" and " 2024-02-29 " into a valid leap day, and the empty notes
  // are stored as none.
  EXPECT_EQ(*validate_project_fields({"Villa", " R1 ", " 2024-02-29 ", ""}, 1, 2, "c", "u"),
            (ProjectRow{1, "Villa", 2, "R1", "2024-02-29", std::nullopt, "c", "u"}));
  // An unknown customer is reported even though the name is empty, so the customer is checked
  // before the fields.
  EXPECT_EQ(issue_text(create_project(conn, clock, 99, {"", {}, {}, {}}).error()),
            "E_NOT_FOUND id=99");
}

// Twelve projects one second apart, so rows[11] is the newest and comes first in the list.
TEST_F(ProjectRegister, ListGivesTheFirstTenASummaryAndFailsWithAFailingOne) {
  std::vector<ProjectRow> rows;
  for (int i = 0; i < 12; ++i) {
    rows.push_back(project("P" + std::to_string(i)));
  }
  // One devis for the newest project, so its `devis_count` is 1 and every other project's is 0.
  conn.exec("INSERT INTO devis (project_id, number, issued_at, body, body_sha256) VALUES (" +
            std::to_string(rows[11].id) + ", 'D-1', 'x', '{}', 'x')")
      .value();
  std::vector<std::int64_t> summarized;
  std::optional<std::int64_t> failing;
  const AppError malformed = AppError::db(11, "database disk image is malformed");
  // Records each project it is asked about and fails only for the id held in `failing`; while
  // `failing` is empty the comparison is never true.
  const Summarize summarize = [&](std::int64_t id) -> std::expected<ProjectSummary, AppError> {
    summarized.push_back(id);
    if (id == failing) {
      return std::unexpected(malformed);
    }
    return ProjectSummary{2, 1, 0, 3};
  };
  // Only rows[11] has a construction count (2); projects missing from the map get 0.
  const auto list = list_projects(conn, clock, std::nullopt, summarize, {{rows[11].id, 2}});
  ASSERT_TRUE(list) << issue_text(list.error());
  ASSERT_EQ(list->size(), 12u);
  // Newest header change first.
  EXPECT_EQ((*list)[0].id, rows[11].id);
  EXPECT_EQ((*list)[0].devis_count, 1u);
  EXPECT_EQ((*list)[0].construction_count, 2u);
  EXPECT_EQ((*list)[1].construction_count, 0u);
  EXPECT_EQ((*list)[0].customer_name, "Client");
  EXPECT_EQ((*list)[0].summary, (ProjectSummary{2, 1, 0, 3}));
  // The clock stands at 00:00:12 after twelve projects, so the display shows minutes and drops the
  // seconds.
  EXPECT_EQ((*list)[0].updated_display, "2025-03-01 00:00");
  EXPECT_EQ(summarized.size(), 10u);
  EXPECT_EQ((*list)[9].summary, (ProjectSummary{2, 1, 0, 3}));
  EXPECT_FALSE((*list)[10].summary);
  EXPECT_FALSE((*list)[11].summary);

  // A project that cannot be summarised, rows or none, fails the list with
  // its error rather than showing as a project in error; past the first ten
  // it is never summarised.
  failing = rows[9].id;
  // rows[9] is third in the newest-first list, inside the first ten, so its failure fails the
  // list. rows[0] is last in the list, so it is never summarised and the list succeeds.
  EXPECT_EQ(list_projects(conn, clock, std::nullopt, summarize, {}).error(), malformed);
  failing = rows[0].id;
  EXPECT_TRUE(list_projects(conn, clock, std::nullopt, summarize, {}).has_value());

  // An unknown customer is an error, but a known customer with no projects gives an empty list.
  const auto none = list_projects(conn, clock, 99, summarize, {});
  EXPECT_EQ(issue_text(none.error()), "E_NOT_FOUND id=99");
  const auto other = create_customer(conn, clock, {"Other", {}, {}, {}});
  EXPECT_TRUE(list_projects(conn, clock, other->id, summarize, {})->empty());
}

// The hour on the clock would give any written change a different `updated_at`. " Villa " and an
// empty reference trim to the stored values, so nothing is written and no transaction is left
// open.
TEST_F(ProjectRegister, UpdateWritesOnlyARealChangeAndNeverTheCustomer) {
  const auto row = project("Villa");
  clock.advance(1h);
  const auto same = update_project(conn, clock, row.id, {" Villa ", "", {}, {}});
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->changed);
  EXPECT_EQ(same->row, row);
  EXPECT_FALSE(conn.in_transaction());
  const auto changed = update_project(conn, clock, row.id, {"Villa", "R", "2024-02-03", {}});
  ASSERT_TRUE(changed) << issue_text(changed.error());
  EXPECT_TRUE(changed->changed);
  EXPECT_EQ(changed->row.reference, "R");
  EXPECT_EQ(changed->row.customer_id, customer);
  EXPECT_EQ(changed->row.created_at, row.created_at);
  EXPECT_NE(changed->row.updated_at, row.updated_at);
  // The before and after states are what the lines' undo history receives.
  EXPECT_EQ(changed->change.before, lines::RowState(row));
  EXPECT_EQ(changed->change.after, lines::RowState(changed->row));
  EXPECT_EQ(*load_project(conn, row.id), changed->row);
  // An unknown id is reported despite the invalid date, so existence is checked before the fields.
  // A refused update leaves the stored row as it was.
  EXPECT_EQ(issue_text(update_project(conn, clock, 99, {"", {}, "x", {}}).error()),
            "E_NOT_FOUND id=99");
  EXPECT_EQ(issue_text(update_project(conn, clock, row.id, {"Villa", {}, "2024-2-30", {}}).error()),
            "E_ENTRY_INVALID field=date");
  EXPECT_EQ(*load_project(conn, row.id), changed->row);
}

// A missing project gives no safety copy. A successful delete copies once and removes the
// project's devis while keeping the other project. Deleting the same project again is not found
// and copies nothing more.
TEST_F(ProjectRegister, DeleteChecksCopiesAndRemovesWhatBelongsToTheProject) {
  const auto keep = project("Keep");
  const auto gone = project("Gone");
  conn.exec("INSERT INTO devis (project_id, number, issued_at, body, body_sha256) VALUES (" +
            std::to_string(gone.id) + ", 'D-1', 'x', '{}', 'x')")
      .value();
  int copies = 0;
  const SafetyCopy copy = [&]() -> std::expected<void, AppError> {
    ++copies;
    return {};
  };
  EXPECT_EQ(issue_text(delete_project(conn, 99, copy).error()), "E_NOT_FOUND id=99");
  EXPECT_EQ(copies, 0);
  ASSERT_TRUE(delete_project(conn, gone.id, copy));
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM devis"), 0);
  EXPECT_EQ(*load_project(conn, keep.id), keep);
  EXPECT_EQ(issue_text(delete_project(conn, gone.id, copy).error()),
            "E_NOT_FOUND id=" + std::to_string(gone.id));
  EXPECT_EQ(copies, 1);
}

} // namespace
} // namespace tobrek::app::projects
