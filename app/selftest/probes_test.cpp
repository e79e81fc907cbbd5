/*
 * Tests the print-window probes against a FakeHost whose fields script the window: the refusal
 * count, the page's signals, labels already in use and the capability documents. The tests check
 * the exact script, each step's success and failure texts, that traces planted in the database or
 * workspace fail the step meant to notice them, and that every opened window is closed. Most tests
 * first open a run database in a temporary folder; one leaves it out to show what the checks
 * report.
 */
#include "selftest/probes.hpp"

#include <gtest/gtest.h>

#include "documents/exports.hpp"
#include "selftest/storage_steps.hpp"
#include "selftest/testdata/fake_host.hpp"
#include "store/kv.hpp"
#include "store/temp_dir.hpp"

namespace tobrek::app::selftest {
namespace {

using testing::detail;

using namespace std::chrono_literals;
using testing::FakeHost;

// A host whose run database and workspace are registered.
class ProbeSteps : public ::testing::Test {
protected:
  // ASSERT in SetUp stops the test when the run cannot be opened.
  void SetUp() override { ASSERT_TRUE(host.open_run(dir.path())); }
  store::TempDir dir;
  FakeHost host;
};

TEST(ProbeScript, CallsEveryProbeAtOnceAndSignalsWhenAllHaveSettled) {
  const std::string_view probes[] = {"'kv_set',{key:'k'}", "'diag_info',{}"};
  EXPECT_EQ(probe_script("F", probes),
            "Promise.all([F('kv_set',{key:'k'}).catch(()=>{}),F('diag_info',{}).catch(()=>{})])"
            ".finally(()=>F('print_ready'))");
}

// With the fake's default settings every step passes; the label lists record that each window was
// opened and closed, in step order.
TEST_F(ProbeSteps, EveryWindowStepPassesWhenEachCallIsRefusedAndNothingChanged) {
  EXPECT_EQ(detail(acl_print_window_step(host)), "kv_set blocked, print_ready allowed");
  EXPECT_EQ(detail(acl_new_commands_step(host)),
            "17 catalogue/items/import/manual/backup/restore/diagnostics commands refused from a "
            "print window, nothing created");
  EXPECT_EQ(detail(acl_m7b_commands_step(host)),
            "22 cost/order/devis/logo/rate/variant/line/export commands refused from a print "
            "window, nothing changed");
  EXPECT_EQ(detail(acl_workspace_step(host)), "ws_create_customer blocked, no customer created");
  const std::vector<std::string> labels{"print-acl", "print-acl-new", "print-acl-m7b",
                                        "print-acl-ws"};
  EXPECT_EQ(host.opened, labels);
  EXPECT_EQ(host.closed, labels);
  // The kv step's script holds its single probe, with the fake's call function F.
  EXPECT_EQ(host.scripts[0], "Promise.all([F('kv_set',{key:'acl-probe',value:'y'}).catch(()=>{})])"
                             ".finally(()=>F('print_ready'))");
  // The import probe's \n reaches the script as two characters, because the raw string in the
  // probe list is copied as is.
  EXPECT_NE(host.scripts[1].find(R"(text:'c;n;p\nACL;x;1\n'},mapping:{supplier:'acl',)"),
            std::string::npos);
}

// A read-only command granted by mistake leaves no trace to find: the
// shell's count of refusals tells.
TEST_F(ProbeSteps, ACallTheShellDidNotRefuseFailsTheStep) {
  // One refusal short of 17 fails the step, and the window is still closed.
  host.refused = 16;
  EXPECT_EQ(detail(acl_new_commands_step(host)),
            "the shell refused 16 of 17 probe calls from the print window");
  EXPECT_EQ(host.closed, std::vector<std::string>{"print-acl-new"});
}

TEST_F(ProbeSteps, TracesOfAProbeInTheWorkspaceFailTheirStep) {
  // Planting "y" under the probe key makes the kv step report it.
  ASSERT_TRUE(store::kv_write(*host.db(), "acl-probe", "y").has_value());
  EXPECT_EQ(detail(acl_print_window_step(host)), "print window wrote kv: y");

  auto ws = *host.workspace();
  // A customer named acl-probe makes the list non-empty; the detail shows the reply as JSON.
  ASSERT_TRUE(ws(workspace::CreateCustomer{{"acl-probe", {}, {}, {}}}).has_value());
  const std::string reached = detail(acl_workspace_step(host));
  EXPECT_TRUE(reached.starts_with("print window reached the workspace: Customers [{")) << reached;
  EXPECT_NE(reached.find(R"("name":"acl-probe")"), std::string::npos) << reached;

  // Duplicating the system under id acl_probe is the trace the new-commands check searches for.
  ASSERT_TRUE(ws(workspace::CatalogueDuplicate{"example_system", "acl_probe"}).has_value());
  EXPECT_EQ(detail(acl_new_commands_step(host)),
            "print window reached a catalogue or items command");

  // A capability granting one extra permission fails the step before any trace is read.
  host.documents[1].text =
      R"({"identifier":"print","permissions":["allow-print-ready","allow-kv-set"]})";
  EXPECT_EQ(detail(acl_m7b_commands_step(host)),
            "the print capability grants more than print_ready");
  // A capability with no permissions member fails the same way.
  host.documents[1].text = R"({"identifier":"print"})";
  EXPECT_EQ(detail(acl_m7b_commands_step(host)),
            "the print capability grants more than print_ready");
}

// The quote, rate and export commands leave their trace in the quote
// settings, the rates or the export register, whichever command got through.
TEST(ProbeTraces, ATraceOfAQuoteRateOrExportCommandFailsItsStep) {
  // Locks the database and runs raw SQL; an ASSERT inside the lambda returns only from the lambda,
  // not from the test.
  const auto exec = [](FakeHost &h, const char *sql) {
    auto guard = store::lock_db(*h.db());
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE(guard->conn().exec(sql).has_value());
  };
  struct TraceCase {
    const char *name;
    std::function<void(FakeHost &)> arrange;
  };
  // Each case plants one trace the devis/rate/export check reads: the quote prefix, a rate row
  // with 'acl' ids, or an export row.
  const TraceCase cases[] = {
      {"the quote number prefix",
       [](FakeHost &h) {
         quotes::Settings settings;
         settings.prefix = "ACL";
         ASSERT_TRUE((*h.workspace())(workspace::DevisSettingsSet{settings}).has_value());
       }},
      {"a rate",
       [&exec](FakeHost &h) {
         exec(h, "INSERT INTO typology_rates (system_id, typology_id, sell_unit_centimes) "
                 "VALUES ('acl', 'acl', 100)");
       }},
      {"an exported document",
       [&exec](FakeHost &h) {
         exec(h, "INSERT INTO customers (id, name) VALUES (1, 'c');"
                 "INSERT INTO projects (id, name, customer_id) VALUES (1, 'p', 1);"
                 "INSERT INTO exports (project_id, project_name, customer_name, "
                 "plan_id, documents, language, path, created_at) VALUES "
                 "(1, 'p', 'c', 1, 'cut_list', 'en', '/x.pdf', 't')");
       }},
  };
  // A fresh folder and host per case, so no trace carries over into the next case.
  for (const TraceCase &c : cases) {
    store::TempDir dir;
    FakeHost host;
    ASSERT_TRUE(host.open_run(dir.path()));
    c.arrange(host);
    EXPECT_EQ(detail(acl_m7b_commands_step(host)),
              "print window reached a devis, rate or export command")
        << c.name;
  }
}

// Without open_run there is no database or workspace. The kv step asks for the database first; the
// others ask for the workspace first.
TEST(ProbeChecks, WithoutDatabaseOrWorkspaceTheChecksSaySo) {
  FakeHost host;
  EXPECT_EQ(detail(acl_print_window_step(host)), "no database available for the ACL probe");
  EXPECT_EQ(detail(acl_new_commands_step(host)), "no workspace available for the ACL probe");
  EXPECT_EQ(detail(acl_m7b_commands_step(host)), "no workspace available for the ACL probe");
  EXPECT_EQ(detail(acl_workspace_step(host)), "no workspace available for the ACL probe");
}

TEST(ProbeWindow, EachWaitFailsWithItsOwnTextAndTheWindowIsAlwaysClosed) {
  const auto passes = []() -> StepOutcome { return std::string("checked"); };
  const std::string_view probes[] = {"'kv_set',{}"};
  struct Case {
    const char *name;
    std::function<void(FakeHost &)> arrange;
    std::string detail;
    bool opened;
  };
  // A label in use fails the open, so nothing is closed; a page error shows only E_PRINT_FAILED,
  // its reason text hidden.
  const Case cases[] = {
      {"passes", [](FakeHost &) {}, "checked", true},
      {"the label is in use", [](FakeHost &h) { h.labels_in_use.insert("print-t"); },
       "a window labelled print-t already exists", false},
      {"the page never signals", [](FakeHost &h) { h.on_open.reset(); },
       "print page never became ready", true},
      {"the page fails", [](FakeHost &h) { h.on_open = std::optional<std::string>("fonts"); },
       "E_PRINT_FAILED", true},
      {"the probe never ends", [](FakeHost &h) { h.on_probe.reset(); },
       "print_ready failed after the probe", true},
      {"the page fails after the probe",
       [](FakeHost &h) { h.on_probe = std::optional<std::string>("boom"); }, "E_PRINT_FAILED",
       true},
  };
  for (const Case &c : cases) {
    FakeHost host;
    c.arrange(host);
    // The 50 ms wait keeps the cases without a signal short.
    EXPECT_EQ(detail(run_print_window_probe(host, "print-t", probes, passes, 50ms)), c.detail)
        << c.name;
    EXPECT_EQ(host.closed.size(), c.opened ? 1u : 0u) << c.name;
  }
}

} // namespace
} // namespace tobrek::app::selftest
