/*
 * Tests saving and reading workshop rounding through the running workspace thread, plus one policy
 * built directly. Each RoundingCommands test starts with all_three already stored, so a refusal
 * can be shown to leave both the answered settings and the three rows unchanged. Accepted lists
 * are checked three ways: in the answer, through GetRounding and as table rows.
 * RoundingOfOpenProjects opens a project first and reads its gasket trace to see which workshop
 * rounding the cached evaluation used, before and after a change and after failures.
 */
#include "workspace/rounding.hpp"

#include <gtest/gtest.h>

#include "workspace/testdata/running_workspace.hpp"

namespace tobrek::app::workspace {
namespace {

using testing::error_text;
using testing::issue_of;
using testing::RunningWorkspace;
using K = OutputKind;
using M = RoundingMode;
using Settings = std::vector<RoundingSetting>;

// Given in the order answers come back in, so the SetRounding answer in SetUp must equal it
// exactly.
const Settings all_three = {{K::cut_length, M::half_even, "1mm"},
                            {K::glass_dimension, M::floor, "0.5mm"},
                            {K::gasket_length, M::ceil, "5mm"}};

// Returns an empty list on an error so the comparison that follows still runs and reports too.
Settings answered(const WorkspaceResult &result) {
  EXPECT_TRUE(result.has_value()) << error_text(result);
  return result ? std::get<reply::Rounding>(*result).value : Settings{};
}

// The stored rows as "kind mode increment" lines, in kind text order.
std::vector<std::string> stored_rows(const RunningWorkspace &ws) {
  auto conn = ws.open();
  auto stmt =
      conn.prepare("SELECT output_kind || ' ' || mode || ' ' || increment FROM workshop_rounding "
                   "ORDER BY rowid");
  std::vector<std::string> rows;
  // A step error ends the loop the same way the last row does.
  while (stmt->step().value_or(false))
    rows.push_back(stmt->column_text(0));
  return rows;
}

class RoundingCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ws.start();
    // Every test in this fixture starts from three stored rows and three held policies.
    ASSERT_EQ(answered(ws.call(SetRounding{all_three})), all_three);
  }
  RunningWorkspace ws;
};

