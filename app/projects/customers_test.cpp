/*
 * Tests the customer register on a fresh workspace: field checks and trimming, the list's order
 * and counts, a change that changes nothing, deletion with its safety copy, and reading the
 * "fields" argument. The fixture creates each customer one second after the last on a clock that
 * moves only when told, so change times differ and orders by them are predictable. The copy
 * callback only counts its calls, which shows whether delete_customer took a copy.
 */
#include "projects/customers.hpp"

#include <gtest/gtest.h>

#include "projects/projects.hpp"
#include "testdata/errors.hpp"
#include "testdata/workspace.hpp"

namespace tobrek::app::projects {
namespace {

using namespace std::chrono_literals;

// A fresh workspace and the workspace thread's own connection; the clock,
// which moves only when told, shows local time an hour ahead of UTC.
struct CustomerRegister : ::testing::Test {

  // Moving the clock first gives consecutive customers distinct change times; a failed creation is
  // reported and a default row returned so the test goes on.
  CustomerRow customer(std::string name) {
    clock.advance(1s);
    auto row = create_customer(conn, clock, {std::move(name), {}, {}, {}});
    EXPECT_TRUE(row) << store::fmt_app_error(row.error());
    return row.value_or(CustomerRow{});
  }

  // A failed query gives -1, which no COUNT(*) gives, so a broken query fails the comparison
  // instead of passing as zero.
  std::int64_t count(const std::string &sql) { return conn.query_int(sql).value_or(-1); }

  // The fixed start day at midnight UTC, with local time 3600 seconds ahead; a customer created
  // one second later therefore shows locally as 01:00.
  testdata::FreshWorkspace ws{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}, 3600};
  store::FixedClock &clock = ws.clock;
  store::Connection conn = ws.open_as_workspace_thread();
  int copies = 0;
  // Always succeeds; `copies` tells the tests how many deletions took a copy.
  SafetyCopy copy = [this]() -> std::expected<void, AppError> {
    ++copies;
    return {};
  };
};

using tobrek::app::testdata::issue_text;

// `accents` is 120 two-byte characters (240 bytes) and is accepted, one more is refused: the
// limits count characters, not bytes.
TEST_F(CustomerRegister, CustomerFieldsAreCheckedInOrderAfterTrimming) {
  const std::string name120(120, 'a');
  std::string accents;
  for (int i = 0; i < 120; ++i) {
    accents += "é";
  }
  struct Case {
    CustomerFields fields;
    const char *error; // null: accepted
  };
  // The no-break space counts as white space, leaving an empty name; with address and notes both
  // too long, address is reported as it is checked first; an empty name wins over a too long
  // phone.
  const Case cases[] = {
      {{"  Atelier  ", " ", std::nullopt, "\t"}, nullptr},
      {{name120, std::string(40, '1'), std::string(500, 'x'), std::string(2000, 'n')}, nullptr},
      {{accents, {}, {}, {}}, nullptr},
      {{accents + "é", {}, {}, {}}, "E_TEXT_TOO_LONG field=name"},
      {{" \u00a0 ", {}, {}, {}}, "E_ENTRY_INVALID field=name"},
      {{"A", std::string(41, '1'), {}, {}}, "E_TEXT_TOO_LONG field=phone"},
      {{"A", {}, std::string(501, 'x'), std::string(2001, 'n')}, "E_TEXT_TOO_LONG field=address"},
      {{"A", {}, {}, std::string(2001, 'n')}, "E_TEXT_TOO_LONG field=notes"},
      {{"", std::string(41, '1'), {}, {}}, "E_ENTRY_INVALID field=name"},
  };
  for (const Case &c : cases) {
    // Id 7 and the times "c" and "u" only pass through into the row.
    const auto row = validate_customer_fields(c.fields, 7, "c", "u");
    if (c.error == nullptr) {
      EXPECT_TRUE(row) << issue_text(row.error());
    } else {
      ASSERT_FALSE(row) << c.error;
      EXPECT_EQ(issue_text(row.error()), c.error);
    }
  }
  // A phone of one space and notes of one tab trim to nothing and are stored as none.
  const auto trimmed =
      validate_customer_fields({"  Atelier  ", " ", std::nullopt, "\t"}, 7, "c", "u");
  EXPECT_EQ(*trimmed,
            (CustomerRow{7, "Atelier", std::nullopt, std::nullopt, std::nullopt, "c", "u"}));
  // Validation alone writes no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);
}

// A, B and C are created one, two and three seconds in; "No times" has no change time and is
// expected last.
TEST_F(CustomerRegister, CustomerListOrderAndCounts) {
  const auto a = customer("A");
  const auto b = customer("B");
  const auto c = customer("C");
  conn.exec("INSERT INTO customers (name) VALUES ('No times')").value();
  // A project changed after everything else brings its customer first.
  clock.advance(1s);
  // Created four seconds in, after every customer, so A, the oldest customer, comes first.
  const auto project = create_project(conn, clock, a.id, {"P", {}, {}, {}});
  ASSERT_TRUE(project);
  // Same change time as C: the higher id first.
  conn.exec("UPDATE customers SET updated_at = (SELECT updated_at FROM customers WHERE id = " +
            std::to_string(c.id) + ") WHERE id = " + std::to_string(b.id))
      .value();
  // The constructions are counted by their owner; a project of no customer
  // row adds to none.
  const auto list = list_customers(conn, clock, {{project->id, 1}, {project->id + 1, 5}});
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto &item : *list) {
    names.push_back(item.name);
  }
  // A by its project; B and C share a change time, so the higher id, C, comes before B.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "B", "No times"}));
  EXPECT_EQ((*list)[0].project_count, 1u);
  EXPECT_EQ((*list)[0].construction_count, 1u);
  // The item's own change time stays the customer's, not the later one of its project.
  EXPECT_EQ((*list)[0].updated_at, a.updated_at);
  // A was created one second after midnight UTC, shown in local time an hour ahead and to the
  // minute.
  EXPECT_EQ((*list)[0].updated_display, "2025-03-01 01:00");
  EXPECT_EQ((*list)[1].project_count, 0u);
  // A customer with no change time shows an empty display.
  EXPECT_EQ((*list)[3].updated_display, "");
}

