/*
 * Checks how quotes get their numbers and how they are issued, each test on a fresh workspace
 * holding one customer and one project. The fixture helpers insert issued rows and year counters
 * straight into the `devis` and `kv` tables, so a test can set the state that
 * `next_devis_sequence` and `issue_devis` read. Further tests cover the year of an instant under a
 * clock offset, the shape of a number, a failed issue that must leave nothing behind, and two
 * connections issuing at the same moment.
 */
#include "quotes/issue.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "store/kv.hpp"
#include "testdata/workspace.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::quotes {
namespace {

// A project to issue against, and the quotes already issued in it.
class Numbering : public ::testing::Test {
protected:
  // Every quote row needs project 1, and project 1 needs customer 1, so both are inserted before
  // any test body runs.
  void SetUp() override {
    ws.exec("INSERT INTO customers (id, name) VALUES (1, 'C');"
            "INSERT INTO projects (id, name, customer_id) VALUES (1, 'P', 1)");
  }
  // Inserts an already issued quote of project 1 with a fixed body and digest; only its number
  // matters to the sequence.
  void issued(std::string_view number) const {
    ws.exec("INSERT INTO devis (project_id, number, issued_at, body, body_sha256) VALUES (1, '" +
            std::string(number) + "', 't', '{}', 'x')");
  }
  // Stores a counter text under the key `devis:seq:<year>`. The text goes in unchecked, so a test
  // can store letters, signs or out-of-range numbers.
  void counter(std::string_view year, std::string_view text) const {
    ws.exec("INSERT INTO kv (key, value, updated_at) VALUES ('devis:seq:" + std::string(year) +
            "', '" + std::string(text) + "', 't')");
  }
  // The smallest prepared quote that issues: plan 7, so the stored row can be checked for it, and
  // prefix "D", which gives the numbers "D2026-…".
  PreparedDevis prepared() const {
    PreparedDevis p;
    p.project_id = 1;
    p.plan_id = 7;
    p.prefix = "D";
    p.body.customer.name = "C";
    p.body.project.name = "P";
    return p;
  }