TEST_F(RoundingCommands, RefusedListsChangeNothing) {
  struct Case {
    const char *what;
    Settings settings;
    std::string code;
    std::map<std::string, std::string> params;
  };
  // The second case shows that a valid first setting is not kept when a later setting is refused.
  const Case cases[] = {
      {"a count kind",
       {{K::piece_count, M::floor, "1mm"}},
       "E_ROUNDING_KIND_NOT_SETTABLE",
       {{"output_kind", "piece_count"}}},
      {"the other count kind",
       {{K::cut_length, M::floor, "1mm"}, {K::accessory_count, M::floor, "1mm"}},
       "E_ROUNDING_KIND_NOT_SETTABLE",
       {{"output_kind", "accessory_count"}}},
      {"a kind given twice",
       {{K::cut_length, M::floor, "1mm"}, {K::cut_length, M::ceil, "2mm"}},
       "E_ROUNDING_DUPLICATE_KIND",
       {{"output_kind", "cut_length"}}},
      {"a bad increment is found before the duplicate",
       {{K::cut_length, M::floor, "1mm"}, {K::cut_length, M::floor, "0mm"}},
       "E_INVALID_INCREMENT",
       {}},
      {"an increment too large",
       {{K::gasket_length, M::floor, "1001m"}},
       "E_INVALID_INCREMENT",
       {}},
      {"an increment without unit keeps the reader's code",
       {{K::glass_dimension, M::floor, "2"}},
       "E_STRUCTURE",
       {}},
      {"an increment of an area",
       {{K::glass_dimension, M::floor, "2mm2"}},
       "E_UNIT_DIM_MISMATCH",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto refused = issue_of(ws.call(SetRounding{c.settings}));
    EXPECT_EQ(refused.code, c.code);
    EXPECT_EQ(refused.params, c.params);
    // The held settings are compared in full here; the stored table is only counted on the next
    // line.
    EXPECT_EQ(answered(ws.call(GetRounding{})), all_three);
    EXPECT_EQ(stored_rows(ws).size(), 3u);
  }
}

TEST_F(RoundingCommands, AnAcceptedListReplacesTheWholeRoundingInKindOrder) {
  struct Case {
    const char *what;
    Settings settings;
    Settings expected;
    std::vector<std::string> rows;
  };
  // The cases run in order on one workspace, each replacing what the one before left.
  const Case cases[] = {
      {"one kind leaves one row",
       {{K::cut_length, M::half_even, "1mm"}},
       {{K::cut_length, M::half_even, "1mm"}},
       {"cut_length half_even 1mm"}},
      {"given out of order, stored and answered in kind order",
       {{K::gasket_length, M::half_away_from_zero, "0.01m"}, {K::cut_length, M::ceil, "2mm"}},
       {{K::cut_length, M::ceil, "2mm"}, {K::gasket_length, M::half_away_from_zero, "0.01m"}},
       {"cut_length ceil 2mm", "gasket_length half_away_from_zero 0.01m"}},
      {"an empty list removes every rounding", {}, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(answered(ws.call(SetRounding{c.settings})), c.expected);
    EXPECT_EQ(answered(ws.call(GetRounding{})), c.expected);
    EXPECT_EQ(stored_rows(ws), c.rows);
  }
}

TEST_F(RoundingCommands, AFailedWriteRestoresTheHeldPolicies) {
  // The trigger aborts every insert, so the write fails after its delete; three rows surviving
  // show the delete was undone too.
  ws.exec("CREATE TRIGGER no_rounding BEFORE INSERT ON workshop_rounding "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  auto failed = ws.call(SetRounding{{{K::cut_length, M::floor, "3mm"}}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(error_text(failed), "database error: disk full");
  EXPECT_EQ(answered(ws.call(GetRounding{})), all_three);
  EXPECT_EQ(stored_rows(ws).size(), 3u);
}

// The example's gasket has no rounding of its own: it takes the workshop's,
// so its trace shows which workshop rounding the cached evaluation used.
class RoundingOfOpenProjects : public ::testing::Test {
protected:
  void SetUp() override {
    // The construction is inserted before the thread starts, so it is there when the project is
    // opened.
    ws.exec("INSERT INTO customers (id, name) VALUES (1, 'Client');"
            "INSERT INTO projects (id, name, customer_id) VALUES (1, 'Villa', 1);"
            "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, "
            "system_id, typology_id, inputs) VALUES "
            "(1, 1, 0, 'A', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1.2m\"}')");
    ws.start();
    // Opening the project puts it in the cache that a rounding change evaluates again.
    ASSERT_TRUE(ws.call(OpenProject{1}).has_value());
  }
  // The cached trace of the gasket, as text.
  std::string gasket_trace() {
    auto trace = ws.call(Trace{1, "frame_gasket:gasket_length"});
    // The error text stands in for the trace, so a failed trace call shows up in the comparisons.
    return trace ? serialize_reply_text(*trace).value() : error_text(trace);
  }
  RunningWorkspace ws;
};

TEST_F(RoundingOfOpenProjects, AChangeEvaluatesTheCachedProjectsAgain) {
  // Nothing is stored yet, so the trace names no workshop key.
  EXPECT_EQ(gasket_trace().find("workshop:gasket_length"), std::string::npos);
  ASSERT_TRUE(ws.call(SetRounding{{{K::gasket_length, M::ceil, "5mm"}}}).has_value());
  const std::string used = gasket_trace();
  EXPECT_NE(used.find(R"("workshop_key":"workshop:gasket_length")"), std::string::npos) << used;
  EXPECT_NE(used.find(R"("5mm")"), std::string::npos) << used;

  // A failed write keeps the evaluations made with the stored rounding.
  ws.exec("CREATE TRIGGER no_rounding BEFORE INSERT ON workshop_rounding "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  ASSERT_FALSE(ws.call(SetRounding{{{K::gasket_length, M::floor, "7mm"}}}).has_value());
  // The 7mm evaluation ran, but its states are only installed after a successful write, so the
  // trace still equals the 5mm one.
  EXPECT_EQ(gasket_trace(), used);
}

TEST_F(RoundingOfOpenProjects, AFailedReevaluationChangesNothing) {
  // The project's rows can no longer be read: the change fails before it is
  // stored, and the old rounding stays in force.
  ws.exec("ALTER TABLE constructions RENAME TO constructions_gone");
  auto failed = ws.call(SetRounding{{{K::gasket_length, M::ceil, "5mm"}}});
  ASSERT_FALSE(failed.has_value());
  // This fixture stored no rounding, so an empty list means the failed change left nothing behind.
  EXPECT_EQ(answered(ws.call(GetRounding{})), Settings{});
  EXPECT_EQ(stored_rows(ws), std::vector<std::string>{});
  EXPECT_EQ(gasket_trace().find("workshop:gasket_length"), std::string::npos);
}

TEST(RoundingSettings, ANewWorkspaceHasNone) {
  RunningWorkspace ws;
  ws.start();
  EXPECT_EQ(answered(ws.call(GetRounding{})), Settings{});
}

TEST(RoundingSettings, PolicyOfOneSettingCarriesKeyAndTypedIncrement) {
  auto policy = workshop_rounding_policy(K::glass_dimension, M::half_away_from_zero, "1mm");
  ASSERT_TRUE(policy.has_value());
  EXPECT_EQ(policy->key, "workshop:glass_dimension");
  EXPECT_EQ(policy->increment.authored, "1mm");
  // The typed increment holds an exact Rational, 1000000 for "1mm".
  EXPECT_EQ(policy->increment.nm, core::numbers::Rational(1000000));
  EXPECT_EQ(policy->mode, M::half_away_from_zero);
}

} // namespace
} // namespace tobrek::app::workspace
