/*
 * Runs the self-test steps in a fixed order and records each outcome under its name. A database
 * that opens is checked, backed up and handed to the host, and every later step reaches it through
 * the host. The print and permission probes run either way, the workspace steps only when the host
 * has a workspace thread, and the restore step runs last. The task around the run makes the
 * folder, writes the records and passes the exit code to the host.
 */
#include "selftest/driver.hpp"

#include <optional>

#include "selftest/capability_check.hpp"
#include "selftest/catalogue_step.hpp"
#include "selftest/cost_quote_steps.hpp"
#include "selftest/import_step.hpp"
#include "selftest/manual_step.hpp"
#include "selftest/pdf_steps.hpp"
#include "selftest/plan_steps.hpp"
#include "selftest/probes.hpp"
#include "selftest/storage_steps.hpp"
#include "selftest/workspace_steps.hpp"

namespace tobrek::app::selftest {

namespace fs = std::filesystem;

namespace {

// The steps after the permission probes that need the workspace thread.
void workspace_steps(RunRecords &run, Host &host, const WorkspaceClient &ws,
                     const fs::path &folder) {
  record_selftest_step(run, "workspace_roundtrip", workspace_roundtrip_step(ws));
  record_selftest_step(run, "actor_apply_p95", actor_apply_p95_step(ws));
  // The plan step's answer carries its outcome and, when it passed, the project that the two
  // following steps print and export.
  auto plan = plan_roundtrip_step(ws);
  record_selftest_step(run, "plan_roundtrip", plan.outcome);
  // The pack is printed and its lists exported only from a plan that passed.
  if (plan.project) {
    record_selftest_step(run, "pdf_pack", pdf_pack_step(host, ws, folder, *plan.project));
    record_selftest_step(run, "csv_export", csv_export_step(host, ws, folder, *plan.project));
  }
  record_selftest_step(run, "catalogue_roundtrip", catalogue_roundtrip_step(ws));
  record_selftest_step(run, "import_fixture", selftest_import_fixture(folder, ws));
  record_selftest_step(run, "manual_pack", manual_pack_step(ws));
  record_selftest_step(run, "cost_fixture", cost_fixture_step(ws));
  record_selftest_step(run, "devis_roundtrip", devis_roundtrip_step(ws));
}

} // namespace

RunRecords run_selftest_steps(Host &host, const fs::path &folder, const store::Clock &clock) {
  RunRecords run;
  // A database that fails to open is recorded as a failed db_init step instead of ending the run,
  // so the steps that need no database still run.
  auto db = open_run_db(folder, clock);
  record_selftest_step(run, "db_init",
                       db ? StepOutcome(db_init_detail(*db)) : std::unexpected(db.error()));
  if (db) {
    auto kv = kv_roundtrip_step(*db);
    record_selftest_step(run, "kv_roundtrip", kv.outcome);
    // A database that already held data ends the run after the reopen check. Nothing is backed up
    // or registered, and no print, permission, workspace or restore step runs.
    if (kv.earlier_data) {
      record_selftest_step(run, "reopen_existing", reopen_existing_step(*db));
      return run;
    }
    record_selftest_step(run, "backup", backup_step(*db, clock));
    // The database is moved into the host here, so from now on only steps that go through the host
    // can reach it.
    host.register_states(std::move(*db), folder / "exports", run_workspace_file(folder));
  }

  record_selftest_step(run, "pdf_export", pdf_export_step(host, folder));
  record_selftest_step(run, "pdf_concurrent", pdf_concurrent_step(host, folder));
  record_selftest_step(run, "acl_print_window", acl_print_window_step(host));
  record_selftest_step(run, "acl_new_commands_from_print_window", acl_new_commands_step(host));
  record_selftest_step(run, "acl_m7b_commands_from_print_window", acl_m7b_commands_step(host));
  const auto documents = host.capabilities();
  record_selftest_step(run, "acl_no_fs_or_dialog_permission", capability_check_step(documents));
  record_selftest_step(run, "acl_workspace_from_print_window", acl_workspace_step(host));

  if (const auto ws = host.workspace())
    workspace_steps(run, host, *ws, folder);

  record_selftest_step(run, "restore_roundtrip", restore_roundtrip_step(folder, clock));
  return run;
}

int run_selftest_task(Host &host, const fs::path &folder, const store::Clock &clock) {
  // An error making the folder is ignored here. It shows up as failed steps or an unwritten result
  // file, and so as exit code 1.
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const RunRecords run = run_selftest_steps(host, folder, clock);
  const bool written = write_result_file(folder, run.steps);
  const int code = selftest_exit_code(run.ok, written);
  host.exit(code);
  return code;
}

} // namespace tobrek::app::selftest