  testdata::FreshWorkspace ws;
};

// Each case builds its own workspace so that no counter or issued row leaks from one case into the
// next.
TEST_F(Numbering, TheNextSequenceNeverBlocksNorReadsNonsense) {
  struct SequenceCase {
    const char *what;
    std::optional<std::string> counter; // for 2026
    std::vector<std::string> issued;
    std::int64_t next;
  };
  // Worked cases: counter "41" gives 42; "+7" reads as 7 and gives 8; the top 64-bit value gives 1
  // because one past it cannot be stored. In the last case only the counter "3" counts, so the
  // result is 4.
  const SequenceCase cases[] = {
      {"the first of the year", std::nullopt, {}, 1},
      {"after the stored counter", "41", {}, 42},
      {"a plus sign", "+7", {}, 8},
      {"letters", "abc", {}, 1},
      {"an empty text", "", {}, 1},
      {"a negative counter", "-5", {}, 1},
      {"beyond 64 bits", "99999999999999999999", {}, 1},
      {"at the top of 64 bits", "9223372036854775807", {}, 1},
      // A counter that does not read, or went back, starts past the year's
      // quotes instead of failing on their numbers for ever.
      {"letters after quotes", "abc", {"D2026-0001", "DEV2026-0002"}, 3},
      {"a counter that went back", "1", {"D2026-0005"}, 6},
      {"other years and shapes do not count",
       "3",
       {"D2025-0009", "D20261-0099", "2026-0050", "D2026-00x1"},
       4},
  };
  for (const auto &c : cases) {
    testdata::FreshWorkspace fresh;
    fresh.exec("INSERT INTO customers (id, name) VALUES (1, 'C');"
               "INSERT INTO projects (id, name, customer_id) VALUES (1, 'P', 1)");
    // A case without a counter leaves the kv key absent; this differs from storing an empty text,
    // which is its own case.
    if (c.counter)
      fresh.exec("INSERT INTO kv (key, value, updated_at) VALUES ('devis:seq:2026', '" +
                 *c.counter + "', 't')");
    for (const auto &number : c.issued)
      fresh.exec("INSERT INTO devis (project_id, number, issued_at, body, body_sha256) VALUES "
                 "(1, '" +
                 number + "', 't', '{}', 'x')");
    auto conn = fresh.open();
    auto next = next_devis_sequence(conn, 2026);
    ASSERT_TRUE(next) << c.what;
    EXPECT_EQ(*next, c.next) << c.what;
  }
}

// 10000 shows that the four-digit width is a minimum: a fifth digit is kept, not cut off.
TEST_F(Numbering, ANumberHasAtLeastFourDigitsAndIsNeverCut) {
  EXPECT_EQ(devis_number("D", 2026, 1), "D2026-0001");
  EXPECT_EQ(devis_number("DEV", 2026, 13), "DEV2026-0013");
  EXPECT_EQ(devis_number("D", 2026, 10000), "D2026-10000");
}

// 23:30Z with the clock one hour ahead is 00:30 local on New Year's Day, so the year is 2026.
// 03:00Z with the clock five hours behind is 22:00 local the evening before, so the year is 2025.
TEST_F(Numbering, TheYearIsTheLocalOneAtTheIssueInstant) {
  const store::FixedClock plus_one(testdata::fixed_instant, 3600);
  const store::FixedClock minus_five(testdata::fixed_instant, -5 * 3600);
  EXPECT_EQ(issue_year(plus_one, "2025-12-31T23:30:00.000000Z"), 2026);
  EXPECT_EQ(issue_year(minus_five, "2026-01-01T03:00:00.000000Z"), 2025);
  EXPECT_EQ(issue_year(minus_five, "not a time"), std::nullopt);
}

// With the counter at 41 the issue must take 42, write "42" back, and hash exactly the stored body
// text.
TEST_F(Numbering, AnIssueWritesTheCounterBodyAndDigestTogether) {
  counter("2026", "41");
  auto conn = ws.open();
  auto row = issue_devis(conn, prepared(), 2026, "2026-01-02T10:00:00.000000Z");
  ASSERT_TRUE(row) << store::fmt_app_error(row.error());
  EXPECT_EQ(row->number, "D2026-0042");
  EXPECT_EQ(row->plan_id, 7);
  EXPECT_EQ(row->body_sha256, core::json::sha256_hex(row->body));
  // The number and the issue time sit side by side in the body, so both are frozen together with
  // the rest and covered by the digest.
  EXPECT_NE(row->body.find(R"("number":"D2026-0042","issuedAt":"2026-01-02T10:00:00.000000Z")"),
            std::string::npos);
  EXPECT_EQ(store::kv_get(conn, "devis:seq:2026").value(), "42");
  // A quote is frozen: the table refuses every change of a row.
  auto changed = conn.exec("UPDATE devis SET number = 'X' WHERE id = " + std::to_string(row->id));
  // The refusal comes from the database itself, so it also holds for any writer that does not go
  // through this code.
  ASSERT_FALSE(changed);
  EXPECT_NE(store::fmt_app_error(changed.error()).find("issued devis is immutable"),
            std::string::npos);
}

// The pre-existing row and the counter "0" give a baseline: after the failure exactly that one row
// and that counter text must remain.
TEST_F(Numbering, AFailedIssueLeavesNeitherQuoteNorCounter) {
  issued("D2026-0001");
  counter("2026", "0");
  // The number taken collides inside the transaction: made to by a trigger
  // that refuses the insert.
  ws.exec("CREATE TRIGGER refuse BEFORE INSERT ON devis WHEN NEW.body <> '{}' "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The trigger refuses any body other than `{}`. The issued body is never `{}`, so the insert
  // fails inside `issue_devis`'s transaction after the counter has been read.
  auto conn = ws.open();
  auto row = issue_devis(conn, prepared(), 2026, "2026-01-02T10:00:00.000000Z");
  ASSERT_FALSE(row);
  // The connection must not be left inside a transaction, or its next write would join the failed
  // one.
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(store::kv_get(conn, "devis:seq:2026").value(), "0");
  EXPECT_EQ(conn.query_int("SELECT COUNT(*) FROM devis").value(), 1);
}

// Two connections issue at the same moment, as the workspace thread and
// another writer of the file could: the immediate transaction makes one wait
// for the other, so the numbers follow each other.
TEST_F(Numbering, TwoIssuesAtOnceTakeConsecutiveNumbers) {
  // The barrier holds both threads until both have connections, so the two issues really overlap.
  std::barrier start(2);
  std::vector<std::string> numbers(2);
  std::vector<std::string> errors(2);
  // Each thread opens its own connection, because one connection is not shared across threads
  // here. Results go into separate slots, so the threads never write the same element.
  auto issue = [&](std::size_t i) {
    auto conn = ws.open_as_workspace_thread();
    start.arrive_and_wait();
    auto row = issue_devis(conn, prepared(), 2026, "2026-01-02T10:00:00.000000Z");
    if (row)
      numbers[i] = row->number;
    else
      errors[i] = store::fmt_app_error(row.error());
  };
  std::thread first(issue, 0);
  std::thread second(issue, 1);
  first.join();
  second.join();
  // Empty error texts mean both issues succeeded: one waited for the other instead of failing on a
  // locked database.
  EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
  // Which thread wins is not fixed, so the numbers are compared as a sorted set.
  std::ranges::sort(numbers);
  EXPECT_EQ(numbers, (std::vector<std::string>{"D2026-0001", "D2026-0002"}));
  auto conn = ws.open();
  // No counter was stored before the test, so the two issues take 1 and 2 and leave the counter at
  // "2".
  EXPECT_EQ(store::kv_get(conn, "devis:seq:2026").value(), "2");
}

} // namespace
} // namespace tobrek::app::quotes