TEST_F(CustomerRegister, CustomerUpdateKeepsTheRowWhenNothingChanged) {
  const auto a = customer("Atelier");
  clock.advance(1h);
  // After trimming, the name equals the stored one and a phone of spaces is none, so nothing is
  // written and the old change time, an hour back, is kept.
  const auto same = update_customer(conn, clock, a.id, {"  Atelier ", "  ", {}, {}});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, a);
  // A real change keeps the creation time and takes the clock's time, an hour later, as its change
  // time.
  const auto changed = update_customer(conn, clock, a.id, {"Atelier", "0600", {}, {}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->phone, "0600");
  EXPECT_EQ(changed->created_at, a.created_at);
  EXPECT_NE(changed->updated_at, a.updated_at);
  EXPECT_EQ(*find_customer(conn, a.id), *changed);
  // The missing row is reported before the fields are judged.
  EXPECT_EQ(issue_text(update_customer(conn, clock, 99, {"", {}, {}, {}}).error()),
            "E_NOT_FOUND id=99");
}

TEST_F(CustomerRegister, CustomerDeleteChecksCopiesAndRemovesInOneTransaction) {
  const auto keep = customer("Keep");
  const auto gone = customer("Gone");
  const auto p1 = create_project(conn, clock, gone.id, {"P1", {}, {}, {}});
  const auto p2 = create_project(conn, clock, gone.id, {"P2", {}, {}, {}});
  const auto other = create_project(conn, clock, keep.id, {"P3", {}, {}, {}});
  ASSERT_TRUE(p1 && p2 && other);
  // A quote under P1 shows that deleting the customer also removes what belongs to its projects.
  conn.exec("INSERT INTO devis (project_id, number, issued_at, body, body_sha256) VALUES (" +
            std::to_string(p1->id) + ", 'D-1', 'x', '{}', 'x')")
      .value();

  // The existence check comes before the copy, so a missing customer costs no copy.
  EXPECT_EQ(issue_text(delete_customer(conn, 99, copy).error()), "E_NOT_FOUND id=99");
  EXPECT_EQ(copies, 0);

  // A failed copy deletes nothing.
  const SafetyCopy failing = []() -> std::expected<void, AppError> {
    // The copy fails as a full disk would; the deletion must stop before removing anything.
    return std::unexpected(AppError::io(28, "No space left on device"));
  };
  EXPECT_FALSE(delete_customer(conn, gone.id, failing));
  EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 3);
  // The failed deletion leaves no transaction open on the connection.
  EXPECT_FALSE(conn.in_transaction());

  const auto deleted = delete_customer(conn, gone.id, copy);
  ASSERT_TRUE(deleted) << issue_text(deleted.error());
  // Exactly the two projects of the deleted customer, in creation order; P3 of "Keep" stays.
  EXPECT_EQ(*deleted, (std::vector<std::int64_t>{p1->id, p2->id}));
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM devis"), 0);
  // A second delete of the same customer finds nothing and copies nothing.
  EXPECT_EQ(issue_text(delete_customer(conn, gone.id, copy).error()),
            "E_NOT_FOUND id=" + std::to_string(gone.id));
  EXPECT_EQ(copies, 1);
}

// A null phone reads as none and the unknown "extra" key is skipped whatever its type.
TEST_F(CustomerRegister, FieldsArgumentsIgnoreOtherKeysAndRefuseBadOnes) {
  const records::Args args("ws_create_customer",
                           R"({"fields":{"name":"A","phone":null,"extra":[1],"notes":"n"}})");
  const auto fields = args.required<CustomerFields>("fields", read_customer_fields);
  ASSERT_TRUE(fields) << fields.error();
  EXPECT_EQ(*fields, (CustomerFields{"A", std::nullopt, std::nullopt, "n"}));
  // A missing name, a null name, a repeated key and a number for a text are each refused with the
  // reader's message.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"fields":{"phone":"1"}})", "missing field `name`"},
      {R"({"fields":{"name":null}})", "invalid type: null, expected a string"},
      {R"({"fields":{"name":"A","name":"B"}})", "duplicate field `name`"},
      {R"({"fields":{"name":"A","address":3}})", "invalid type: integer `3`, expected a string"},
  };
  for (const auto &[body, message] : cases) {
    const auto got = records::Args("ws_create_customer", body)
                         .required<CustomerFields>("fields", read_customer_fields);
    ASSERT_FALSE(got) << body;
    EXPECT_EQ(got.error(),
              std::string("invalid args `fields` for command `ws_create_customer`: ") + message);
  }
  // The project fields reader words a wrong type the same way, naming its own command.
  const auto project =
      records::Args("ws_create_project", R"({"customer":1,"fields":{"name":"P","date":5}})")
          .required<ProjectFields>("fields", read_project_fields);
  EXPECT_EQ(project.error(), "invalid args `fields` for command `ws_create_project`: invalid "
                             "type: integer `5`, expected a string");
}

} // namespace
} // namespace tobrek::app::projects
