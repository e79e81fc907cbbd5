/*
 * Tests load_plan, stored_plan_state and load_latest_plan against plan rows inserted directly into
 * the workspace database. Each stored row gets project 1's current input digest without offcuts. A
 * sound row of version "0.2.0" with format 1 therefore reads current, and only the damage under
 * test can change its state. store() seals rows correctly unless a seal is passed in.
 */
#include "cutting/plan_state.hpp"

#include <gtest/gtest.h>

#include "lines/manual_results.hpp"
#include "lines/testdata/workspace.hpp"
#include "opt/plan_json.hpp"

namespace tobrek::app::cutting {
namespace {

// Stored plans written by hand: every way a row can be damaged or made by
// another version, read by load_plan, by the cut view's state of one plan
// and by the project header's state.
class StoredPlans : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  catalogue::Systems systems{example, published};
  core::calc::WorkshopPolicies rounding;
  RowDigestCache row_digests;
  // The text of an empty plan stamped "0.2.0", the version these tests store as current.
  const std::string plan = opt::plan_to_json(opt::Plan{"p1", "0.2.0", {}, true});

  // Computed before each insert from the same cache and policies the states are later checked
  // with.
  std::string digest() {
    return current_plan_input_digest(ws.conn, systems, rounding, row_digests, 1, false).value();
  }

  // Without seal, the row is sealed over its snapshot and plan text. Any given seal, such as 64
  // '0' characters, breaks it.
  std::int64_t store(const std::string &status, const std::string &version,
                     const std::string &snapshot, const std::string &plan_text,
                     std::optional<std::string> seal = std::nullopt) {
    auto stmt = ws.conn.prepare(
        "INSERT INTO plans (project_id, status, use_offcuts, created_at, released_at, "
        "input_digest, optimizer_version, snapshot, plan, plan_sha256) VALUES (1, ?1, 0, "
        "'2025-01-02T00:00:00Z', NULL, ?2, ?3, ?4, ?5, ?6)");
    EXPECT_TRUE(stmt.has_value());
    stmt->bind(1, status).bind(2, digest()).bind(3, version).bind(4, snapshot).bind(5, plan_text);
    stmt->bind(6, seal.value_or(lines::sha256_of_pair(snapshot, plan_text)));
    EXPECT_TRUE(stmt->run().has_value());
    return ws.conn.last_insert_rowid();
  }
};

TEST_F(StoredPlans, EachKindOfRowReadsAsItsState) {
  ws.insert(ws.row(1, "", "{}"));
  struct Case {
    std::string name, version, snapshot, plan;
    std::optional<std::string> seal;
    bool corrupt;     // load_plan refuses it
    bool parsed;      // load_plan reads the plan text
    PlanState stored; // the cut view's state of this plan
    PlanState header; // the project's state
  };
  // Format 1 plus an extra member shows that other snapshot members are skipped.
  const std::string good = R"({"accessories":[],"format":1})";
  // With "other format" and "other version", a plan text that is not a plan still loads, because
  // it is never parsed. In the last two cases, which keep version "0.2.0" and a good format,
  // load_plan refuses the plan text, yet the project header still reads current.
  const Case cases[] = {
      {"sound", "0.2.0", good, plan, std::nullopt, false, true, PlanState::current,
       PlanState::current},
      {"bad seal", "0.2.0", good, plan, std::string(64, '0'), true, false, PlanState::corrupt,
       PlanState::corrupt},
      {"no format", "0.2.0", R"({"accessories":[]})", plan, std::nullopt, true, false,
       PlanState::corrupt, PlanState::corrupt},
      {"format null", "0.2.0", R"({"format":null})", plan, std::nullopt, true, false,
       PlanState::corrupt, PlanState::corrupt},
      {"bad json snapshot", "0.2.0", R"({"format":1)", plan, std::nullopt, true, false,
       PlanState::corrupt, PlanState::corrupt},
      {"other format", "0.2.0", R"({"format":2})", "not a plan", std::nullopt, false, false,
       PlanState::stale_version, PlanState::stale_version},
      {"other version", "0.1.0", good, "not a plan", std::nullopt, false, false,
       PlanState::stale_version, PlanState::stale_version},
      // The header never reads the plan text; the cut view does.
      {"bad plan json", "0.2.0", good, "{\"groups\":", std::nullopt, true, false,
       PlanState::corrupt, PlanState::current},
      {"plan of another version", "0.2.0", good,
       opt::plan_to_json(opt::Plan{"p1", "0.1.0", {}, true}), std::nullopt, true, false,
       PlanState::corrupt, PlanState::current},
  };
  for (const auto &c : cases) {
    // Each case starts with its own row as the only plan.
    ws.exec("DELETE FROM plans");
    const auto id = store("draft", c.version, c.snapshot, c.plan, c.seal);
    auto row = load_plan(ws.conn, 1, PlanStatus::draft);
    if (c.corrupt) {
      ASSERT_FALSE(row.has_value()) << c.name;
      EXPECT_EQ(row.error(), store::plan_corrupt_error(id)) << c.name;
    } else {
      ASSERT_TRUE(row.has_value() && row->has_value()) << c.name;
      EXPECT_EQ((*row)->id, id);
      EXPECT_EQ((*row)->parsed.has_value(), c.parsed) << c.name;
      EXPECT_EQ((*row)->created_at, "2025-01-02T00:00:00Z");
      EXPECT_EQ((*row)->released_at, std::nullopt);
    }
    EXPECT_EQ(
        stored_plan_state(ws.conn, systems, rounding, row_digests, 1, PlanStatus::draft).value(),
        c.stored)
        << c.name;
    EXPECT_EQ(load_latest_plan(ws.conn, systems, rounding, row_digests, 1).value(), c.header)
        << c.name;
    // With no released row, load_plan and stored_plan_state both give none rather than an error.
    EXPECT_EQ(load_plan(ws.conn, 1, PlanStatus::released).value(), std::nullopt);
    EXPECT_EQ(
        stored_plan_state(ws.conn, systems, rounding, row_digests, 1, PlanStatus::released).value(),
        std::nullopt);
  }
}

// A sound released plan and a badly sealed draft. Each is read by its own status, so the draft is
// refused while the released plan parses.
TEST_F(StoredPlans, ADraftAndAReleasedPlanAreReadApart) {
  const std::string snapshot = R"({"format":1})";
  store("released", "0.2.0", snapshot, plan);
  const auto draft = store("draft", "0.2.0", snapshot, plan, std::string(64, 'a'));
  EXPECT_EQ(load_plan(ws.conn, 1, PlanStatus::draft).error(), store::plan_corrupt_error(draft));
  EXPECT_TRUE(load_plan(ws.conn, 1, PlanStatus::released).value()->parsed.has_value());
  // The header reads the draft whenever one exists, so it shows corrupt even though the released
  // plan is sound.
  EXPECT_EQ(load_latest_plan(ws.conn, systems, rounding, row_digests, 1).value(),
            PlanState::corrupt);
  // A change of an input makes the sound plan out of date.
  ws.exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm')");
  EXPECT_EQ(
      stored_plan_state(ws.conn, systems, rounding, row_digests, 1, PlanStatus::released).value(),
      PlanState::out_of_date);
}

} // namespace
} // namespace tobrek::app::cutting
